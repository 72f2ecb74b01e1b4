// The data blocks the scanner keeps by data-type code (0xE0/0xE1), the flatbed option
// unit's blocks (0xE8/0xE9), the unit configuration (READ(10) 0x93), the counters behind
// the counter blocks, and the text-command channel. Defaults come from a data table per
// model family (emulator/block_defaults.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "emulator/command.h"
#include "emulator/models.h"

namespace emu {

class BlockStore {
public:
    explicit BlockStore(const ModelProfile& profile);

    // The stored contents of a data block, as a read by data-type code returns it. The
    // qualifier tells the board of the memory-module block (0x80 back); the other blocks
    // are one each, whatever qualifier a command carries. Empty when never stored.
    std::vector<uint8_t> Block(uint8_t dataType, uint8_t qualifier = 0) const;
    void SetBlock(uint8_t dataType, uint8_t qualifier, std::vector<uint8_t> bytes);
    std::vector<uint8_t> UnitBlock(uint8_t dataType) const;
    void SetUnitBlock(uint8_t dataType, std::vector<uint8_t> bytes);
    // The 32-byte unit configuration that READ(10) with code 0x93 returns.
    const std::vector<uint8_t>& UnitConfiguration() const { return configuration_; }
    void SetUnitConfiguration(std::vector<uint8_t> bytes);
    // Every text command received (data type 0x80), one after another.
    const std::vector<uint8_t>& TextCommands() const { return textCommands_; }

    // The block as kept, at least as long as the model's read of it.
    std::vector<uint8_t>& Stored(uint8_t dataType, uint8_t qualifier = 0);
    std::vector<uint8_t>& StoredUnit(uint8_t dataType) { return unitBlocks_[dataType]; }
    // The settings an EEPROM reset restores.
    void LoadSettingDefaults();
    // The settings Set Default restores: those, and the factory timers and roller cautions
    // of the model that the utility's Set Default dialog lists.
    void LoadFactoryDefaults();
    // The settings the shipment setting restores: paper size, buzzer, compatible mode
    // and the timers.
    void LoadShipmentDefaults();

    // --- presets: states a scanner can be in that its defaults do not give ---
    // A scanner that was never given a USB ID: it reads back sixteen zero bytes.
    void PresetNoUsbId();
    // The timer capabilities of the unit configuration (byte 24, bits 0 and 1).
    void PresetTimerCapabilities(bool powerOff, bool standby);
    // The front imprinter: present or not in the unit configuration (byte 0, bit 1),
    // and the version text that bytes 4 to 7 of the firmware block carry.
    void PresetFrontImprinter(bool present, std::string_view version);
    // Bits set in the flag byte of the special-function block, beside the defaults.
    void PresetSpecialFunctionBits(uint8_t bits);
    // A sheet went through the feeder (the counters and both slip-detect rollers count
    // it); a flatbed scan ran.
    void CountSheet();
    void CountFlatbedScan() { ++counters_[1]; }
    // The flatbed unit's start button was pressed: the button block reports it on its next
    // read, which takes the press (a press is seen once).
    void PressUnitButton();

    // Handlers of the dispatch table (emulator/dispatch.cpp). Writes come length-checked
    // against the model's layout, their data trimmed to the bytes moved.
    Outcome Read(const Command& command);
    Outcome WriteStored(const Command& command);
    Outcome ReadText(const Command& command);
    Outcome WriteText(const Command& command);
    Outcome WriteRollerCautions(const Command& command);
    Outcome ResetRollerCounters(const Command& command);
    Outcome WriteCounters(const Command& command);
    Outcome ResetSlipCounters(const Command& command);
    Outcome WriteCompatibleMode(const Command& command);
    Outcome WriteFeedTestSettings(const Command& command);
    Outcome EepromCommand(const Command& command);
    Outcome ReadUnit(const Command& command);
    Outcome WriteUnitSleepTime(const Command& command);
    Outcome WriteUnitLedState(const Command& command);
    Outcome ReadConfiguration(const Command& command);

private:
    void LoadDefaults();

    ModelProfile profile_;
    std::map<uint16_t, std::vector<uint8_t>> blocks_;  // BlockKey: data type, board of the SPD
    std::map<uint8_t, std::vector<uint8_t>> unitBlocks_;
    std::vector<uint8_t> configuration_;
    std::vector<uint8_t> textCommands_;
    std::vector<uint8_t> textReply_;
    // Counters: system, flatbed, after clean roller, after replace roller, paper feed.
    uint32_t counters_[5] = {};
    // Cautions: clean roller, replace roller, paper-feed roller.
    uint32_t cautions_[3] = {};
    // Whether the scanner counts its paper-feed roller: as its paper-feed caution last told
    // (0: no such counter), also after a refresh has cleared the cautions.
    bool countsPaperFeedRoller_ = false;
    uint8_t slipCounts_[2] = {};
};

}  // namespace emu
