// The scanner's command set and the state behind it (blocks, counters, flash, memory,
// test modes, adjustments, scans). EmulatedScanner wraps it with the journal and faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "emulator/emulated_scanner.h"

namespace emu {

// What one command did.
struct Outcome {
    uint8_t status = kStatusGood;
    std::optional<Sense> sense;
    size_t transferred = 0;
};

class CommandSet {
public:
    explicit CommandSet(const ModelProfile& profile);

    // Executes every command but INQUIRY, REQUEST SENSE and TEST UNIT READY, which the
    // scanner itself answers.
    Outcome Execute(std::span<const uint8_t> cdb, DataDirection direction, std::span<uint8_t> data);
    // Power cycle: test modes, adjustments and a scan in progress end.
    void PowerOn();

    std::vector<uint8_t> Block(uint8_t dataType, uint8_t qualifier) const;
    void SetBlock(uint8_t dataType, uint8_t qualifier, std::vector<uint8_t> bytes);
    std::vector<uint8_t> UnitBlock(uint8_t dataType) const;
    void SetUnitBlock(uint8_t dataType, std::vector<uint8_t> bytes);
    const std::vector<uint8_t>& UnitConfiguration() const { return configuration_; }
    void SetUnitConfiguration(std::vector<uint8_t> bytes) {
        configuration_ = std::move(bytes);
        configuration_.resize(32, 0);  // the scan reads its side bits
    }
    const std::vector<uint8_t>& Flash() const { return flash_; }
    std::vector<uint8_t> MemoryAt(uint32_t address, size_t length) const;
    std::vector<uint8_t> Download(uint8_t bufferId) const;
    std::vector<uint8_t> TextCommands() const { return textCommands_; }
    void SetPaperSheets(uint32_t sheets) { paperSheets_ = sheets; }
    uint32_t PaperSheets() const { return paperSheets_; }
    uint8_t RunningTestMode() const { return job_.kind == JobKind::Test ? job_.code : 0; }
    bool ShadingCorrection() const { return shadingCorrection_; }
    bool Sleeping() const { return sleeping_; }

private:
    enum class JobKind : uint8_t { None, Test, FeedTest, Adjustment, FlatbedTest };
    struct Job {
        JobKind kind = JobKind::None;
        uint8_t code = 0;          // test code or adjustment byte
        uint32_t statusReads = 0;  // status reads since the start
        bool needsPaper = false;
    };
    struct Window {
        uint32_t xResolution = 0;
        uint32_t yResolution = 0;
        uint32_t width = 0;   // 1/1200 inch
        uint32_t length = 0;  // 1/1200 inch
        uint8_t bits = 0;
        uint32_t Pixels() const;
        uint32_t Lines() const;
        uint32_t BytesPerLine() const { return Pixels() * bits / 8; }
    };
    struct Side {
        bool present = false;
        uint64_t size = 0;  // bytes of the side's image stream
        uint64_t read = 0;
    };

    Outcome ReadBlock(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    Outcome WriteBlock(std::span<const uint8_t> cdb, std::span<const uint8_t> data);
    Outcome ReadUnitBlock(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    Outcome WriteUnitBlock(std::span<const uint8_t> cdb, std::span<const uint8_t> data);
    Outcome Read10(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    Outcome ReadImage(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    Outcome MemoryAccess(std::span<const uint8_t> cdb, DataDirection direction,
                         std::span<uint8_t> data);
    Outcome FlashRead(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    Outcome FlashWrite(std::span<const uint8_t> cdb, std::span<const uint8_t> data);
    Outcome ReadLine(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    Outcome SetWindow(std::span<const uint8_t> cdb, std::span<const uint8_t> data);
    Outcome Scan();
    Outcome GetDataBufferStatus(std::span<const uint8_t> cdb, std::span<uint8_t> data);
    Outcome WriteBuffer(std::span<const uint8_t> cdb, std::span<const uint8_t> data);
    Outcome WriteParameter(std::span<const uint8_t> cdb);
    Outcome TestMode(std::span<const uint8_t> data);
    Outcome Adjustment(std::span<const uint8_t> data);
    Outcome EepromCommand(std::span<const uint8_t> data);
    Outcome TextCommand(std::span<const uint8_t> data);

    void LoadDefaults();
    void LoadSettingDefaults();
    void LoadFlash();
    // The blocks that show counters and status, brought up to date before a read.
    void StoreCounterBlocks();
    void AdvanceJob();
    void EndJob(uint8_t errorCode, uint32_t statusWord);
    void FeedSheet();
    std::vector<uint8_t>& Stored(uint8_t dataType, uint8_t qualifier = 0);
    // One line of the side's image stream.
    void RenderLine(bool back, uint32_t line, std::span<uint8_t> out) const;
    uint8_t Code() const { return profile_.modelCode; }

    ModelProfile profile_;
    std::map<uint16_t, std::vector<uint8_t>> blocks_;  // BlockKey: data type, board of the SPD
    std::map<uint8_t, std::vector<uint8_t>> unitBlocks_;
    std::vector<uint8_t> configuration_;  // READ(10) 0x93
    std::vector<uint8_t> flash_;
    std::map<uint64_t, std::vector<uint8_t>> memoryPages_;  // flag << 32 | page
    std::map<uint8_t, std::vector<uint8_t>> downloads_;
    std::vector<uint8_t> textCommands_;  // every text command received, one after another
    std::vector<uint8_t> textReply_;

    // Counters: system, flatbed, after clean roller, after replace roller, paper feed.
    uint32_t counters_[5] = {};
    // Cautions: clean roller, replace roller, paper-feed roller.
    uint32_t cautions_[3] = {};
    uint8_t slipCounts_[2] = {};
    bool shadingCorrection_ = false;
    bool sleeping_ = false;
    Job job_;
    uint32_t feedCount_ = 0;
    uint32_t paperSheets_ = 10;

    std::optional<Window> front_;
    std::optional<Window> back_;
    bool scanning_ = false;
    uint32_t pollsBeforeData_ = 0;
    bool interleaved_ = false;  // line pairs on the front stream
    Side sides_[2];
};

}  // namespace emu
