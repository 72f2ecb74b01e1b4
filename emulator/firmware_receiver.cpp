/*
 * Implements the flash-backed receiver. WriteBuffer files each mode-5 block in pending_ by buffer
 * id and offset, and a zero-length command hands off to Commit. Commit lays the blocks over a copy
 * of the current flash, checks continuity and the checksum slot, waits out the writing time and
 * only then replaces the flash. Each commit or injected vanish leaves a Reboot that TakeReboot
 * hands out once.
 */
#include "emulator/firmware_receiver.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include "platform/os/clock.h"

namespace emu {
namespace {

constexpr uint8_t kModeDownload = 5;
// The scanner's flash; no download reaches past it.
constexpr uint32_t kFlashSize = 0x200000;
constexpr std::string_view kVersionTag = "VERSION = ";
constexpr size_t kVersionLength = 4;

uint8_t Sum8(const uint8_t* bytes, size_t n) {
    return static_cast<uint8_t>(std::accumulate(bytes, bytes + n, 0u));
}

// The last byte of the written range is its checksum slot: the sum of the bytes before it
// plus 0xFF, or the byte that makes the sum of all of them 0.
bool SlotHolds(const std::vector<uint8_t>& flash, uint32_t end) {
    // Example: if the bytes before the slot sum to 0x10, the slot holds with 0x0F (0x10 + 0xFF,
    // truncated) or with 0xF0 (0x10 + 0xF0 = 0x100).
    const uint8_t before = Sum8(flash.data(), end - 1);
    return flash[end - 1] == static_cast<uint8_t>(before + 0xFF) ||
           static_cast<uint8_t>(before + flash[end - 1]) == 0;
}

std::optional<std::string> VersionIn(const std::vector<uint8_t>& flash) {
    const std::string_view text(reinterpret_cast<const char*>(flash.data()), flash.size());
    // Only the first tag in the whole flash counts; a tag too near the end to be followed by four
    // characters yields none.
    const size_t at = text.find(kVersionTag);
    if (at == std::string_view::npos || at + kVersionTag.size() + kVersionLength > text.size())
        return std::nullopt;
    return std::string(text.substr(at + kVersionTag.size(), kVersionLength));
}

}  // namespace

Outcome FlashReceiver::WriteBuffer(const Command& command) {
    if ((command.cdb[1] & 0x1F) != kModeDownload) {
        return Fail(kSenseInvalidField);
    }
    const uint8_t bufferId = command.cdb[2];
    const uint32_t offset = GetBe24(command.cdb, 3);
    const size_t n = command.MovedOut();
    // A zero transfer length is the final command: it commits what is pending for this buffer id
    // and expects the download to start at this offset.
    if (command.TransferLength() == 0) {
        return Commit(bufferId, offset);
    }
    // The countdown runs on each data block, before the range check. At zero it drops every
    // pending block and schedules a reboot with no version, so the old firmware stays.
    if (vanishAt_ != 0 && --vanishAt_ == 0) {
        pending_.clear();
        reboot_ = Reboot{vanishAwayMs_, false, std::nullopt};
        return Fail(kSenseNotReady);
    }
    if (uint64_t{offset} + n > kFlashSize) {
        return Fail(kSenseInvalidField);
    }
    pending_[bufferId][offset].assign(command.out.begin(), command.out.begin() + n);
    return Done(n);
}

// The download must run without a gap from the final command's offset, inside the flash,
// and end in a checksum slot that holds; otherwise the old firmware stays.
Outcome FlashReceiver::Commit(uint8_t bufferId, uint32_t offset) {
    auto blocks = pending_.find(bufferId);
    // The inner map is ordered, so begin() is the lowest offset, and the download must start
    // exactly at the final command's offset.
    if (blocks == pending_.end() || blocks->second.empty() ||
        blocks->second.begin()->first != offset) {
        pending_.erase(bufferId);
        return Fail(kSenseSequence);
    }
    std::vector<uint8_t> flash = Flash(bufferId);
    uint32_t end = offset;
    // Example: final offset 0x1000 with blocks at 0x1000 (0x800 bytes) and 0x1800 gives end
    // 0x2000; a second block at 0x1900 instead would fail here.
    for (const auto& [at, bytes] : blocks->second) {
        if (at != end) {
            pending_.erase(blocks);
            return Fail(kSenseSequence);
        }
        std::copy(bytes.begin(), bytes.end(), flash.begin() + at);
        end += static_cast<uint32_t>(bytes.size());
    }
    pending_.erase(blocks);
    if (!SlotHolds(flash, end)) {
        return Fail(kSenseWriteError);
    }
    // The command stays pending through the writing time, and flash_ changes only after it.
    if (writingWait_)
        writingWait_(writingMs_);
    else
        os::Sleep(writingMs_);
    flash_[bufferId] = std::move(flash);
    ++commits_;
    reboot_ = Reboot{awayMs_, neverReturn_, VersionIn(flash_[bufferId])};
    return Done(0);
}

std::vector<uint8_t> FlashReceiver::Download(uint8_t bufferId) const {
    std::vector<uint8_t> bytes;
    auto blocks = pending_.find(bufferId);
    if (blocks == pending_.end())
        return bytes;
    for (const auto& [at, block] : blocks->second) {
        if (bytes.size() < at + block.size())
            bytes.resize(at + block.size(), 0);
        std::copy(block.begin(), block.end(), bytes.begin() + at);
    }
    return bytes;
}

std::vector<uint8_t> FlashReceiver::Flash(uint8_t bufferId) const {
    auto it = flash_.find(bufferId);
    return it == flash_.end() ? std::vector<uint8_t>(kFlashSize, 0xFF) : it->second;
}

std::optional<Reboot> FlashReceiver::TakeReboot() {
    return std::exchange(reboot_, std::nullopt);
}

void FlashReceiver::PowerOn() {
    pending_.clear();
}

void FlashReceiver::SetTimes(uint32_t writingMs, uint32_t awayMs) {
    writingMs_ = writingMs;
    awayMs_ = awayMs;
}

void FlashReceiver::VanishAtBlock(uint32_t n, uint32_t awayMs) {
    vanishAt_ = n;
    vanishAwayMs_ = awayMs;
}

}  // namespace emu
