// An emulated scanner reached through the real transport, the headless box presenter with
// a queue of scripted answers (an unexpected box fails the test), virtual time, and the
// layer's string table.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/ui/backend.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/resources.h"
#include "scsi/scsi_request.h"
#include "scsi/sensor_commands.h"
#include "unittests/support/box_script.h"
#include "unittests/support/emulated_device.h"

namespace scsitest {

using testsupport::Box;
using testsupport::ReadFile;

// Boxes are answered from the test's queue; an unexpected one fails the test.
class BoxScript : public testsupport::BoxScript {
public:
    void OnModal(ui::Dialog&) override {}
};

// The layer's own strings, read from its resource script.
inline void UseScsiStrings() {
    std::string error;
    ASSERT_TRUE(ui::UseScriptForTest(ReadFile(OMBRELAY_SCSI_RC), error)) << error;
}

class ScsiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::SetBackend(&backend_);
        UseScsiStrings();
        g_bDummyDevice = 0;
        g_bSuppressScsiErrors = 0;
        AdjustProgress = AdjustProgressValues{};
    }
    void TearDown() override {
        if (attached_) {
            testsupport::CloseEmulated();
        }
        std::string error;
        ui::UseScriptForTest("", error);
        ui::SetBackend(nullptr);
        g_bDummyDevice = 0;
        g_bSuppressScsiErrors = 0;
    }

    // Attaches an emulated scanner of the model code and makes it the current device.
    emu::EmulatedScanner& Attach(uint8_t modelCode,
                                 emu::EmulatedInterface interface = emu::EmulatedInterface::Aspi) {
        emu::ModelProfile profile;
        EXPECT_TRUE(emu::FindModelByCode(modelCode, &profile)) << int{modelCode};
        return AttachProfile(profile, interface);
    }

    emu::EmulatedScanner& AttachProfile(const emu::ModelProfile& profile,
                                        emu::EmulatedInterface interface) {
        emulated_ = testsupport::OpenEmulated({emu::EmulateEntry{interface, profile}});
        attached_ = true;
        const testsupport::Selection selection = testsupport::SelectFirstDevice();
        EXPECT_EQ(selection.count, 1);
        EXPECT_EQ(selection.selected, 0);
        record = selection.record;
        haId = selection.record.haId;
        targetId = selection.record.targetId;
        emulated_.scanners[0]->ClearJournal();
        script.boxes.clear();
        return *emulated_.scanners[0];
    }

    emu::EmulatedScanner& Scanner() { return *emulated_.scanners[0]; }
    // A window the emulator can scan: 200 dpi gray, 1 x 1 inch.
    static ScanWindow ScannableWindow(uint8_t bitOrdering = 1) {
        ScanWindow w;
        w.xResolution = 200;
        w.yResolution = 200;
        w.width = 1200;
        w.length = 1200;
        w.imageComposition = 2;
        w.bitsPerPixel = 8;
        w.bitOrdering = bitOrdering;
        return w;
    }
    // Sends that window; the journal starts after it.
    void SendWindow(uint8_t bitOrdering = 1) {
        const ScanWindow w = ScannableWindow(bitOrdering);
        ASSERT_EQ(SetScanWindow(haId, targetId, &w), 1);
        Scanner().ClearJournal();
    }

    // The CDBs of the journal with this opcode.
    std::vector<emu::JournalEntry> Commands(uint8_t opcode) {
        std::vector<emu::JournalEntry> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (!e.cdb.empty() && e.cdb[0] == opcode) {
                out.push_back(e);
            }
        }
        return out;
    }

    // The data of the last command with this opcode and data-type code (CDB byte 2).
    std::vector<uint8_t> LastWrite(uint8_t opcode, uint8_t dataType) {
        return Last(opcode, dataType).dataOut;
    }
    std::vector<uint8_t> LastCdb(uint8_t opcode, uint8_t dataType) {
        return Last(opcode, dataType).cdb;
    }
    // The last command with this opcode and data-type code; an empty entry when none.
    emu::JournalEntry Last(uint8_t opcode, uint8_t dataType) {
        emu::JournalEntry last{};
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb.size() > 2 && e.cdb[0] == opcode && e.cdb[2] == dataType) {
                last = e;
            }
        }
        return last;
    }
    // The current device's still-image name (the packed record's field is unaligned).
    std::u16string DeviceName() const {
        char16_t name[kInternalNameChars];
        std::memcpy(name,
                    reinterpret_cast<const char*>(&record) + offsetof(DeviceRecord, internalName),
                    sizeof name);
        name[kInternalNameChars - 1] = 0;
        return std::u16string(name);
    }
    // The opcodes of the journal in order.
    std::vector<uint8_t> Opcodes() {
        std::vector<uint8_t> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            out.push_back(e.cdb.empty() ? 0xFF : e.cdb[0]);
        }
        return out;
    }

    os::ScopedVirtualClock clock_;
    BoxScript script;
    ui::headless::HeadlessBackend backend_{&script};
    emu::EmulatedScanners emulated_;
    bool attached_ = false;
    DeviceRecord record{};
    uint8_t haId = 0;
    uint8_t targetId = 0;
};

}  // namespace scsitest
