/*
 * Keeps an emulated scanner's data blocks, counters, unit blocks and 32-byte unit configuration,
 * and answers the read and write commands aimed at them. Blocks sit in a map keyed by data type,
 * plus the qualifier for the memory-module block, and Stored grows them to the model's read length
 * on demand. The system-counter, roller-counter and slip-counter blocks are views: Block overlays
 * the live counters_, cautions_ and slipCounts_ on the stored bytes, and SetBlock copies written
 * bytes back into those fields. Defaults are loaded in the constructor; command handlers answer
 * with Deliver, Done or Fail.
 */
#include "emulator/block_store.h"

#include <algorithm>
#include <string_view>

#include "emulator/codes.h"
#include "emulator/layouts.h"

namespace emu {
namespace {

// Where a block is kept. Only the memory-module block keeps one copy per qualifier (the
// front and the back board); the other qualifiers (the double-feed frequency flag of the
// adjust-value and double-feed blocks) ask for a form of the one block.
uint16_t BlockKey(uint8_t dataType, uint8_t qualifier) {
    // The data type goes in the high byte. Only the memory-module type adds the qualifier, so
    // qualifiers 0 and 0x80 get separate keys there, while any other type maps every qualifier to
    // the low byte 0.
    return static_cast<uint16_t>(dataType << 8 | (dataType == type::kSpd ? qualifier : 0));
}

uint32_t Word(std::span<const uint8_t> bytes, size_t at) {
    // A word is read only when all four bytes are present; a short buffer yields 0. For example,
    // an 8-byte write read at offset 8 gives 0.
    return at + 4 <= bytes.size() ? GetBe32(bytes, at) : 0u;
}

}  // namespace

BlockStore::BlockStore(const ModelProfile& profile) : profile_(profile) {
    // The defaults are loaded here, so every default block exists before the first command
    // arrives.
    LoadDefaults();
}

std::vector<uint8_t>& BlockStore::Stored(uint8_t dataType, uint8_t qualifier) {
    // operator[] creates an empty entry when the key is missing. The resize pads with zeros up to
    // the model's read length and never shrinks a longer block.
    std::vector<uint8_t>& block = blocks_[BlockKey(dataType, qualifier)];
    const uint32_t length = BlockLength(profile_.modelCode, Access::Read, dataType);
    if (block.size() < length) {
        block.resize(length, 0);
    }
    return block;
}

void BlockStore::CountSheet() {
    // Counter 1 is not advanced by a sheet; only a counter write or a system-counter block write
    // changes it.
    ++counters_[0];
    ++counters_[2];
    ++counters_[3];
    ++counters_[4];
    // Both slip-detect rollers count the sheet; their byte counters stop at the top.
    for (uint8_t& count : slipCounts_) {
        // Each slip count saturates at 0xFF instead of wrapping to 0.
        if (count < 0xFF)
            ++count;
    }
}

std::vector<uint8_t> BlockStore::Block(uint8_t dataType, uint8_t qualifier) const {
    if (dataType == type::kText) {
        // The text reply lives outside the map and is returned as the last WriteText or SetBlock
        // left it.
        return textReply_;
    }
    auto it = blocks_.find(BlockKey(dataType, qualifier));
    if (it == blocks_.end()) {
        // A block that was never stored reads as empty; Read calls Stored first, so its blocks
        // always exist by this point.
        return {};
    }
    // The counter blocks are views of the counters.
    std::vector<uint8_t> bytes = it->second;
    if (dataType == type::kSystemCounters) {
        PutBe32(bytes, 0, counters_[0]);
        // Counter 1 shows only in the 20-byte form, at offset 16; a 16-byte block carries counter
        // 0 alone.
        if (bytes.size() >= 20) {
            PutBe32(bytes, 16, counters_[1]);
        }
    } else if (dataType == type::kRollerCounters) {
        PutBe32(bytes, 0, counters_[2]);
        PutBe32(bytes, 4, counters_[3]);
        PutBe32(bytes, 8, cautions_[0]);
        PutBe32(bytes, 12, cautions_[1]);
        // The 24-byte form adds the paper-feed roller counter at 16 and its caution at 20.
        if (bytes.size() >= 24) {
            PutBe32(bytes, 16, counters_[4]);
            PutBe32(bytes, 20, cautions_[2]);
        }
    } else if (dataType == type::kSlipCounters) {
        bytes[0] = slipCounts_[0];
        bytes[1] = slipCounts_[1];
    }
    return bytes;
}

void BlockStore::SetBlock(uint8_t dataType, uint8_t qualifier, std::vector<uint8_t> bytes) {
    // A read of data type 0x80 returns the reply to the last text command.
    if (dataType == type::kText) {
        textReply_ = std::move(bytes);
        return;
    }
    // Counter blocks are views of the counters: setting one sets the counters.
    if (dataType == type::kSystemCounters && bytes.size() >= 4) {
        // A system-counter write shorter than 4 bytes skips this and is only stored.
        counters_[0] = GetBe32(bytes, 0);
        if (bytes.size() >= 20) {
            counters_[1] = GetBe32(bytes, 16);
        }
    } else if (dataType == type::kRollerCounters && bytes.size() >= 16) {
        counters_[2] = GetBe32(bytes, 0);
        counters_[3] = GetBe32(bytes, 4);
        cautions_[0] = GetBe32(bytes, 8);
        cautions_[1] = GetBe32(bytes, 12);
        if (bytes.size() >= 24) {
            counters_[4] = GetBe32(bytes, 16);
            cautions_[2] = GetBe32(bytes, 20);
            // LoadFactoryDefaults reads this flag to decide whether the paper-feed caution is
            // kept.
            countsPaperFeedRoller_ = cautions_[2] != 0;
        }
    } else if (dataType == type::kSlipCounters && bytes.size() >= 2) {
        slipCounts_[0] = bytes[0];
        slipCounts_[1] = bytes[1];
    }
    // The written bytes replace the whole block, including its length, even for counter types;
    // Block overlays the counters again on each read.
    blocks_[BlockKey(dataType, qualifier)] = std::move(bytes);
}

std::vector<uint8_t> BlockStore::UnitBlock(uint8_t dataType) const {
    auto it = unitBlocks_.find(dataType);
    // A copy is returned, or an empty vector when the unit block was never set.
    return it == unitBlocks_.end() ? std::vector<uint8_t>{} : it->second;
}

void BlockStore::SetUnitBlock(uint8_t dataType, std::vector<uint8_t> bytes) {
    unitBlocks_[dataType] = std::move(bytes);
}

void BlockStore::SetUnitConfiguration(std::vector<uint8_t> bytes) {
    configuration_ = std::move(bytes);
    // Short input is zero-padded and longer input truncated to 32 bytes, which keeps the at(0) and
    // at(24) accesses of the Preset methods in range.
    configuration_.resize(32, 0);  // the scan reads its side bits
}

Outcome BlockStore::Read(const Command& command) {
    const uint8_t dataType = command.Type();
    const uint8_t qualifier = command.Qualifier();
    // The memory-module block answers only qualifiers 0 and 0x80, the two copies BlockKey keeps
    // apart.
    if (dataType == type::kSpd && qualifier != 0 && qualifier != 0x80) {
        return Fail(kSenseInvalidField);
    }
    // Stored creates the block or pads it to the model's length, so Block finds it even on a first
    // read.
    Stored(dataType, qualifier);
    return Deliver(Block(dataType, qualifier), command.in, command.MovedIn());
}

Outcome BlockStore::WriteStored(const Command& command) {
    // A write lands in the block its read returns.
    std::vector<uint8_t>& block = blocks_[BlockKey(ReadTypeOfWrite(command.Type()), 0)];
    if (block.size() < command.out.size()) {
        // The block grows to fit the write but never shrinks, so bytes past the written part keep
        // their old values.
        block.resize(command.out.size(), 0);
    }
    std::copy(command.out.begin(), command.out.end(), block.begin());
    return Done(command.out.size());
}

Outcome BlockStore::ReadText(const Command& command) {
    return Deliver(textReply_, command.in, command.MovedIn());
}

Outcome BlockStore::WriteText(const Command& command) {
    // Only the bytes actually moved are taken, and textCommands_ collects every text write in
    // order.
    const std::span<const uint8_t> text = command.out.first(command.MovedOut());
    textCommands_.insert(textCommands_.end(), text.begin(), text.end());
    // The reply begins with its total length.
    constexpr std::string_view kReply = "OK\r";
    textReply_.assign(4 + kReply.size(), 0);
    // The total is 4 + 3 = 7, so the reply is 00 00 00 07 followed by the three reply characters.
    PutBe32(textReply_, 0, static_cast<uint32_t>(textReply_.size()));
    std::copy(kReply.begin(), kReply.end(), textReply_.begin() + 4);
    return Done(text.size());
}

Outcome BlockStore::WriteRollerCautions(const Command& command) {
    cautions_[0] = Word(command.out, 0);
    cautions_[1] = Word(command.out, 4);
    // The third caution and the flag change only when at least 12 bytes were written.
    if (command.out.size() >= 12) {
        cautions_[2] = Word(command.out, 8);
        countsPaperFeedRoller_ = cautions_[2] != 0;
    }
    return Done(command.out.size());
}

Outcome BlockStore::ResetRollerCounters(const Command& command) {
    // Bit 0x80 clears counter 2, 0x40 counter 3 and 0x20 counter 4; other bits are ignored. For
    // example, a mask of 0xC0 clears counters 2 and 3.
    const uint8_t mask = command.out[0];
    if ((mask & 0x80) != 0) {
        counters_[2] = 0;
    }
    if ((mask & 0x40) != 0) {
        counters_[3] = 0;
    }
    if ((mask & 0x20) != 0) {
        counters_[4] = 0;
    }
    return Done(command.out.size());
}

Outcome BlockStore::WriteCounters(const Command& command) {
    // 20 bytes hold the five 4-byte counters in order.
    if (command.out.size() < 20) {
        return Fail(kSenseParameterLength);
    }
    for (size_t i = 0; i < 5; ++i) {
        counters_[i] = Word(command.out, 4 * i);
    }
    return Done(command.out.size());
}

Outcome BlockStore::ResetSlipCounters(const Command& command) {
    // Bit 0x01 clears the first slip count and bit 0x02 the second.
    if ((command.out[0] & 0x01) != 0) {
        slipCounts_[0] = 0;
    }
    if ((command.out[0] & 0x02) != 0) {
        slipCounts_[1] = 0;
    }
    return Done(command.out.size());
}

Outcome BlockStore::WriteCompatibleMode(const Command& command) {
    // Only the emulated-model code changes; byte 0 stays the model's own sub-code.
    if (command.out.size() < 2) {
        return Fail(kSenseParameterLength);
    }
    Stored(type::kCompatibleMode)[1] = command.out[1];
    return Done(command.out.size());
}

Outcome BlockStore::WriteFeedTestSettings(const Command& command) {
    // The start byte only asks the next feed test to run; it is not stored.
    std::vector<uint8_t>& settings = Stored(type::kFeedTestSettings);
    std::copy(command.out.begin(), command.out.end(), settings.begin());
    // Byte 0 is cleared after the copy, so a later read shows 0 there.
    settings[0] = 0;
    return Done(command.out.size());
}

Outcome BlockStore::EepromCommand(const Command& command) {
    const std::span<const uint8_t> data = command.out;
    if (data.size() < 2) {
        return Fail(kSenseParameterLength);
    }
    switch (data[1]) {
        case 0xFF:  // refresh: everything the scanner learnt goes, as from the factory
            // Settings go back to their defaults, every counter and caution is zeroed, and the USB
            // id is blanked.
            LoadSettingDefaults();
            std::fill(std::begin(counters_), std::end(counters_), 0u);
            std::fill(std::begin(cautions_), std::end(cautions_), 0u);
            PresetNoUsbId();
            break;
        case 0x00:  // shipment setting
            LoadShipmentDefaults();
            break;
        case 0x01:  // set default
            LoadFactoryDefaults();
            break;
        case 0x02:
            // The paper-detect size takes only the values 0, 1 and 2 from byte 0.
            if (data[0] > 2) {
                return Fail(kSenseInvalidParameter);
            }
            Stored(type::kPaperDetectSize)[0] = data[0];
            break;
        default:
            return Fail(kSenseInvalidParameter);
    }
    return Done(data.size());
}

void BlockStore::PresetNoUsbId() {
    std::vector<uint8_t>& id = Stored(type::kUsbId);
    std::fill(id.begin(), id.end(), 0);
}

void BlockStore::PresetTimerCapabilities(bool powerOff, bool standby) {
    uint8_t& capabilities = configuration_.at(24);
    // Only bits 0x01 and 0x02 are replaced, so the counter-setting bit 0x04 stays. For example,
    // 0x04 with powerOff true and standby false becomes 0x05.
    capabilities =
        static_cast<uint8_t>((capabilities & ~0x03) | (powerOff ? 0x01 : 0) | (standby ? 0x02 : 0));
}

void BlockStore::PresetFrontImprinter(bool present, std::string_view version) {
    uint8_t& units = configuration_.at(0);
    // Bit 0x02 of configuration byte 0 marks the front imprinter.
    units = static_cast<uint8_t>(present ? units | 0x02 : units & ~0x02);
    std::vector<uint8_t>& firmware = Stored(type::kFirmware);
    for (size_t i = 0; i < 4; ++i) {
        // The version fills firmware bytes 4 to 7; a shorter string is zero-padded ("12" gives
        // '1', '2', 0, 0) and a longer one is cut to four characters.
        firmware.at(4 + i) = i < version.size() ? static_cast<uint8_t>(version[i]) : 0;
    }
}

void BlockStore::PresetSpecialFunctionBits(uint8_t bits) {
    // The bits are ORed in, so this can set special-function bits but never clear them.
    Stored(type::kSpecialFunctions).at(0) |= bits;
}

void BlockStore::PressUnitButton() {
    std::vector<uint8_t>& button = unitBlocks_[unit::kButton];
    if (button.empty())
        button.resize(8);
    // The press bit stays set until ReadUnit reports it.
    button[0] |= 0x01;
}

Outcome BlockStore::ReadUnit(const Command& command) {
    std::vector<uint8_t>& block = unitBlocks_[command.Type()];
    const Outcome outcome = Deliver(block, command.in, command.MovedIn());
    if (command.Type() == unit::kButton && !block.empty())
        block[0] &= static_cast<uint8_t>(~0x01);
    return outcome;
}

Outcome BlockStore::WriteUnitSleepTime(const Command& command) {
    // The sleep-time block becomes exactly two bytes: 0 followed by byte 1 of the write.
    unitBlocks_[unit::kSleepTime] = {0, command.out[1]};
    return Done(command.out.size());
}

Outcome BlockStore::WriteUnitLedState(const Command& command) {
    // Only the first 8 written bytes become the LED state.
    unitBlocks_[unit::kLedState].assign(command.out.begin(), command.out.begin() + 8);
    return Done(command.out.size());
}

Outcome BlockStore::ReadConfiguration(const Command& command) {
    return Deliver(configuration_, command.in, command.MovedIn());
}

}  // namespace emu
