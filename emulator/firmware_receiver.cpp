#include "emulator/firmware_receiver.h"

namespace emu {
namespace {

constexpr uint8_t kModeDownload = 5;
constexpr uint32_t kDownloadLimit = 0x1000000;

}  // namespace

Outcome DownloadBuffers::WriteBuffer(const Command& command) {
    if ((command.cdb[1] & 0x1F) != kModeDownload) {
        return Fail(kSenseInvalidField);
    }
    const uint32_t offset = GetBe24(command.cdb, 3);
    const size_t n = command.MovedOut();
    if (uint64_t{offset} + n > kDownloadLimit) {
        return Fail(kSenseInvalidField);
    }
    std::vector<uint8_t>& image = downloads_[command.cdb[2]];
    if (image.size() < offset + n) {
        image.resize(offset + n, 0);
    }
    std::copy_n(command.out.begin(), n, image.begin() + offset);
    return Done(n);
}

std::vector<uint8_t> DownloadBuffers::Download(uint8_t bufferId) const {
    auto it = downloads_.find(bufferId);
    return it == downloads_.end() ? std::vector<uint8_t>{} : it->second;
}

}  // namespace emu
