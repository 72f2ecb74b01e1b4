/*
 * Reads and writes two device blocks whose layout depends on the model code of the record's
 * context. The test-mode block comes in a 16-byte and an 18-byte form: DecodeCommon and
 * EncodeCommon handle the bytes the two forms share, and each form fills in its own image, paper,
 * double-feed and stream bytes. The adjust-value block has no fixed layout: AdjustLayoutFor gives
 * the block length, whether the CDB carries the qualifier, and which slot sits at which byte.
 * ValueOf and LevelOf then route each slot to a tenths-encoded position field or to a raw level
 * byte.
 */
#include "scanner/record_blocks.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "scanner/adjust_layout.h"
#include "scanner/adjust_values.h"
#include "scanner/feed_test_settings.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/be_bytes.h"
#include "scsi/command_frame.h"
#include "scsi/data_types.h"

namespace {

// A record with no context counts as model 0, so every model-set test below treats it as a model
// that is in no family.
uint8_t ModelOf(CScannerContext* context) {
    return context != nullptr ? context->modelCode : 0;
}

// ---- the test-mode block ----

// Paper codes on the wire by position in the eleven-size list (Letter, Legal, A3, A4, A5,
// A6, B4, B5, B6, BusinessCard, Minimum) and in the nine-size list (without A3 and B4).
constexpr uint8_t kPaperCodes11[11] = {7, 15, 3, 4, 5, 6, 12, 13, 14, 1, 16};
// Both lists start with Letter (7). Position 0 and the default code therefore agree, and the
// CodeAt fallback for position 0 puts the same byte on the wire.
constexpr uint8_t kPaperCodes9[9] = {7, 15, 4, 5, 6, 13, 14, 1, 16};
constexpr uint8_t kDefaultPaperCode = 7;

// Image type codes by image type (16-byte form: the first four).
constexpr uint8_t kImageCodes[6] = {1, 4, 8, 24, 136, 152};
// Multi-stream codes by resolution divisor index.
constexpr uint8_t kMultiStreamCodes[4] = {17, 18, 19, 20};

// Gives the index of `code` in the list. An unknown wire code also reads as 0, so it decodes to
// the first entry.
template <size_t N>
int32_t PositionOf(const uint8_t (&codes)[N], uint8_t code) {
    for (size_t i = 0; i < N; ++i) {
        if (codes[i] == code) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

// Index 0 and any position outside the list give the fallback. Example: paperSize 3 in the
// nine-size list gives code 5 (A5), while paperSize 12 gives the default 7.
template <size_t N>
uint8_t CodeAt(const uint8_t (&codes)[N], int32_t position, uint8_t fallback) {
    if (position <= 0 || static_cast<size_t>(position) >= N) {
        return fallback;
    }
    return codes[position];
}

// Reads only the bytes both forms share. Bytes 4, 6 and 8 are decoded by each form because their
// meaning differs between forms.
void DecodeCommon(const uint8_t* block, CFeedTestSettings* s) {
    s->testMode = block[1];
    s->resolution = static_cast<int32_t>(scsi::GetBe16(block + 2));
    s->speed = block[5];
    s->lengthControl = block[7];
    s->lampColor = block[9];
    s->lightingSide = block[10];
    s->imprinterFlags = block[11];
    s->startStopMode = block[12];
    s->startStopDistance = block[13];
    s->startStopWait = static_cast<int32_t>(scsi::GetBe16(block + 14));
}

// Byte 11 (imprinter) is left to the caller because the 18-byte form may rewrite it per model.
// Bytes 4, 6 and 8 are also form-specific.
void EncodeCommon(const CFeedTestSettings* s, int start, uint8_t* block) {
    block[0] = start ? 0x80 : 0;
    block[1] = static_cast<uint8_t>(s->testMode);
    scsi::PutBe16(block + 2, static_cast<uint32_t>(s->resolution));
    block[5] = static_cast<uint8_t>(s->speed);
    block[7] = static_cast<uint8_t>(s->lengthControl);
    block[9] = static_cast<uint8_t>(s->lampColor);
    block[10] = static_cast<uint8_t>(s->lightingSide);
    block[12] = static_cast<uint8_t>(s->startStopMode);
    block[13] = static_cast<uint8_t>(s->startStopDistance);
    scsi::PutBe16(block + 14, static_cast<uint32_t>(s->startStopWait));
}

// ---- the adjust-value block ----

using Slot = AdjustSlot;

// The record's field of a slot (const or not); null for the level slots.
template <typename Values>
auto ValueOf(Values* v, Slot slot) -> decltype(&v->length) {
    switch (slot) {
        case Slot::FrontH:
            return &v->frontHorizontalPosition;
        case Slot::FrontV:
            return &v->frontVerticalPosition;
        case Slot::BackH:
            return &v->backHorizontalPosition;
        case Slot::BackV:
            return &v->backVerticalPosition;
        case Slot::Length:
            return &v->length;
        case Slot::FrontWidth:
            return &v->frontPaperWidth;
        case Slot::BackWidth:
            return &v->backPaperWidth;
        case Slot::PaperEnd:
            return &v->paperEndPosition;
        case Slot::FlatbedH:
            return &v->flatbedHorizontalPosition;
        case Slot::FlatbedV:
            return &v->flatbedVerticalPosition;
        case Slot::FlatbedLength:
            return &v->flatbedLength;
        default:
            return nullptr;
    }
}

template <typename Values>
auto LevelOf(Values* v, Slot slot) -> decltype(&v->doubleFeedCentreLevel) {
    switch (slot) {
        case Slot::DfCentre:
            return &v->doubleFeedCentreLevel;
        case Slot::DfLeft:
            return &v->doubleFeedLeftLevel;
        case Slot::DfRight:
            return &v->doubleFeedRightLevel;
        case Slot::DfFrequency:
            return &v->doubleFeedFrequencyCode;
        default:
            return nullptr;
    }
}

}  // namespace

// On a simulated device the block is filled with sample conditions before the read, so the decode
// sees these conditions unless the read replaces them.
int ReadTestModeSettings16(uint8_t haId, uint8_t targetId, CFeedTestSettings* settings) {
    uint8_t block[16] = {};
    if (g_bDummyDevice) {
        scsi::PutBe16(block + 2, 200);
        block[4] = 1;
        block[6] = 7;
        block[7] = 1;
        block[8] = 1;
        block[10] = 1;
    }
    if (!scsi::ReadBlock(kDataTypeTestModeSettingsRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    DecodeCommon(block, settings);
    const int32_t imageType = PositionOf(kImageCodes, block[4]);
    // The 16-byte form knows only the first four image codes, so codes 136 and 152 (positions 4
    // and 5) come back as type 0.
    settings->imageType = imageType < 4 ? imageType : 0;
    settings->paperSize = PositionOf(kPaperCodes9, block[6]);
    settings->doubleFeed = block[8];
    return 1;
}

// Same read as the 16-byte form, with sample conditions for the longer block when simulated.
int ReadTestModeSettings18(uint8_t haId, uint8_t targetId, CFeedTestSettings* settings) {
    uint8_t block[18] = {};
    if (g_bDummyDevice) {
        scsi::PutBe16(block + 2, 200);
        block[4] = 24;
        block[6] = 4;
        block[7] = 0;
        block[8] = 1;
        block[9] = 1;
        block[10] = 1;
        block[13] = 10;
        block[16] = 18;
    }
    if (!scsi::ReadBlock(kDataTypeTestModeSettingsRead, haId, targetId, block, sizeof block, 0)) {
        return 0;
    }
    DecodeCommon(block, settings);
    settings->imageType = PositionOf(kImageCodes, block[4]);
    // Family D models use the nine-size list even in this form. Every other model uses the
    // eleven-size list.
    settings->paperSize = InSet(kFamilyD, ModelOf(settings->context))
                              ? PositionOf(kPaperCodes9, block[6])
                              : PositionOf(kPaperCodes11, block[6]);
    // Byte 8 packs two 2-bit fields. Example: 0x09 gives doubleFeed 1 and stapleDetect 2.
    settings->doubleFeed = block[8] & 0x03;
    settings->stapleDetect = (block[8] >> 2) & 0x03;
    settings->multiStreamResolution = PositionOf(kMultiStreamCodes, block[16]);
    return 1;
}

// Out-of-range image types and paper positions are replaced by the first code, so the block never
// carries an index the device lacks.
int WriteTestModeSettings16(uint8_t haId, uint8_t targetId, const CFeedTestSettings* settings,
                            int start) {
    uint8_t block[16] = {};
    EncodeCommon(settings, start, block);
    block[4] = settings->imageType >= 0 && settings->imageType < 4
                   ? kImageCodes[settings->imageType]
                   : kImageCodes[0];
    block[6] = CodeAt(kPaperCodes9, settings->paperSize, kDefaultPaperCode);
    block[8] = settings->doubleFeed;
    block[11] = settings->imprinterFlags;
    return scsi::WriteBlock(kDataTypeTestModeSettingsWrite, haId, targetId, block, sizeof block);
}

int WriteTestModeSettings18(uint8_t haId, uint8_t targetId, const CFeedTestSettings* settings,
                            int start) {
    uint8_t block[18] = {};
    EncodeCommon(settings, start, block);
    block[4] = settings->imageType >= 0 && settings->imageType < 6
                   ? kImageCodes[settings->imageType]
                   : kImageCodes[0];
    block[6] = CodeAt(kPaperCodes11, settings->paperSize, kDefaultPaperCode);
    // Each field is masked to two bits before packing, so a larger value cannot spill into the
    // other field.
    block[8] =
        static_cast<uint8_t>((settings->doubleFeed & 0x03) | (settings->stapleDetect & 0x03) << 2);
    const uint8_t model = ModelOf(settings->context);
    // On the listed models any nonzero imprinter setting is sent as 1. Other models get the flags
    // unchanged.
    if (settings->imprinterFlags == 0) {
        block[11] = 0;
    } else if (InSet(Codes({12, 13, 25, 26, 27, 28, 29, 32}), model)) {
        block[11] = 1;
    } else {
        block[11] = settings->imprinterFlags;
    }
    const int32_t stream = settings->multiStreamResolution;
    block[16] = stream >= 0 && stream < 4 ? kMultiStreamCodes[stream] : kMultiStreamCodes[0];
    return scsi::WriteBlock(kDataTypeTestModeSettingsWrite, haId, targetId, block, sizeof block);
}

// The byte is taken as signed tenths. Example: 0xFB is -5, which gives -0.5.
double DecodeAdjustValue(uint8_t byte) {
    return static_cast<int8_t>(byte) * 0.1;
}

uint8_t EncodeAdjustValue(double value) {
    // NaN has no tenths value and is sent as 0.
    if (std::isnan(value)) {
        return 0;
    }
    // A value read as byte × 0.1 may come back a hair below its tenths; the tiny nudge away
    // from zero keeps read-then-write exact.
    double tenths = std::trunc(value * 10.0 + std::copysign(1e-7, value));
    // Beyond a signed byte the value would wrap to the other sign: keep the nearest end.
    if (tenths > 127) {
        // Example: 15.0 gives 150 tenths, which is stored as 127 (12.7) instead of wrapping to a
        // negative byte.
        tenths = 127;
    }
    if (tenths < -128) {
        tenths = -128;
    }
    // Goes through int8_t, so -17 tenths becomes 0xEF, which DecodeAdjustValue reads back as -1.7.
    return static_cast<uint8_t>(static_cast<int8_t>(tenths));
}

// The layout is chosen from the context's model before the read. The qualifier goes into the CDB
// only when the layout says so; otherwise 0 is sent.
int ReadAdjustValues(uint8_t haId, uint8_t targetId, CAdjustValues* values, uint8_t qualifier) {
    const AdjustLayout& layout = AdjustLayoutFor(ModelOf(values->context));
    uint8_t block[16] = {};
    if (!scsi::ReadBlock(kDataTypeAdjustValuesRead, haId, targetId, block, layout.length, 0,
                         layout.qualified ? qualifier : 0)) {
        return 0;
    }
    // Each place maps a slot to its byte. A slot that names no position field is taken as a level
    // slot and copied as a raw byte.
    for (const AdjustPlace& place : layout.Places()) {
        if (double* value = ValueOf(values, place.slot)) {
            *value = DecodeAdjustValue(block[place.byte]);
        } else {
            *LevelOf(values, place.slot) = block[place.byte];
        }
    }
    return 1;
}

int WriteAdjustValues(uint8_t haId, uint8_t targetId, const CAdjustValues* values,
                      uint8_t qualifier) {
    // Builds the block from a zeroed buffer, so bytes that no place names go out as 0.
    const AdjustLayout& layout = AdjustLayoutFor(ModelOf(values->context));
    uint8_t block[16] = {};
    for (const AdjustPlace& place : layout.Places()) {
        if (const double* value = ValueOf(values, place.slot)) {
            block[place.byte] = EncodeAdjustValue(*value);
        } else {
            block[place.byte] = *LevelOf(values, place.slot);
        }
    }
    return scsi::WriteBlock(kDataTypeAdjustValuesWrite, haId, targetId, block, layout.length,
                            layout.qualified ? qualifier : 0);
}
