#include "emulator/memory.h"

namespace emu {
namespace {

constexpr uint32_t kPage = 0x10000;

uint64_t PageKey(uint64_t flag, uint64_t at) {
    return flag << 32 | at / kPage;
}

}  // namespace

std::vector<uint8_t> Memory::At(uint32_t address, size_t length) const {
    std::vector<uint8_t> bytes(length, 0);
    for (size_t i = 0; i < length; ++i) {
        const uint64_t at = uint64_t{address} + i;
        auto it = pages_.find(PageKey(0, at));
        if (it != pages_.end()) {
            bytes[i] = it->second[at % kPage];
        }
    }
    return bytes;
}

Outcome Memory::Read(const Command& command) {
    const uint64_t flag = command.cdb[1] & 1;
    const uint32_t address = GetBe32(command.cdb, 2);
    const size_t n = command.MovedIn();
    for (size_t i = 0; i < n; ++i) {
        const uint64_t at = uint64_t{address} + i;
        auto it = pages_.find(PageKey(flag, at));
        command.in[i] = it == pages_.end() ? 0 : it->second[at % kPage];
    }
    return Done(n);
}

Outcome Memory::Write(const Command& command) {
    const uint64_t flag = command.cdb[1] & 1;
    const uint32_t address = GetBe32(command.cdb, 2);
    const size_t n = command.MovedOut();
    for (size_t i = 0; i < n; ++i) {
        const uint64_t at = uint64_t{address} + i;
        std::vector<uint8_t>& page = pages_[PageKey(flag, at)];
        page.resize(kPage, 0);
        page[at % kPage] = command.out[i];
    }
    return Done(n);
}

}  // namespace emu
