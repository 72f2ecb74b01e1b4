/*
 * Moves the measurement records of the level and sensor tools between the scanner and memory. Each
 * Read or Write hands the record to a block command addressed by the context's host-adapter and
 * target ids, and the gain record chooses its block form by model code. The write methods and the
 * focus-test modes wake the scanner first; the reads do not. Set/Get and SetLevel/GetLevel map
 * named colour and channel values onto fixed byte positions of the blocks. The test starters only
 * switch the scanner's test mode, and the readings come from the separate read calls.
 */
#include "scanner/level_records.h"

#include "platform/os/format.h"
#include "scanner/model_table.h"
#include "scanner/record_commands.h"
#include "scanner/scanner_context.h"
#include "scsi/sensor_commands.h"
#include "scsi/test_commands.h"

namespace {

enum class GainForm { Gains8, Gains12, Color };

// kGains12 is tested before kColorGains. Any code in neither set, including 0, falls to the 8-byte
// form.
GainForm GainFormOf(uint8_t code) {
    if (InSet(kGains12, code))
        return GainForm::Gains12;
    if (InSet(kColorGains, code))
        return GainForm::Color;
    return GainForm::Gains8;
}

}  // namespace

int CLevelData::Read() {
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    switch (GainFormOf(context->modelCode)) {
        case GainForm::Gains12:
            return ReadGains12(ha, id, this);
        case GainForm::Color:
            return ReadColorGains(ha, id, this);
        default:
            return ReadGains8(ha, id, this);
    }
}

int CLevelData::Write() {
    // The scanner is woken before the write, unlike Read, which sends at once.
    context->WakeUp();
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    switch (GainFormOf(context->modelCode)) {
        case GainForm::Gains12:
            return WriteGains12(ha, id, this);
        case GainForm::Color:
            return WriteColorGains(ha, id, this);
        default:
            return WriteGains8(ha, id, this);
    }
}

int CLevelData::StartTest(int start) {
    return SetTestMode(context->hostAdapterId, context->targetId, kTestLevel, start, 0, 0, 0);
}

int CLevelData::ReadPeaks() {
    return ReadColorPeakLevels(context->hostAdapterId, context->targetId, this);
}

// The parameters follow the block order red, blue, green, not RGB, so passing RGB order would swap
// the blue and green gains.
void CLevelData::Set(uint8_t redBack, uint8_t redFront, uint8_t blueBack, uint8_t blueFront,
                     uint8_t greenBack, uint8_t greenFront) {
    gains[0] = redBack;
    gains[1] = redFront;
    gains[2] = blueBack;
    gains[3] = blueFront;
    gains[4] = greenBack;
    gains[5] = greenFront;
}

void CLevelData::Get(uint8_t* redBack, uint8_t* redFront, uint8_t* blueBack, uint8_t* blueFront,
                     uint8_t* greenBack, uint8_t* greenFront) const {
    *redBack = gains[0];
    *redFront = gains[1];
    // redBack and redFront are written unconditionally and must not be null. The other outputs are
    // skipped when null.
    if (blueBack)
        *blueBack = gains[2];
    if (blueFront)
        *blueFront = gains[3];
    if (greenBack)
        *greenBack = gains[4];
    if (greenFront)
        *greenFront = gains[5];
}

// The peak order differs from the gain order: peaks run back/front per colour in red, green, blue
// order. For example, GetBackGreenPeakText reads peaks[2], while gains[2] is blue back.
std::string CLevelData::GetBackRedPeakText() const {
    return os::Format("%d", peaks[0]);
}
std::string CLevelData::GetFrontRedPeakText() const {
    return os::Format("%d", peaks[1]);
}
std::string CLevelData::GetBackGreenPeakText() const {
    return os::Format("%d", peaks[2]);
}
std::string CLevelData::GetFrontGreenPeakText() const {
    return os::Format("%d", peaks[3]);
}
std::string CLevelData::GetBackBluePeakText() const {
    return os::Format("%d", peaks[4]);
}
std::string CLevelData::GetFrontBluePeakText() const {
    return os::Format("%d", peaks[5]);
}

