/*
 * Implements the three records over the scanner's commands: each method takes adapter and target
 * from the bound context and picks the command form by the context's model code. The roller
 * counters read the system counters first, and the roller counters only after that read succeeds.
 * The cached caution values change only after a write succeeds. Setting and resetting ask the user
 * first through a message box, and most display texts come back empty while the context is not
 * connected.
 */
#include "scanner/counter_records.h"

#include "platform/os/format.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/factory_defaults.h"
#include "scanner/model_table.h"
#include "scanner/record_commands.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_strings.h"
#include "scsi/scsi_request.h"
#include "scsi/test_commands.h"
#include "scsi/vendor_commands.h"

namespace {

// Every confirming action stops with 0 when this returns false, before any command is sent.
bool Confirm(unsigned stringId) {
    return ui::MessageBox(ui::LoadString(stringId), ui::MB_OKCANCEL | ui::MB_ICONQUESTION) ==
           ui::IDOK;
}

// The paper-feed roller applies only to those models, and only while the context's counter flag is
// set, which Attach may clear.
bool HasFeedRollerCaution(const CScannerContext& ctx) {
    return InSet(kPaperFeedRollerModels, ctx.modelCode) && ctx.paperFeedRollerCounter;
}

// Empty while disconnected, so no number is shown for a scanner that is not there.
std::string CountText(const CScannerContext* ctx, uint32_t value) {
    return ctx->connected ? os::Format("%u", value) : std::string();
}

// The count and its caution fill the two inserts of one message, for example 1200 and 50000.
std::string CountWithCautionText(const CScannerContext* ctx, uint32_t count, uint32_t caution) {
    if (!ctx->connected)
        return {};
    return FormatMessageText(ui::LoadString(kStrCountWithCaution), {count, caution});
}

}  // namespace

int CRollerCounters::Attach(CScannerContext* ctx, int silent) {
    context = ctx;
    // Only a read that succeeded brought the caution: a failed one returns 0.
    const int result = Read(silent);
    if (result && InSet(kPaperFeedRollerModels, ctx->modelCode) && paperFeedCaution == 0)
        ctx->paperFeedRollerCounter = 0;
    return result;
}

int CRollerCounters::Read(int silent) {
    if (!context->connected)
        return 0;
    // Both are cleared first because the 14 form fills only the system counter; the flatbed
    // counter then stays 0 on those models.
    systemCounter = 0;
    flatbedCounter = 0;
    const uint8_t code = context->modelCode;
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    int ok;
    if (InRange(code, 12, 16) || InRange(code, 25, 29) || code == 32) {
        ok = ReadSystemCounters20(ha, id, &systemCounter, &flatbedCounter, silent);
    } else {
        ok = ReadSystemCounters14(ha, id, &systemCounter, silent);
    }
    // A failed system-counter read skips the roller counters, whose fields keep their old values.
    if (!ok)
        return 0;
    return ReadRollerCounters(silent);
}

int CRollerCounters::ReadRollerCounters(int silent) {
    const uint8_t code = context->modelCode;
    // Codes 33 to 35 read no roller counters and report success, leaving those fields as they
    // were.
    if (InRange(code, 33, 35))
        return 1;
    if (InRange(code, 37, 43))
        return ReadRollerCounters24(context->hostAdapterId, context->targetId, this, silent);
    return ReadRollerCounters16(context->hostAdapterId, context->targetId, this, silent);
}

int CRollerCounters::WriteCautions(uint32_t clean, uint32_t replace, uint32_t paperFeed) {
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    // Only the 12 form carries the paper-feed caution; on other models paperFeed is ignored and
    // paperFeedCaution keeps its value.
    if (InRange(context->modelCode, 37, 43)) {
        if (!WriteRollerCautions12(ha, id, clean, replace, paperFeed))
            return 0;
        paperFeedCaution = paperFeed;
    } else if (!WriteRollerCautions8(ha, id, clean, replace)) {
        return 0;
    }
    // The cached cautions change only after the scanner accepted them, so GetCautionFlags compares
    // against what the scanner holds.
    cleanCaution = clean;
    replaceCaution = replace;
    return 1;
}

uint32_t CRollerCounters::GetCautionFlags() const {
    uint32_t flags = 0;
    // A counter at or past its caution sets the bit: afterCleanRoller 50000 with cleanCaution
    // 50000 sets bit 0, and a caution of 0 always sets it.
    if (afterCleanRoller >= cleanCaution)
        flags |= 1;
    if (afterReplaceRoller >= replaceCaution)
        flags |= 2;
    // Bit 2 is tested only where the paper-feed roller applies, so other models never report it.
    if (HasFeedRollerCaution(*context) && paperFeedRoller >= paperFeedCaution)
        flags |= 4;
    return flags;
}

