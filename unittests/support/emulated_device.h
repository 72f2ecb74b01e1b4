// Emulated scanners behind the real transport, made the current device the way the
// programs find it; shared by the test fixtures and the benchmarks (no test framework here).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/emulate_env.h"
#include "platform/aspi/aspi.h"
#include "platform/sti/sti.h"
#include "platform/ui/headless/headless_backend.h"
#include "scsi/scsi_request.h"
#include "transport/transport.h"

namespace testsupport {

struct Box {
    std::string text;
    unsigned type;
};

// A presenter that declines every file and folder picker; fixtures add the boxes and dialogs.
class DeclinePickers : public ui::headless::Script {
public:
    bool OnFileDialog(const ui::FileDialogRequest&, std::string&) override { return false; }
    bool OnBrowseForFolder(std::string_view, std::string_view, std::string&) override {
        return false;
    }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Attaches the scanners and opens the transports over them.
inline emu::EmulatedScanners OpenEmulated(const std::vector<emu::EmulateEntry>& entries) {
    emu::EmulatedScanners scanners = emu::AttachScanners(entries);
    int availability = 0;
    OpenTransports(&availability);
    return scanners;
}

// What listing every device and selecting the first one found.
struct Selection {
    int count = 0;
    int selected = -1;  // SelectCurrentDevice's result; -1 when nothing was listed
    DeviceRecord record{};
};

inline Selection SelectFirstDevice() {
    const InquiryPattern any{};
    SetInquiryFilters(1, &any);
    const StiNamePattern anyName{};
    SetStiNameFilters(1, &anyName);
    Selection out;
    DeviceRecord records[kMaxListedDevices];
    EnumerateScannerDevices(&out.count, records);
    if (out.count > 0) {
        out.selected = SelectCurrentDevice(&records[0]);
        out.record = records[0];
    }
    return out;
}

inline void CloseEmulated() {
    TermTransport();
    aspi::ResetProvider();
    sti::ResetService();
}

}  // namespace testsupport