namespace {
// Position of a channel's (front, back) pair in the level block; -1 for no channel.
int LedPairIndex(int channel) {
    // Channels 1-3 map to 2*(n-1) and the black offset, channel 255, maps to 6; e.g. channel 2
    // uses levels[2] and levels[3].
    switch (channel) {
        case 1:
            return 0;
        case 2:
            return 2;
        case 3:
            return 4;
        case 255:
            return 6;
        default:
            return -1;
    }
}
}  // namespace

int CLedLevelSettings::Read() {
    return ReadLedLevels(context->hostAdapterId, context->targetId, this);
}

int CLedLevelSettings::Write() {
    context->WakeUp();
    return WriteLedLevels(context->hostAdapterId, context->targetId, this);
}

int CLedLevelSettings::StartTest(int start, int parameter) {
    return SetTestMode(context->hostAdapterId, context->targetId, kTestLevel, start,
                       static_cast<uint8_t>(parameter), 0, 0);
}

void CLedLevelSettings::SetLevel(int channel, uint8_t front, uint8_t back) {
    const int at = LedPairIndex(channel);
    // An unknown channel leaves levels unchanged.
    if (at < 0)
        return;
    levels[at] = front;
    levels[at + 1] = back;
}

void CLedLevelSettings::GetLevel(int channel, uint8_t* front, uint8_t* back) const {
    // Channel 0 is read as channel 1 here but is ignored by SetLevel. For an unknown channel,
    // front and back are left unwritten, so callers should initialise them.
    const int at = LedPairIndex(channel == 0 ? 1 : channel);
    if (at < 0)
        return;
    *front = levels[at];
    *back = levels[at + 1];
}

int CReferenceReader::ReadLines(int channel0Only, int wide) {
    // Front channels 0, 1, 2, then the back's.
    for (int face = 0; face < 2; ++face) {
        for (int channel = 0; channel < 3; ++channel) {
            // With channel0Only, only channel 0 of each face is read, and the other slots keep
            // their earlier contents.
            if (channel0Only && channel != 0)
                continue;
            // The front face passes 1 and the back passes 0. The first failed read returns 0, and
            // lines already read stay stored. Slot swaps channels 1 and 2, e.g. back channel 1
            // lands in lines[5].
            if (!ReadReferenceLine(context->hostAdapterId, context->targetId,
                                   lines[Slot(face, channel)], channel, 0, face == 0 ? 1 : 0, wide))
                return 0;
        }
    }
    return 1;
}

int CReferenceReader::ReadPeaks(CCisPeakLevels* peaks) {
    return ReadPeakLevels(context->hostAdapterId, context->targetId, peaks);
}

int CFocusTest::SetTestMode(int start, int parameter, int focus, int optionA, int optionB) {
    context->WakeUp();
    // The :: prefix calls the free SetTestMode, not this member. A non-zero focus selects the
    // focus test; otherwise the reference-line test runs with the same options.
    return ::SetTestMode(context->hostAdapterId, context->targetId,
                         focus ? kTestFocus : kTestReferenceLine, start,
                         static_cast<uint8_t>(parameter), optionA, optionB);
}

int CFocusTest::SetReferenceTestMode(int start, int parameter) {
    context->WakeUp();
    // This is the reference-line test with both options zero.
    return ::SetTestMode(context->hostAdapterId, context->targetId, kTestReferenceLine, start,
                         static_cast<uint8_t>(parameter), 0, 0);
}

int CFocusTest::ReadLines() {
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    // Family B uses the extended line read. The front is read with flag 1 and then the back with
    // 0; && skips the back read and returns 0 when the front read fails.
    auto read = IsFamilyB(context->modelCode) ? ReadSensorLineEx : ReadSensorLine;
    return read(ha, id, frontLine, 1) && read(ha, id, backLine, 0);
}

int CSensorLevels::Read() {
    return ReadSensorLevels36(context->hostAdapterId, context->targetId, this);
}

int CSensorLevelsEx::Read() {
    return ReadSensorLevels18(context->hostAdapterId, context->targetId, this);
}