int CRollerCounters::SetCounters(uint32_t system, uint32_t flatbed, uint32_t clean,
                                 uint32_t replace, uint32_t paperFeed) {
    // Nothing is sent when the user cancels; a successful write does not update this record's
    // fields, so a Read is needed to show the new counts.
    if (!Confirm(kStrSetCounters))
        return 0;
    const uint8_t code = context->modelCode;
    // Only models that count flatbed scans or have a paper-feed roller take those values.
    if (!(code == 12 || code == 13 || code == 25 || code == 28))
        flatbed = 0;
    if (!HasFeedRollerCaution(*context))
        paperFeed = 0;
    return WriteCounters(context->hostAdapterId, context->targetId, system, flatbed, clean, replace,
                         paperFeed);
}

// The mask picks the counter the scanner resets (0x80 clean, 0x40 replace, 0x20 paper feed, as the
// three callers pass); the local count is zeroed only after the reset succeeds.
int CRollerCounters::ResetRoller(uint8_t mask, uint32_t questionId, uint32_t* count) {
    if (!Confirm(questionId))
        return 0;
    if (!ResetRollerCounters(context->hostAdapterId, context->targetId, mask))
        return 0;
    *count = 0;
    return 1;
}

int CRollerCounters::ResetCleanRoller() {
    return ResetRoller(0x80, kStrResetCleanRoller, &afterCleanRoller);
}

int CRollerCounters::ResetReplaceRoller() {
    // On paper-feed-roller models the same 0x40 reset is asked with the double-feed roller's
    // question text.
    const bool doubleFeedRoller = InSet(kPaperFeedRollerModels, context->modelCode);
    return ResetRoller(0x40, doubleFeedRoller ? kStrResetDoubleFeedRoller : kStrResetReplaceRoller,
                       &afterReplaceRoller);
}

int CRollerCounters::ResetFeedRoller() {
    return ResetRoller(0x20, kStrResetPaperFeedRoller, &paperFeedRoller);
}

std::string CRollerCounters::GetSystemCountText() const {
    return CountText(context, systemCounter);
}
std::string CRollerCounters::GetFlatbedCountText() const {
    return CountText(context, flatbedCounter);
}
std::string CRollerCounters::GetCleanCautionText() const {
    return CountText(context, cleanCaution);
}
std::string CRollerCounters::GetReplaceCautionText() const {
    return CountText(context, replaceCaution);
}
std::string CRollerCounters::GetFeedRollerCautionText() const {
    return CountText(context, paperFeedCaution);
}
std::string CRollerCounters::GetCleanRollerText() const {
    return CountWithCautionText(context, afterCleanRoller, cleanCaution);
}
std::string CRollerCounters::GetReplaceRollerText() const {
    return CountWithCautionText(context, afterReplaceRoller, replaceCaution);
}
std::string CRollerCounters::GetFeedRollerText() const {
    return CountWithCautionText(context, paperFeedRoller, paperFeedCaution);
}

namespace {
// A scanner with either capability uses the four-value timer commands; others use the two-value
// ones, which carry the sleep timer only.
bool HasSecondTimer(const CScannerContext& ctx) {
    return ctx.powerOffTimerCapability || ctx.standbyTimerCapability;
}

std::string MinutesText(const CScannerContext* ctx, int on, unsigned minutes) {
    if (!ctx->connected)
        return {};
    if (!on)
        return ui::LoadString(kStrDisable);
    return FormatMessageText(ui::LoadString(kStrMinutes), {minutes});
}
}  // namespace

// On scanners read with the two-value commands, the power-off pair keeps these factory values
// after Read.
CSleepTimerSettings StartingTimers(CScannerContext* context) {
    CSleepTimerSettings timers;
    timers.context = context;
    timers.sleepOn = 1;
    timers.sleepMinutes = factory_defaults::kSleepMinutes;
    timers.powerOffOn = 1;
    timers.powerOffMinutes = factory_defaults::kPowerOffMinutes;
    return timers;
}

int CSleepTimerSettings::Read() {
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    if (!HasSecondTimer(*context))
        return ReadSleepTimers2(ha, id, &sleepOn, &sleepMinutes);
    const int read =
        ReadSleepTimers4(ha, id, &sleepOn, &sleepMinutes, &powerOffOn, &powerOffMinutes);
    // A failed read, or a power-off timer that is off, leaves 0 in the context for the main
    // window.
    context->powerOffMinutes = read && powerOffOn ? powerOffMinutes : 0;
    return read;
}

int CSleepTimerSettings::Write() {
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    if (!HasSecondTimer(*context))
        return WriteSleepTimers2(ha, id, sleepOn, sleepMinutes);
    const int written =
        WriteSleepTimers4(ha, id, sleepOn, sleepMinutes, powerOffOn, powerOffMinutes);
    if (written)
        context->powerOffMinutes = powerOffOn ? powerOffMinutes : 0;
    return written;
}

