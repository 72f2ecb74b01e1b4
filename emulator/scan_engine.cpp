#include "emulator/scan_engine.h"

#include <algorithm>
#include <vector>

#include "emulator/codes.h"

namespace emu {

ScanEngine::ScanEngine(std::unique_ptr<ImageSource> source) : source_(std::move(source)) {}

void ScanEngine::PowerOn() {
    scanning_ = false;
    front_.reset();
    back_.reset();
}

Outcome ScanEngine::SetWindow(const Command& command) {
    scanning_ = false;
    if (command.TransferLength() == 0) {
        front_.reset();
        back_.reset();
        return Outcome{};
    }
    const size_t n = command.MovedOut();
    const std::span<const uint8_t> data = command.out;
    if (n < 8 + 64 || GetBe16(data, 6) < 64) {
        return Fail(kSenseParameterLength);
    }
    const std::span<const uint8_t> d = data.subspan(8);
    ScanWindow w;
    w.xResolution = GetBe16(d, 2);
    w.yResolution = GetBe16(d, 4);
    w.width = GetBe32(d, 14);
    w.length = GetBe32(d, 18);
    w.bits = d[26];
    const bool bitsValid = w.bits == 1 || w.bits == 4 || w.bits == 8 || w.bits == 24;
    if ((d[0] != 0 && d[0] != 0x80) || !bitsValid || w.xResolution < 50 || w.xResolution > 1200 ||
        w.yResolution < 25 || w.yResolution > 1200 || w.width == 0 || w.width > 20400 ||
        w.length == 0 || w.length > 43200 || w.Pixels() == 0 || w.Lines() == 0) {
        return Fail(kSenseInvalidParameter);
    }
    if (d[0] == 0) {
        front_ = w;
        back_.reset();
    } else {
        back_ = w;
    }
    return Outcome{};
}

Outcome ScanEngine::Scan(uint8_t modelCode, BlockStore& blocks, Feeder& feeder) {
    if (!front_) {
        return Fail(kSenseNoWindow);
    }
    if (family::kFlatbedUnit.Has(modelCode)) {
        blocks.CountFlatbedScan();
    } else {
        if (feeder.Sheets() == 0) {
            return Fail(kSenseNoPaper);
        }
        feeder.FeedSheet(blocks);
    }
    const bool twoSided = (blocks.UnitConfiguration()[0] & 0x08) == 0;
    const uint64_t sideBytes = uint64_t{front_->BytesPerLine()} * front_->Lines();
    interleaved_ = family::kLinePair.Has(modelCode) && back_.has_value() && twoSided;
    sides_[0] = Side{true, interleaved_ ? 2 * sideBytes : sideBytes, 0};
    sides_[1] = Side{back_.has_value() && twoSided && !interleaved_, sideBytes, 0};
    scanning_ = true;
    pollsBeforeData_ = 1;  // the first poll finds the scanner still warming up
    return Outcome{};
}

Outcome ScanEngine::GetDataBufferStatus(const Command& command) {
    if (!scanning_) {
        return Fail(kSenseSequence);
    }
    uint64_t filled = 0;
    if (pollsBeforeData_ > 0) {
        --pollsBeforeData_;
    } else {
        for (const Side& side : sides_) {
            if (side.present) {
                filled += side.size - side.read;
            }
        }
    }
    std::vector<uint8_t> reply(12, 0);
    PutBe24(reply, 0, 9);
    PutBe24(reply, 6, 0x100000);
    PutBe24(reply, 9, static_cast<uint32_t>(std::min<uint64_t>(filled, 0xFFFFFF)));
    return Deliver(reply, command.in, std::min<size_t>(command.cdb[8], command.in.size()));
}

Outcome ScanEngine::ReadImageSize(const Command& command) {
    // Pixels per line, then the number of lines.
    const std::optional<ScanWindow>& window = (command.cdb[5] & 0x80) != 0 ? back_ : front_;
    if (!window) {
        return Fail(kSenseNoWindow);
    }
    std::vector<uint8_t> reply(16, 0);
    PutBe32(reply, 0, window->Pixels());
    PutBe32(reply, 4, window->Lines());
    return Deliver(reply, command.in, command.MovedIn());
}

Outcome ScanEngine::ReadImage(const Command& command) {
    if (!scanning_) {
        return Fail(kSenseSequence);
    }
    const size_t n = command.MovedIn();
    const bool backSide = (command.cdb[5] & 0x80) != 0;
    Side& side = sides_[backSide ? 1 : 0];
    size_t k = 0;
    if (side.present) {
        const uint32_t bpl = front_->BytesPerLine();
        k = static_cast<size_t>(std::min<uint64_t>(n, side.size - side.read));
        std::vector<uint8_t> line(bpl);
        size_t done = 0;
        while (done < k) {
            const uint64_t at = side.read + done;
            uint32_t index = static_cast<uint32_t>(at / bpl);
            const size_t offset = static_cast<size_t>(at % bpl);
            bool back = backSide;
            if (interleaved_) {
                back = index % 2 == 1;
                index /= 2;
            }
            source_->RenderLine(back && back_ ? *back_ : *front_, back, index, line);
            const size_t chunk = std::min(k - done, bpl - offset);
            std::copy_n(line.begin() + offset, chunk, command.in.begin() + done);
            done += chunk;
        }
        side.read += k;
    }
    if (side.present && side.read < side.size) {
        return Done(k);
    }
    // The side has ended: no sense key, end of medium, the residue in the information.
    Sense sense;
    sense.eom = true;
    sense.ili = k < n;
    sense.information = static_cast<uint32_t>(n - k);
    return Outcome{kStatusCheckCondition, sense, k};
}

Outcome ScanEngine::WriteShadingCorrection(const Command& command) {
    shadingCorrection_ = (GetBe24(command.cdb, 3) & 1) != 0;
    return Outcome{};
}

Outcome ScanEngine::ReadSensorLine(const Command& command) {
    const bool back = command.Type() == type::kBackLine;
    const size_t n = command.MovedIn();
    // Reference lines of 20000 bytes carry 16-bit samples, the others 8-bit ones.
    const bool wide = command.TransferLength() > 10000;
    const size_t samples = wide ? n / 2 : n;
    const uint32_t channel = command.cdb[4] >> 4;  // channel and sub-channel
    for (size_t i = 0; i < samples; ++i) {
        // A flat level that falls off over the last 300 samples at each end.
        constexpr size_t kSamples = 10000;
        const size_t edge = i < kSamples ? std::min(i, kSamples - 1 - i) : 0;
        uint32_t level = (back ? 0x6C00 : 0x7000) + channel * 0x100;
        if (edge < 300) {
            level = level * static_cast<uint32_t>(edge + 100) / 400;
        }
        if (wide) {
            PutBe16(command.in, 2 * i, level);
        } else {
            command.in[i] = static_cast<uint8_t>(level >> 8);
        }
    }
    return Done(n);
}

}  // namespace emu
