// OMBRELAY_EMULATE: the emulated scanners the programs find instead of real ones.
//
//   OMBRELAY_EMULATE="<interface>:<vendor>/<product>[;<interface>:<vendor>/<product>...]"
//
//   interface  aspi      a SCSI scanner on the SCSI manager (host adapter 0, targets 0, 1, ...
//                        in the order given; adapter 1 after 16 targets)
//              sti-scsi  a still-image device on SCSI hardware
//              sti-usb   a still-image USB device, high speed (USB 2.0)
//              sti-usb11 a still-image USB device, full speed (USB 1.1)
//   vendor     the INQUIRY vendor id, e.g. Dapne, VORDANIX, WT+G
//   product    the INQUIRY product id, e.g. Lumifold 2992 (a model the emulator knows)
//
// Example: OMBRELAY_EMULATE="aspi:Dapne/Lumifold 2992;sti-usb:Dapne/Lumifold 9100"
// Blanks around the separators are ignored, as is an empty entry (a trailing ';').
// When the variable is set, both the SCSI manager and the still-image service are the
// emulated ones, so only the scanners it names are found; an empty value names none.
//
//   OMBRELAY_EMULATE_UNANSWERED="<path>"   (for tests of a program that waits for good)
//
// Once a file is put at <path>, the next command to any of the scanners is never answered:
// that command removes the file, which tells that it arrived, and its sender waits for good.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/emulated_scanner.h"
#include "platform/aspi/emulated_provider.h"
#include "platform/sti/emulated_service.h"

namespace emu {

enum class EmulatedInterface { Aspi, StiScsi, StiUsb, StiUsb11 };

struct EmulateEntry {
    EmulatedInterface interface = EmulatedInterface::Aspi;
    ModelProfile profile;
};

// Parses a value of OMBRELAY_EMULATE. False, with a message naming the bad entry, when an
// entry has no known interface or names no model of the emulator's table.
bool ParseEmulateSpec(std::string_view text, std::vector<EmulateEntry>* entries,
                      std::string* error);

struct EmulatedScanners {
    std::vector<std::shared_ptr<EmulatedScanner>> scanners;  // in the order named
    std::shared_ptr<aspi::EmulatedProvider> provider;
    std::shared_ptr<sti::EmulatedService> service;
    // A program's scanners have an operator, who loads the feeder and reads the prompts.
    bool operated = false;
};

// Creates the scanners of `entries`, attaches them to a new emulated SCSI manager and a
// new emulated still-image service and installs both.
EmulatedScanners AttachScanners(const std::vector<EmulateEntry>& entries);

// Reads OMBRELAY_EMULATE. Unset: returns true and installs nothing. A bad value: returns
// false with the message and installs nothing. Otherwise attaches the scanners named, which
// stop answering as OMBRELAY_EMULATE_UNANSWERED says.
// A program's scanners have an operator at the feeder (`Feeder::SetOperator`).
bool AttachFromEnvironment(EmulatedScanners* attached, std::string* error);

// The operator of a program's scanners reads a prompt of the program and does what it asks:
// "Please switch (or reverse) the Reference Plate." followed by "Front :  White  " and/or
// "Back : Black  " turns each plate named to the side named, as the technician does before
// pressing OK. Other prompts, and scanners without an operator, are left alone.
void FollowPrompt(const EmulatedScanners& attached, std::string_view prompt);

}  // namespace emu
