/*
 * Keeps the model's flash image, erased to 0xFF with its factory shading area filled. Program and
 * Erase both go through Store, which numbers each write, saves the bytes it replaces in the
 * journal and applies any fault armed for that number. The vendor Write command programs through
 * the same path, while Read copies straight out of the image.
 */
#include "emulator/flash_memory.h"

#include <algorithm>

namespace emu {

FlashMemory::FlashMemory(const FlashLayout& layout, uint8_t modelCode, std::string_view product)
    : layout_(layout), modelCode_(modelCode), product_(product), bytes_(layout.size, 0xFF) {
    PlantShadingDust({});
}

std::span<uint8_t> FlashMemory::ShadingArea() {
    // The 64-bit sum keeps an area near the top of the address range from wrapping past the bounds
    // check.
    if (layout_.shadingSize == 0 ||
        uint64_t{layout_.shadingAddress} + layout_.shadingSize > layout_.size) {
        return {};
    }
    return std::span(bytes_).subspan(layout_.shadingAddress, layout_.shadingSize);
}

void FlashMemory::PlantShadingDust(std::span<const ShadingDust> dust) {
    BuildFactoryShading(modelCode_, product_, ShadingArea(), dust);
}

void FlashMemory::RebuildShadingHalf(int half, uint8_t resolutions,
                                     const ShadingResponseOf& response) {
    BuildShadingHalf(modelCode_, product_, ShadingArea(), half, resolutions, response);
}

void FlashMemory::AddFault(const FlashFault& fault) {
    // A fault is pinned to an absolute write number, and nth 0 counts as 1. Example: after 5
    // writes, nth 3 strikes write 8.
    faults_.push_back(Armed{writes_ + std::max<uint32_t>(fault.nth, 1), fault});
}

FlashResult FlashMemory::Store(FlashOperation operation, uint32_t address, uint32_t length,
                               std::span<const uint8_t> bytes) {
    // The write is rejected before writes_ moves, so an out-of-range write takes no number and
    // cannot consume a fault.
    if (uint64_t{address} + length > bytes_.size()) {
        return FlashResult::Refused;
    }
    FlashWrite write;
    write.order = ++writes_;
    write.operation = operation;
    write.address = address;
    write.length = length;
    write.before.assign(bytes_.begin() + address, bytes_.begin() + address + length);
    uint32_t lands = length;
    auto armed = std::ranges::find(faults_, write.order, &Armed::order);
    if (armed != faults_.end()) {
        write.result = armed->fault.result;
        // Refused lands nothing. Torn lands min(tornAfter, length), so tornAfter 100 on a 256-byte
        // write lands 100 bytes. The fault is spent once it strikes.
        lands = write.result == FlashResult::Torn ? std::min(armed->fault.tornAfter, length) : 0;
        faults_.erase(armed);
    }
    if (operation == FlashOperation::Erase) {
        std::fill_n(bytes_.begin() + address, lands, 0xFF);
    } else {
        std::copy_n(bytes.begin(), lands, bytes_.begin() + address);
    }
    write.written = lands;
    const FlashResult result = write.result;
    journal_.Push(std::move(write));
    return result;
}

FlashResult FlashMemory::Program(uint32_t address, std::span<const uint8_t> bytes) {
    return Store(FlashOperation::Program, address, static_cast<uint32_t>(bytes.size()), bytes);
}

FlashResult FlashMemory::Erase(uint32_t sector) {
    if (sector >= SectorCount()) {
        return FlashResult::Refused;
    }
    return Store(FlashOperation::Erase, sector * kFlashSectorSize, kFlashSectorSize, {});
}

Outcome FlashMemory::Read(const Command& command) {
    const uint32_t address = GetBe24(command.cdb, 3);
    const size_t n = command.MovedIn();
    // The read-piece check is on the requested length, not on the bytes actually moved.
    if (uint64_t{address} + n > bytes_.size() ||
        (layout_.readPiece != 0 && command.TransferLength() != layout_.readPiece)) {
        return Fail(kSenseInvalidField);
    }
    std::copy_n(bytes_.begin() + address, n, command.in.begin());
    return Done(n);
}

Outcome FlashMemory::Write(const Command& command) {
    const uint32_t address = GetBe24(command.cdb, 3);
    const size_t n = command.MovedOut();
    if (uint64_t{address} + n > bytes_.size()) {
        return Fail(kSenseInvalidField);
    }
    // Refused and Torn both end here, after the data came in, so the reply still reports n bytes
    // transferred.
    if (Program(address, command.out.first(n)) != FlashResult::Done) {
        // The data came in; programming failed.
        return Outcome{kStatusCheckCondition, kSenseWriteError, n};
    }
    return Done(n);
}

}  // namespace emu
