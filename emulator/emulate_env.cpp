/*
 * Reads the OMBRELAY_EMULATE value, checks each entry against the emulator's model table, and
 * builds one emulated scanner per entry. Each scanner is attached either to an emulated SCSI
 * manager (one adapter per 16 targets) or to an emulated still-image service, and both are
 * installed once all scanners are attached. Still-image entries also get a button listener that
 * turns presses into device events. When set up from the environment, each scanner may sit behind
 * a wrapper that stops answering once a file appears. The scanners also get an operator who loads
 * the feeder and turns the reference plates when `FollowPrompt` passes on a plate prompt.
 */
#include "emulator/emulate_env.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <span>

#include "emulator/scanner_state.h"
#include "platform/aspi/aspi.h"
#include "platform/sti/sti.h"

namespace emu {
namespace {

constexpr const char* kVariable = "OMBRELAY_EMULATE";
constexpr const char* kUnansweredVariable = "OMBRELAY_EMULATE_UNANSWERED";
// Splits ASPI entries over host adapters: the n-th ASPI entry (from 0) goes to adapter n / 16,
// target n % 16.
constexpr uint8_t kTargetsPerAdapter = 16;

struct InterfaceName {
    std::string_view name;
    EmulatedInterface interface;
};

constexpr InterfaceName kInterfaces[] = {
    {"aspi", EmulatedInterface::Aspi},
    {"sti-scsi", EmulatedInterface::StiScsi},
    {"sti-usb", EmulatedInterface::StiUsb},
    {"sti-usb11", EmulatedInterface::StiUsb11},
};

// Strips only spaces and tabs from both ends; other whitespace is kept.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The program's prompts to turn the reference plates, and how they name each plate and its
// side. A plate's bit in byte 0 of the unit configuration is set while it shows black.
constexpr std::string_view kPlatePrompts[] = {"Please switch the Reference Plate.",
                                              "Please reverse the Reference Plate."};
constexpr std::string_view kWhiteSide = "White";
constexpr std::string_view kBlackSide = "Black";

struct PlateSide {
    std::string_view label;
    uint8_t bit;
};

// A plate's label is searched anywhere in the prompt, and the text after it, trimmed, must start
// with a side name.
constexpr PlateSide kPlateSides[] = {{"Front :", 0x80}, {"Back :", 0x40}};

// The notification a still-image scanner raises for each of its buttons, by the button's
// event code; the long presses (5, 7, 9) raise none.
struct ButtonNotification {
    uint32_t button;
    sti::Guid code;
};

constexpr ButtonNotification kButtonNotifications[] = {
    {1, sti::kEventFeederLoaded}, {2, sti::kEventScanImage}, {3, sti::kEventDeviceArrived},
    {4, sti::kEventButton1},      {6, sti::kEventButton2},   {8, sti::kEventButton3},
};

// Button presses of a still-image entry become events of its device. The service is held
// weakly: it owns the scanner, which owns this listener.
void ForwardButtons(EmulatedScanner& scanner, const std::shared_ptr<sti::EmulatedService>& service,
                    const std::u16string& internalName) {
    std::weak_ptr<sti::EmulatedService> weak = service;
    // The listener captures the weak pointer and a copy of the internal name, so it keeps the
    // service alive only while it runs.
    scanner.SetButtonListener([weak, internalName](uint32_t button) {
        const std::shared_ptr<sti::EmulatedService> target = weak.lock();
        if (target == nullptr) {
            return;
        }
        // Each button code appears at most once in the table, so a press raises at most one event;
        // codes with no row (5, 7, 9 or unknown) raise nothing.
        for (const ButtonNotification& row : kButtonNotifications) {
            if (row.button == button) {
                target->RaiseEvent(internalName, row.code);
            }
        }
    });
}

// The descriptions are ASCII (they come from the model table).
std::u16string Widen(std::string_view text) {
    // Each char becomes one char16_t by value, which matches the text only for ASCII input.
    return std::u16string(text.begin(), text.end());
}

// A scanner that stops answering once a file is at `path`: the command that finds the file
// removes it and is never answered; its sender waits until the program ends.
class UnansweringScanner : public aspi::ScsiTarget {
public:
    UnansweringScanner(std::shared_ptr<EmulatedScanner> scanner, std::string path)
        : scanner_(std::move(scanner)), path_(std::move(path)) {}
    aspi::ScsiReply Execute(std::span<const uint8_t> cdb, aspi::DataDirection direction,
                            std::span<uint8_t> data) override {
        // The file is checked on every command, so until it exists commands pass straight through.
        // The command whose unlink succeeds is the one that consumed it, and its thread is parked
        // in pause() for good.
        if (::unlink(path_.c_str()) == 0) {
            while (true)
                ::pause();
        }
        return scanner_->Execute(cdb, direction, data);
    }
    bool Present() const override { return scanner_->Present(); }
    uint32_t Returns() const override { return scanner_->Returns(); }

private:
    const std::shared_ptr<EmulatedScanner> scanner_;
    const std::string path_;
};

// What the stand-ins reach of `scanner`: the scanner itself, or it behind the file that makes
// it stop answering.
std::shared_ptr<aspi::ScsiTarget> Reached(const std::shared_ptr<EmulatedScanner>& scanner,
                                          const std::string& unansweredPath) {
    if (unansweredPath.empty())
        return scanner;
    return std::make_shared<UnansweringScanner>(scanner, unansweredPath);
}

bool ParseEntry(std::string_view entry, EmulateEntry* parsed, std::string* error) {
    const size_t colon = entry.find(':');
    // The slash is searched only from the colon on, so the interface part may contain a slash.
    // Example "aspi:Dapne/Lumifold 2992": colon 4, slash 10, vendor "Dapne", product "Lumifold
    // 2992".
    const size_t slash = entry.find('/', colon == std::string_view::npos ? 0 : colon);
    if (colon == std::string_view::npos || slash == std::string_view::npos) {
        *error = std::string(kVariable) + ": \"" + std::string(entry) +
                 "\" is not <interface>:<vendor>/<product>";
        return false;
    }
    const std::string_view interface = Trim(entry.substr(0, colon));
    const std::string vendor(Trim(entry.substr(colon + 1, slash - colon - 1)));
    const std::string product(Trim(entry.substr(slash + 1)));
    bool known = false;
    for (const InterfaceName& candidate : kInterfaces) {
        // Names match exactly after trimming, so case matters ("ASPI" is unknown).
        if (candidate.name == interface) {
            parsed->interface = candidate.interface;
            known = true;
        }
    }
    if (!known) {
        *error = std::string(kVariable) + ": unknown interface \"" + std::string(interface) +
                 "\" (use aspi, sti-scsi, sti-usb or sti-usb11)";
        return false;
    }
    // The vendor and product, already trimmed, must name a model in the table; `parsed->profile`
    // is filled from it.
    if (!FindModel(vendor, product, &parsed->profile)) {
        *error =
            std::string(kVariable) + ": no emulated scanner \"" + vendor + "/" + product + "\"";
        return false;
    }
    return true;
}

}  // namespace

bool ParseEmulateSpec(std::string_view text, std::vector<EmulateEntry>* entries,
                      std::string* error) {
    std::vector<EmulateEntry> parsed;
    // Entries are separated by ';'. Blank ones, such as after a trailing ';', are skipped, so ""
    // or ";" parse to no entries and succeed.
    while (!text.empty()) {
        const size_t end = text.find(';');
        const std::string_view entry = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (entry.empty()) {
            continue;
        }
        EmulateEntry one;
        if (!ParseEntry(entry, &one, error)) {
            // Parsing stops at the first bad entry, and `*entries` is left as it was.
            return false;
        }
        parsed.push_back(std::move(one));
    }
    *entries = std::move(parsed);
    return true;
}

namespace {

EmulatedScanners Attach(const std::vector<EmulateEntry>& entries,
                        const std::string& unansweredPath) {
    EmulatedScanners attached;
    attached.provider = std::make_shared<aspi::EmulatedProvider>();
    attached.service = std::make_shared<sti::EmulatedService>();
    // ASPI and still-image entries are numbered separately, each from 0, in the order given.
    unsigned aspiCount = 0;
    unsigned stiCount = 0;
    for (const EmulateEntry& entry : entries) {
        // Every entry gets its own scanner, kept in `scanners` in entry order whichever interface
        // it uses.
        auto scanner = std::make_shared<EmulatedScanner>(entry.profile);
        attached.scanners.push_back(scanner);
        if (entry.interface == EmulatedInterface::Aspi) {
            attached.provider->Attach(Reached(scanner, unansweredPath),
                                      static_cast<uint8_t>(aspiCount / kTargetsPerAdapter),
                                      static_cast<uint8_t>(aspiCount % kTargetsPerAdapter));
            ++aspiCount;
            continue;
        }
        sti::EmulatedDeviceConfig config;
        // The index is zero-padded to four digits after a fixed prefix: index 7 gives "0007". An
        // index of five or more digits gets no padding.
        const std::string index = std::to_string(stiCount++);
        config.internalName =
            Widen("{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\" +
                  std::string(4 - std::min<size_t>(4, index.size()), '0') + index);
        config.vendorDescription = Widen(entry.profile.stiVendor);
        config.deviceDescription = Widen(entry.profile.stiDevice);
        // sti-usb and sti-usb11 are USB; of the still-image kinds only sti-usb11 is not high
        // speed.
        config.usb = entry.interface != EmulatedInterface::StiScsi;
        config.usbHighSpeed = entry.interface != EmulatedInterface::StiUsb11;
        attached.service->AddDevice(Reached(scanner, unansweredPath), config);
        // Uses the same internal name as the device just added, so button events reach that
        // device.
        ForwardButtons(*scanner, attached.service, config.internalName);
    }
    // Installed only after all scanners are attached, so the installed manager and service already
    // hold every device named.
    aspi::InstallProvider(attached.provider);
    sti::InstallService(attached.service);
    return attached;
}

}  // namespace

EmulatedScanners AttachScanners(const std::vector<EmulateEntry>& entries) {
    // No unanswered path: the scanners are reached directly, and `operated` stays false.
    return Attach(entries, {});
}

bool AttachFromEnvironment(EmulatedScanners* attached, std::string* error) {
    const char* value = std::getenv(kVariable);
    if (value == nullptr) {
        // Unset: `*attached` is left untouched and nothing is installed.
        return true;
    }
    std::vector<EmulateEntry> entries;
    if (!ParseEmulateSpec(value, &entries, error)) {
        return false;
    }
    const char* unanswered = std::getenv(kUnansweredVariable);
    *attached = Attach(entries, unanswered != nullptr ? unanswered : "");
    attached->operated = true;
    for (const auto& scanner : attached->scanners)
        scanner->Inspect([](ScannerState& s) { s.feeder.SetOperator(true); });
    return true;
}

void FollowPrompt(const EmulatedScanners& attached, std::string_view prompt) {
    // Returns unless the scanners have an operator and the prompt starts with one of the two plate
    // prompts.
    if (!attached.operated ||
        std::none_of(std::begin(kPlatePrompts), std::end(kPlatePrompts),
                     [prompt](std::string_view p) { return prompt.starts_with(p); })) {
        return;
    }
    for (const auto& scanner : attached.scanners) {
        scanner->Inspect([prompt](ScannerState& s) {
            std::vector<uint8_t> configuration = s.blocks.UnitConfiguration();
            for (const PlateSide& plate : kPlateSides) {
                const size_t at = prompt.find(plate.label);
                if (at == std::string_view::npos)
                    continue;
                // The side is read after the label, e.g. "Front :  White  " gives "White  ", which
                // clears bit 0x80. A side that is neither Black nor White leaves the bit as it
                // was.
                const std::string_view side = Trim(prompt.substr(at + plate.label.size()));
                if (side.starts_with(kBlackSide))
                    configuration[0] |= plate.bit;
                else if (side.starts_with(kWhiteSide))
                    configuration[0] &= static_cast<uint8_t>(~plate.bit);
            }
            // Written back even when no label matched, in which case the configuration is
            // unchanged.
            s.blocks.SetUnitConfiguration(std::move(configuration));
        });
    }
}

}  // namespace emu
