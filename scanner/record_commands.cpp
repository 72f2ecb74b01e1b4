/*
 * Wraps vendor block reads and writes for the adjustment records: gains, LED levels, double-feed
 * settings, sensor and peak levels, and roller counters. Each public call picks a block length or
 * form and moves bytes between the block and the record. The place tables reorder the device's
 * byte order into the order the record keeps. Most reads first wake the scanner, and read paths
 * leave the record untouched when the block read fails. Some reads accept a null record and then
 * only report whether the read succeeded. The double-feed calls also consult the record's context
 * to decide whether the frequency code travels.
 */
#include "scanner/record_commands.h"

#include <cstring>

#include "scanner/counter_records.h"
#include "scanner/level_records.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/be_bytes.h"
#include "scsi/command_frame.h"
#include "scsi/data_types.h"
#include "scsi/test_commands.h"

namespace {

using scsi::ReadBlock;
using scsi::WriteBlock;

// A settings record without a context counts as model 0.
bool CarriesFrequencyCode(const CDoubleFeedSettings* settings) {
    const uint8_t model = settings->context != nullptr ? settings->context->modelCode : 0;
    return InSet(kDoubleFeedFrequency, model);
}

// The gain blocks: byte 0 front, byte 4 back; the record keeps back first, then front.
int ReadFrontBackGains(uint8_t haId, uint8_t targetId, CLevelData* levels, uint32_t length) {
    // Sized for the 12-byte form. The 8-byte form reads only the first `length` bytes; both forms
    // use only bytes 0 and 4.
    uint8_t block[12] = {};
    if (!ReadBlock(kDataTypeLevelsRead, haId, targetId, block, length, 0)) {
        return 0;
    }
    if (levels != nullptr) {
        levels->gains[1] = block[0];
        levels->gains[0] = block[4];
    }
    return 1;
}

// The unused bytes go out as zero, whatever length is sent.
int WriteFrontBackGains(uint8_t haId, uint8_t targetId, const CLevelData* levels, uint32_t length) {
    uint8_t block[12] = {};
    block[0] = levels->gains[1];
    block[4] = levels->gains[0];
    return WriteBlock(kDataTypeLevelsWrite, haId, targetId, block, length);
}

// Colour gain block bytes 0-5 (red front, red back, green front, green back, blue front,
// blue back) as places in the record's gains (red back, red front, blue back, blue front,
// green back, green front).
constexpr int kColorGainPlace[6] = {1, 0, 5, 4, 3, 2};

// Sensor-level block bytes 0-7 (waiting, skew L, skew R, starting, paper jam, ending front,
// ending rear, slip detect) as places in the record (waiting, skew R, skew L, starting,
// paper jam, slip detect, ending front, ending rear).
constexpr int kSensorLevelPlace[8] = {0, 2, 1, 3, 4, 6, 7, 5};

// Peak-level words (LED front CIS, LED back CIS, LED front gain, LED back gain, then black)
// as places in the record (front CIS, front gain, back CIS, back gain, LED then black).
constexpr int kPeakPlace[8] = {0, 2, 1, 3, 4, 6, 5, 7};

// Colour peak words (front red, green, blue, back red, green, blue) as places in the record
// (back red, front red, back green, front green, back blue, front blue).
constexpr int kColorPeakPlace[6] = {1, 3, 5, 0, 2, 4};

// The paper-feed pair at bytes 16-23 exists only in the 24-byte block. The 16-byte form sets both
// fields to 0 instead.
void DecodeRollerCounters(const uint8_t* block, bool withPaperFeed, CRollerCounters* c) {
    c->afterCleanRoller = scsi::GetBe32(block + 0);
    c->afterReplaceRoller = scsi::GetBe32(block + 4);
    c->cleanCaution = scsi::GetBe32(block + 8);
    c->replaceCaution = scsi::GetBe32(block + 12);
    c->paperFeedRoller = withPaperFeed ? scsi::GetBe32(block + 16) : 0;
    c->paperFeedCaution = withPaperFeed ? scsi::GetBe32(block + 20) : 0;
}

// Takes each counter from scsi::DummyValue under its name, with the paper-feed pair only for the
// long form.
void SimulateRollerCounters(bool withPaperFeed, CRollerCounters* c) {
    c->afterCleanRoller = static_cast<uint32_t>(scsi::DummyValue("DummyCleanCount", 14999999));
    c->afterReplaceRoller = static_cast<uint32_t>(scsi::DummyValue("DummyRep1Count", 14999999));
    c->cleanCaution = static_cast<uint32_t>(scsi::DummyValue("DummyCleanNeed", 1000000));
    c->replaceCaution = static_cast<uint32_t>(scsi::DummyValue("DummyRep1Need", 1000000));
    c->paperFeedRoller =
        withPaperFeed ? static_cast<uint32_t>(scsi::DummyValue("DummyRep2Count", 14999999)) : 0;
    c->paperFeedCaution =
        withPaperFeed ? static_cast<uint32_t>(scsi::DummyValue("DummyRep2Need", 1000000)) : 0;
}

// The length picks the form: 24 includes the paper-feed counters, 16 does not. On a simulated
// device a successful read still replaces the block with the dummy values.
int ReadRollerCounters(uint8_t haId, uint8_t targetId, CRollerCounters* counters, int silent,
                       uint32_t length) {
    uint8_t block[24] = {};
    if (!ReadBlock(kDataTypeRollerCounters, haId, targetId, block, length, silent)) {
        return 0;
    }
    const bool withPaperFeed = length == 24;
    if (counters != nullptr) {
        if (g_bDummyDevice) {
            SimulateRollerCounters(withPaperFeed, counters);
        } else {
            DecodeRollerCounters(block, withPaperFeed, counters);
        }
    }
    return 1;
}

}  // namespace

