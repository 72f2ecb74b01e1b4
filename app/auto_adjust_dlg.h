// The adjustment runner (dialog 133): the one window through which the scanner's automatic
// adjustments run. The caller gives it an AdjustMode and the context, runs it modally and
// reads the result code (shading) or the two scales (the checks) afterwards. The job starts
// on the first tick of a 500 ms timer and runs on the user-interface thread, pumping
// messages while it waits.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/shading_data.h"
#include "imaging/shading_data_r7542c.h"
#include "imaging/shading_data_r7572c.h"
#include "platform/ui/dialog.h"

class CScannerContext;
class CShadingDustDetector;

// The job of the runner; 18 and above open it idle.
using AdjustMode = uint8_t;

namespace adjustmode {
inline constexpr AdjustMode kAllPosition = 0;
inline constexpr AdjustMode kSimpleShading = 6;
inline constexpr AdjustMode kShading = 7;
inline constexpr AdjustMode kSensorAdjust = 11;
inline constexpr AdjustMode kLineReduction = 14;
inline constexpr AdjustMode kFrontCheck = 16;
inline constexpr AdjustMode kBackCheck = 17;
inline constexpr AdjustMode kEnd = 18;
}  // namespace adjustmode

// Result codes of the shading modes and the line reduction.
namespace adjustresult {
inline constexpr int kShadingFinished = 0;
inline constexpr int kNotStarted = 1;
inline constexpr int kUnfinished = 2;
inline constexpr int kLineReductionFinished = 3;
inline constexpr int kLineReductionFailed = 5;
}  // namespace adjustresult

// The "Failed to adjust!" box (stop icon) that the shading commands and dialogs show when the
// shading source cannot be read or set.
void ShowFailedToAdjust();

class CUDlgAutoAdjust : public ui::Dialog {
public:
    static constexpr unsigned IDD = 133;
    static constexpr unsigned kStatusText = 1004;
    static constexpr unsigned kStartTimer = 1;

    explicit CUDlgAutoAdjust(ui::Dialog* parent = nullptr);
    ~CUDlgAutoAdjust() override;

    void SetAdjustMode(AdjustMode mode, CScannerContext* context, int skipCleaningPrompt);
    // The mode's title: its string, or the built-in texts of the checks; empty for none.
    static std::string ModeTitle(AdjustMode mode);

    void OnTimerTick(unsigned id);
    void OnDestroyWindow();

    // Steps of the run.
    int RunMode();
    int RunPositionAdjustment();
    int RunFrontCheck();
    int RunBackCheck();
    int ConfirmCleaning();
    int ConfirmLineReductionCleaning();
    int ConfirmWhitePaper();
    int StartShadingPass(int kind, int paperConfirmed);
    int CheckReferencePlates(int kind, int paperConfirmed);
    int PollShading();
    int StartSensorAdjustment();
    int PollSensorAdjustment();
    // The vertical line reduction of each shading family (imaging/line_reduction.h).
    int RunLineReduction();
    int RunLineReductionR7542C();
    int RunLineReductionR7572C();

    // Members, in the system's order.
    CScannerContext* m_pContext = nullptr;
    unsigned m_TimerId = 0;
    int m_SeenIdle = 0;
    AdjustMode m_Mode = 0;
    int m_ShadingKind = 0;
    int m_ShadingOption = 0;
    int m_SkipCleaningPrompt = 0;
    CShadingData m_ShadingData;
    CShadingDataR7542C m_ShadingDataR7542C;
    CShadingDataR7572C m_ShadingDataR7572C;
    int m_Resolution300 = 0;
    int m_Resolution600 = 0;
    int m_Resolution600Gray = 0;
    int m_PassCounter = 0;
    int m_ResultCode = 0;
    CShadingDustDetector* m_pDetector = nullptr;
    double m_HorizontalScale = 0.0;
    double m_VerticalScale = 0.0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    int RunCheck(int back);
    // The common start of the reductions of 40 to 43 and the job under the wait cursor.
    template <class Shading, class Reduce>
    int RunPassReduction(Shading& shading, const Reduce& reduce);
    // The wait of the shading passes and of the sensor adjustment; the text id they end on.
    unsigned WaitForShading();
    unsigned WaitForSensorAdjustment();
    // Sleeps in slices on the clock, pumping messages, and repaints the dialog and its parent.
    void Wait(uint32_t milliseconds);
    bool running_ = false;
};