std::string CSleepTimerSettings::GetSleepText() const {
    return MinutesText(context, sleepOn, sleepMinutes);
}
std::string CSleepTimerSettings::GetPowerOffText() const {
    return MinutesText(context, powerOffOn, powerOffMinutes);
}
std::string CSleepTimerSettings::GetSleepMinutesText() const {
    // Unlike GetSleepText, these use fixed English text and ignore the connection state.
    return sleepOn ? os::Format("%d min", sleepMinutes) : "Disable";
}
std::string CSleepTimerSettings::GetPowerOffMinutesText() const {
    return powerOffOn ? os::Format("%d min", powerOffMinutes) : "Disable";
}

namespace {
enum class DoubleFeedForm { Block2, Block4, Block6 };

// Block6 is tested before Block4, so a code in both sets uses the six form; a code in neither uses
// the two form.
DoubleFeedForm DoubleFeedFormOf(uint8_t code) {
    if (InSet(kDoubleFeed6, code))
        return DoubleFeedForm::Block6;
    if (InSet(kDoubleFeed4, code))
        return DoubleFeedForm::Block4;
    return DoubleFeedForm::Block2;
}
}  // namespace

// Only the centre send level and the frequency code are reset; the left and right send levels and
// the response levels keep what they held.
void CDoubleFeedSettings::Init(CScannerContext* ctx) {
    context = ctx;
    centreSendLevel = 0;
    frequencyCode = 0;
}

int CDoubleFeedSettings::Read() {
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    switch (DoubleFeedFormOf(context->modelCode)) {
        case DoubleFeedForm::Block6:
            return ReadDoubleFeedSettings6(ha, id, this,
                                           static_cast<uint8_t>(context->doubleFeedFrequency));
        case DoubleFeedForm::Block4:
            return ReadDoubleFeedSettings4(ha, id, this);
        default:
            return ReadDoubleFeedSettings2(ha, id, this);
    }
}

int CDoubleFeedSettings::Write() {
    // The scanner is woken before writing; Read does not wake it.
    context->WakeUp();
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    switch (DoubleFeedFormOf(context->modelCode)) {
        case DoubleFeedForm::Block6:
            return WriteDoubleFeedSettings6(ha, id, this,
                                            static_cast<uint8_t>(context->doubleFeedFrequency));
        case DoubleFeedForm::Block4:
            return WriteDoubleFeedSettings4(ha, id, this);
        default:
            return WriteDoubleFeedSettings2(ha, id, this);
    }
}

int CDoubleFeedSettings::StartTest(int start) {
    return SetTestMode(context->hostAdapterId, context->targetId, kTestDoubleFeed, start, 0, 0, 0);
}

int CDoubleFeedSettings::StartAutoAdjust() {
    return StartDoubleFeedAutoAdjust(context->hostAdapterId, context->targetId);
}

int CDoubleFeedSettings::ReadSensorLevels() {
    const uint8_t code = context->modelCode;
    const uint8_t ha = context->hostAdapterId, id = context->targetId;
    // Family B and codes 39 to 43 report left, centre and right; the others report the centre
    // only, and the side levels read as 0.
    if (IsFamilyB(code) || InRange(code, 39, 43)) {
        uint16_t left = 0, centre = 0, right = 0;
        // The fields change only on success; a failed read leaves all three as they were.
        if (!ReadDoubleFeedSensorLevels6(ha, id, &left, &centre, &right))
            return 0;
        leftResponseLevel = left;
        centreResponseLevel = centre;
        rightResponseLevel = right;
        return 1;
    }
    uint16_t centre = 0;
    if (!ReadDoubleFeedSensorLevels2(ha, id, &centre))
        return 0;
    centreResponseLevel = centre;
    leftResponseLevel = 0;
    rightResponseLevel = 0;
    return 1;
}

void CDoubleFeedSettings::Set(uint8_t left, uint8_t centre, uint8_t right, uint8_t frequency) {
    leftSendLevel = left;
    centreSendLevel = centre;
    rightSendLevel = right;
    frequencyCode = frequency;
}

// Any null pointer is skipped; the send levels are truncated to their low byte.
void CDoubleFeedSettings::Get(uint8_t* left, uint8_t* centre, uint8_t* right,
                              uint8_t* frequency) const {
    if (left)
        *left = static_cast<uint8_t>(leftSendLevel);
    if (centre)
        *centre = static_cast<uint8_t>(centreSendLevel);
    if (right)
        *right = static_cast<uint8_t>(rightSendLevel);
    if (frequency)
        *frequency = frequencyCode;
}