// The gain block uses 8 bytes here; only bytes 0 and 4 carry values.
int ReadGains8(uint8_t haId, uint8_t targetId, CLevelData* levels) {
    return ReadFrontBackGains(haId, targetId, levels, 8);
}

int WriteGains8(uint8_t haId, uint8_t targetId, const CLevelData* levels) {
    return WriteFrontBackGains(haId, targetId, levels, 8);
}

// Same as the 8-byte form, with a 12-byte transfer.
int ReadGains12(uint8_t haId, uint8_t targetId, CLevelData* levels) {
    return ReadFrontBackGains(haId, targetId, levels, 12);
}

int WriteGains12(uint8_t haId, uint8_t targetId, const CLevelData* levels) {
    return WriteFrontBackGains(haId, targetId, levels, 12);
}

// Always transfers 12 bytes. Bytes 6-11 are not read into the record.
int ReadColorGains(uint8_t haId, uint8_t targetId, CLevelData* levels) {
    uint8_t block[12] = {};
    if (!ReadBlock(kDataTypeLevelsRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (levels != nullptr) {
        for (int i = 0; i < 6; ++i) {
            // Example: block byte 0 (red front) goes to gains[1]. Block byte 2 (green front) goes
            // to gains[5].
            levels->gains[kColorGainPlace[i]] = block[i];
        }
    }
    return 1;
}

// Inverse of ReadColorGains through the same place table. Bytes 6-11 are sent as zero.
int WriteColorGains(uint8_t haId, uint8_t targetId, const CLevelData* levels) {
    uint8_t block[12] = {};
    for (int i = 0; i < 6; ++i) {
        block[i] = levels->gains[kColorGainPlace[i]];
    }
    return WriteBlock(kDataTypeLevelsWrite, haId, targetId, block, sizeof block);
}

// Wakes the scanner before the read. The eight bytes are copied as they are, with no reordering.
int ReadLedLevels(uint8_t haId, uint8_t targetId, CLedLevelSettings* levels) {
    scsi::WakeScanner(haId, targetId);
    uint8_t block[8] = {};
    if (!ReadBlock(kDataTypeLevelsRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (levels != nullptr) {
        std::memcpy(levels->levels, block, sizeof block);
    }
    return 1;
}

// Calls TEST UNIT READY itself and then VendorWriteData directly, instead of going through
// WriteBlock.
int WriteLedLevels(uint8_t haId, uint8_t targetId, const CLedLevelSettings* levels) {
    uint8_t block[8] = {};
    std::memcpy(block, levels->levels, sizeof block);
    ScsiTestUnitReady(haId, targetId);
    // Not judged: a failure shows nothing, but it is no success.
    return scsi::FrameSucceeded(
        VendorWriteData(kDataTypeLevelsWrite, haId, targetId, block, sizeof block, 0), 1);
}

// Unlike the level reads, this read and the other double-feed reads require `settings` to be
// non-null.
int ReadDoubleFeedSettings2(uint8_t haId, uint8_t targetId, CDoubleFeedSettings* settings) {
    scsi::WakeScanner(haId, targetId);
    uint8_t block[2] = {};
    if (!ReadBlock(kDataTypeDoubleFeedSettingsRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    settings->centreSendLevel = block[0];
    settings->frequencyCode = block[1];
    return 1;
}

int WriteDoubleFeedSettings2(uint8_t haId, uint8_t targetId, const CDoubleFeedSettings* settings) {
    const uint8_t block[2] = {static_cast<uint8_t>(settings->centreSendLevel),
                              settings->frequencyCode};
    return WriteBlock(kDataTypeDoubleFeedSettingsWrite, haId, targetId, block, sizeof block);
}

int ReadDoubleFeedSettings4(uint8_t haId, uint8_t targetId, CDoubleFeedSettings* settings) {
    scsi::WakeScanner(haId, targetId);
    uint8_t block[4] = {};
    if (!ReadBlock(kDataTypeDoubleFeedSettingsRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    settings->centreSendLevel = block[0];
    settings->leftSendLevel = block[1];
    settings->rightSendLevel = block[2];
    // The 4-byte form carries no frequency code, so any earlier code in the record is cleared to
    // 0.
    settings->frequencyCode = 0;
    return 1;
}

int WriteDoubleFeedSettings4(uint8_t haId, uint8_t targetId, const CDoubleFeedSettings* settings) {
    const uint8_t block[4] = {static_cast<uint8_t>(settings->centreSendLevel),
                              static_cast<uint8_t>(settings->leftSendLevel),
                              static_cast<uint8_t>(settings->rightSendLevel), 0};
    return WriteBlock(kDataTypeDoubleFeedSettingsWrite, haId, targetId, block, sizeof block);
}

// The qualifier is passed on to the read.
int ReadDoubleFeedSettings6(uint8_t haId, uint8_t targetId, CDoubleFeedSettings* settings,
                            uint8_t qualifier) {
    scsi::WakeScanner(haId, targetId);
    uint8_t block[6] = {};
    if (!ReadBlock(kDataTypeDoubleFeedSettingsRead, haId, targetId, block, sizeof block, 0,
                   qualifier)) {
        return 0;
    }
    settings->centreSendLevel = block[0];
    settings->leftSendLevel = block[1];
    settings->rightSendLevel = block[2];
    // Byte 3 is taken as the frequency code only on models in kDoubleFeedFrequency. Other models
    // get 0 whatever the device sent.
    settings->frequencyCode = CarriesFrequencyCode(settings) ? block[3] : 0;
    return 1;
}

int WriteDoubleFeedSettings6(uint8_t haId, uint8_t targetId, const CDoubleFeedSettings* settings,
                             uint8_t qualifier) {
    // Bytes 4 and 5 are always zero. On models without the frequency code, byte 3 is zero too.
    const uint8_t block[6] = {static_cast<uint8_t>(settings->centreSendLevel),
                              static_cast<uint8_t>(settings->leftSendLevel),
                              static_cast<uint8_t>(settings->rightSendLevel),
                              CarriesFrequencyCode(settings) ? settings->frequencyCode : uint8_t{0},
                              0,
                              0};
    return WriteBlock(kDataTypeDoubleFeedSettingsWrite, haId, targetId, block, sizeof block,
                      qualifier);
}

// The block holds two sets of eight levels, at bytes 0-7 and 18-25. The second set lands at record
// places 8-15.
int ReadSensorLevels36(uint8_t haId, uint8_t targetId, CSensorLevels* levels) {
    uint8_t block[36] = {};
    if (!ReadBlock(kDataTypeSensorLevels, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (levels != nullptr) {
        for (int i = 0; i < 8; ++i) {
            // Example: block byte 1 (skew L) goes to place 2, and block byte 7 (slip detect) goes
            // to place 5.
            levels->values[kSensorLevelPlace[i]] = block[i];
            levels->values[8 + kSensorLevelPlace[i]] = block[18 + i];
        }
    }
    return 1;
}

// Takes six big-endian words from bytes 0-11. Bytes 12-17 are not stored.
int ReadSensorLevels18(uint8_t haId, uint8_t targetId, CSensorLevelsEx* levels) {
    scsi::WakeScanner(haId, targetId);
    uint8_t block[18] = {};
    if (!ReadBlock(kDataTypeSensorLevels, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (levels != nullptr) {
        for (int i = 0; i < 6; ++i) {
            levels->values[i] = static_cast<uint16_t>(scsi::GetBe16(block + 2 * i));
        }
    }
    return 1;
}

// Eight big-endian words fill the whole 16-byte block. Word i is stored at kPeakPlace[i].
int ReadPeakLevels(uint8_t haId, uint8_t targetId, CCisPeakLevels* peaks) {
    scsi::WakeScanner(haId, targetId);
    uint8_t block[16] = {};
    if (!ReadBlock(kDataTypePeakLevels, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (peaks != nullptr) {
        for (int i = 0; i < 8; ++i) {
            peaks->values[kPeakPlace[i]] = static_cast<uint16_t>(scsi::GetBe16(block + 2 * i));
        }
    }
    return 1;
}

// Reads the same peak block but uses only its first six words. Example: word 0 (front red) goes to
// peaks[1].
int ReadColorPeakLevels(uint8_t haId, uint8_t targetId, CLevelData* levels) {
    scsi::WakeScanner(haId, targetId);
    uint8_t block[16] = {};
    if (!ReadBlock(kDataTypePeakLevels, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    if (levels != nullptr) {
        for (int i = 0; i < 6; ++i) {
            levels->peaks[kColorPeakPlace[i]] = static_cast<uint16_t>(scsi::GetBe16(block + 2 * i));
        }
    }
    return 1;
}

// Forwards `silent` to the block read, so the caller decides whether a failure is reported.
int ReadRollerCounters16(uint8_t haId, uint8_t targetId, CRollerCounters* counters, int silent) {
    return ReadRollerCounters(haId, targetId, counters, silent, 16);
}

int ReadRollerCounters24(uint8_t haId, uint8_t targetId, CRollerCounters* counters, int silent) {
    return ReadRollerCounters(haId, targetId, counters, silent, 24);
}
