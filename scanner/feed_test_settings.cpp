/*
 * Reads and writes the feed-test conditions held in CFeedTestSettings through the scanner's
 * test-mode block, starts the feed test, and turns each stored condition into report text. Each
 * scanner call takes the host-adapter and target ids from the context, so the context pointer has
 * to be valid before any of them runs. Read and Write pick the block form with the same model
 * test, so a record read in one form is written back in that form. The text getters read only the
 * fields and the model code; an index outside its list gives an empty string or a fixed fallback
 * instead of reading past an array.
 */
#include "scanner/feed_test_settings.h"

#include "platform/os/format.h"
#include "scanner/model_table.h"
#include "scanner/record_blocks.h"
#include "scanner/scanner_context.h"
#include "scsi/test_commands.h"

namespace {

// paperSize indexes this list directly, so the order matters: index 2 is "A3" here but "A4" in
// kNineSizes.
constexpr const char* kElevenSizes[] = {"Letter", "Legal", "A3", "A4",           "A5",     "A6",
                                        "B4",     "B5",    "B6", "BusinessCard", "Minimum"};
constexpr const char* kNineSizes[] = {"Letter", "Legal", "A4",           "A5",     "A6",
                                      "B5",     "B6",    "BusinessCard", "Minimum"};

// Models whose texts follow the long paper list and call the slow speed "Low".
bool IsFeedFamily(uint8_t code) {
    return InSet(kLongPaperList, code);
}

// Negative or too-large indexes return an empty string, e.g. index 11 on the eleven-entry list
// gives "".
template <size_t N>
std::string Pick(const char* const (&texts)[N], int index) {
    return index >= 0 && index < static_cast<int>(N) ? texts[index] : std::string();
}

}  // namespace

bool UsesFeedTestBlock18(uint8_t modelCode) {
    return InSet(kFeedTestBlock18, modelCode);
}

CFeedTestSettings::CFeedTestSettings(CScannerContext* ctx) : context(ctx) {}

int CFeedTestSettings::Read() {
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    // UsesFeedTestBlock18 picks the form, so the same context always reads and writes the same
    // form.
    return UsesFeedTestBlock18(context->modelCode) ? ReadTestModeSettings18(ha, id, this)
                                                   : ReadTestModeSettings16(ha, id, this);
}

int CFeedTestSettings::Write(int start) {
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    return UsesFeedTestBlock18(context->modelCode) ? WriteTestModeSettings18(ha, id, this, start)
                                                   : WriteTestModeSettings16(ha, id, this, start);
}

int CFeedTestSettings::StartTest(int start) {
    // Only the test mode is sent here, with the start value and zero parameters; changed
    // conditions reach the scanner only through Write.
    return SetTestMode(context->hostAdapterId, context->targetId, kTestFeed, start, 0, 0, 0);
}

int CFeedTestSettings::EndImprinterTest() {
    // The end sequence is sent only when an imprinter bit is set. Its result is not checked, and
    // the method returns 1 in every case.
    if (imprinterFlags != 0)
        SendImprinterEndSequence(context->hostAdapterId, context->targetId);
    return 1;
}

std::string CFeedTestSettings::GetTestModeText() const {
    switch (testMode) {
        case 0:
            return "NONE";
        case 1:
            return "Feed Test";
        case 2:
            return "Imitation Feed Test";
        case 3:
            return "Aging";
        case 5:
            return "Flat Bed";
        default:
            return {};
    }
}

std::string CFeedTestSettings::GetImageTypeText() const {
    static constexpr const char* kTypes[] = {"Black & White", "16-Level Gray", "256-Level Gray",
                                             "24 bit Color",  "8 bit & 1 bit", "24 bit & 1 bit"};
    return Pick(kTypes, imageType);
}

std::string CFeedTestSettings::GetSpeedText() const {
    if (speed == 0)
        return "Normal";
    // A non-zero speed reads "Low" on the long-paper-list models and "Fast" on the others, so the
    // default 1 gives different texts by model.
    return IsFeedFamily(context->modelCode) ? "Low" : "Fast";
}

std::string CFeedTestSettings::GetPaperSizeText() const {
    return IsFeedFamily(context->modelCode) ? Pick(kElevenSizes, paperSize)
                                            : Pick(kNineSizes, paperSize);
}

std::string CFeedTestSettings::GetLengthControlText() const {
    return EnableLiteral(lengthControl);
}

std::string CFeedTestSettings::GetDoubleFeedText() const {
    const uint8_t code = context->modelCode;
    // Codes 1-10 and 37-43 report only ON or OFF, so a value of 2 still reads "ON" there. The
    // other models split the on state into Buzzer for 1 and Stop for any other non-zero value.
    if (InRange(code, 1, 10) || InRange(code, 37, 43))
        return doubleFeed ? "ON" : "OFF";
    if (doubleFeed == 0)
        return "OFF";
    return doubleFeed == 1 ? "ON:Buzzer" : "ON:Stop";
}

std::string CFeedTestSettings::GetStapleDetectText() const {
    if (stapleDetect == 0)
        return "OFF";
    // Any value above 1 reads as the enhanced mode.
    return stapleDetect == 1 ? "ON:Standerd" : "ON:Enhanced";
}

std::string CFeedTestSettings::GetImprinterText(int post) const {
    // post selects bit 0x10 and zero selects bit 0x01, so flags 0x11 report both imprinters as
    // enabled.
    return EnableLiteral(imprinterFlags & (post ? 0x10 : 0x01));
}

std::string CFeedTestSettings::GetLampColorText() const {
    static constexpr const char* kColors[] = {"White", "Red", "Green", "Blue"};
    return Pick(kColors, lampColor);
}

std::string CFeedTestSettings::GetLightingSideText() const {
    static constexpr const char* kSides[] = {"One side", "Both sides"};
    return Pick(kSides, lightingSide);
}

std::string CFeedTestSettings::GetStartStopModeText() const {
    if (!startStopMode)
        return "Disable";
    // The enabled mode shows distance and wait, e.g. the defaults 10 and 100 give "10 mm 100
    // msec".
    return os::Format("%d mm %d msec", startStopDistance, startStopWait);
}

std::string CFeedTestSettings::GetMultiStreamResolutionText() const {
    static constexpr const char* kParts[] = {"1/1", "1/2", "1/3", "1/4"};
    // Values 1-3 pick "1/2" to "1/4". Zero and any out-of-range value read "1/1", so kParts[0] is
    // never indexed.
    return multiStreamResolution >= 1 && multiStreamResolution <= 3 ? kParts[multiStreamResolution]
                                                                    : "1/1";
}
