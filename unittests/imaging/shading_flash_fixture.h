// A shading store's scanner: an emulated scanner of the model attached to a context, the
// program and work folders temporary, and boxes recorded and answered OK.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/shading_area.h"
#include "imaging/shading_models.h"
#include "scanner/scanner_context.h"
#include "unittests/imaging/imaging_fixture.h"
#include "unittests/scsi/scsi_fixture.h"

namespace shadingtest {

using Bytes = std::vector<uint8_t>;

// Every box is recorded and answered from the queue, or OK when it is empty.
class OkScript : public testsupport::DeclinePickers {
public:
    int OnMessageBox(std::string_view text, unsigned, std::string_view) override {
        texts.emplace_back(text);
        if (answers.empty()) {
            return ui::IDOK;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void OnModal(ui::Dialog&) override {}
    std::vector<std::string> texts;
    std::deque<int> answers;
};

class ShadingFlashTest : public scsitest::ScsiTest {
protected:
    void SetUp() override {
        scsitest::ScsiTest::SetUp();
        ui::SetBackend(&okBackend);
    }

    emu::EmulatedScanner& AttachModel(uint8_t modelCode) {
        emu::EmulatedScanner& scanner = Attach(modelCode);
        // Put of a whole area on 40 and 41, read before and after in 256-byte pieces, takes
        // over 4000 commands.
        scanner.SetJournalLimit(16384);
        EXPECT_EQ(context.Attach(&record, 0), 1);
        ok.texts.clear();
        scanner.ClearJournal();
        return scanner;
    }
    uint32_t AreaSize() const {
        return ShadingFamilyOf(context.modelCode) == ShadingFamily::R7572C ? 0xC0000 : 0x40000;
    }
    Bytes Area(uint32_t address) {
        const uint32_t size = AreaSize();
        return Scanner().Inspect([&](const emu::ScannerState& s) {
            return Bytes(s.flash.Contents().begin() + address,
                         s.flash.Contents().begin() + address + size);
        });
    }
    void SetArea(uint32_t address, const Bytes& bytes) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.flash.Program(address, bytes);
            s.flash.ClearJournal();
            return 0;
        });
    }
    size_t FlashReads() { return Commands(0xE0).size(); }

    TempFolder folder;
    ScopedEnv program{"OMBRELAY_PROGRAM_FOLDER", folder.path()};
    ScopedEnv state{"XDG_STATE_HOME", folder.path()};
    CScannerContext context;
    OkScript ok;
    ui::headless::HeadlessBackend okBackend{&ok};
};

}  // namespace shadingtest
