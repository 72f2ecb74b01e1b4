// An emulated scanner reached through the real transport, the headless box presenter with
// a queue of scripted answers, virtual time, and the layer's string table.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/ui/backend.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/resources.h"
#include "scsi/scsi_request.h"
#include "transport/transport.h"

namespace scsitest {

struct Box {
    std::string text;
    unsigned type;
};

// Records every box and answers from the queue (IDOK when it is empty).
class BoxScript : public ui::headless::Script {
public:
    int OnMessageBox(std::string_view text, unsigned type, std::string_view) override {
        boxes.push_back({std::string(text), type});
        if (answers.empty()) {
            return 1;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void OnModal(ui::Dialog&) override {}
    bool OnFileDialog(const ui::FileDialogRequest&, std::string&) override { return false; }
    bool OnBrowseForFolder(std::string_view, std::string_view, std::string&) override {
        return false;
    }
    std::vector<Box> boxes;
    std::deque<int> answers;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
            TermTransport();
            aspi::ResetProvider();
            sti::ResetService();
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
        emulated_ = emu::AttachScanners({emu::EmulateEntry{interface, profile}});
        attached_ = true;
        int availability = 0;
        OpenTransports(&availability);
        const InquiryPattern any{};
        SetInquiryFilters(1, &any);
        const StiNamePattern anyName{};
        SetStiNameFilters(1, &anyName);
        int count = 0;
        DeviceRecord records[kMaxListedDevices];
        EnumerateScannerDevices(&count, records);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(SelectCurrentDevice(&records[0]), 0);
        record = records[0];
        haId = records[0].haId;
        targetId = records[0].targetId;
        emulated_.scanners[0]->ClearJournal();
        script.boxes.clear();
        return *emulated_.scanners[0];
    }

    emu::EmulatedScanner& Scanner() { return *emulated_.scanners[0]; }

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
        std::vector<uint8_t> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb.size() > 2 && e.cdb[0] == opcode && e.cdb[2] == dataType) {
                out = e.dataOut;
            }
        }
        return out;
    }
    std::vector<uint8_t> LastCdb(uint8_t opcode, uint8_t dataType) {
        std::vector<uint8_t> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb.size() > 2 && e.cdb[0] == opcode && e.cdb[2] == dataType) {
                out = e.cdb;
            }
        }
        return out;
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
