// Full shading through the adjustment runner (dialog 133) in closed loop: a streak planted
// in the emulated sensor's response shows through the shading until a finished pass has
// measured it into the half in use; a pass that does not finish leaves the flash alone.
#include "app/auto_adjust_dlg.h"
#include "unittests/adjust/streak_fixture.h"

namespace adjusttest {
namespace {

using ui::headless::DialogDriver;

const char* const kPaperPrompt = "Please set the Shading Adjustment test paper to the feed tray.";

class ShadingPassTest : public StreakTest {
protected:
    // Mode 7 with the resolutions of `passes` chosen, to its end; the status text.
    std::string RunShading(const std::vector<Pass>& passes) {
        CUDlgAutoAdjust dlg;
        for (const Pass& p : passes) {
            (p.gray         ? dlg.m_Resolution600Gray
             : p.dpi == 300 ? dlg.m_Resolution300
                            : dlg.m_Resolution600) = 1;
        }
        dlg.SetAdjustMode(adjustmode::kShading, &context, 0);
        std::string status;
        driver_->ExpectDialog(CUDlgAutoAdjust::IDD, [&](DialogDriver& d) {
            d.AdvanceTime(500);
            status = d.Text(CUDlgAutoAdjust::kStatusText);
            d.Click(ui::IDOK);
        });
        dlg.DoModal();
        EXPECT_EQ(IsScannerHeld(), 0);
        return status;
    }
    void SelectUserHalf() {
        ASSERT_EQ(WriteShadingSource(context.hostAdapterId, context.targetId, 1), 1);
    }
    // The two halves of the shading area.
    static Bytes Half(const Bytes& area, int half) {
        const size_t size = area.size() / 2;
        return Bytes(area.begin() + static_cast<ptrdiff_t>(half * size),
                     area.begin() + static_cast<ptrdiff_t>((half + 1) * size));
    }
};

struct Case {
    uint8_t model;
    std::vector<Pass> passes;
    bool userHalf;  // the shading source selects the user half (a copy of the factory's)
};

const Case kCases[] = {
    {38, {{600, false}}, false},
    {40, {{300, false}, {600, false}}, false},
    {41, {{600, false}}, true},
    {42, {{300, false}, {600, false}, {600, true}}, false},
    {43, {{300, false}, {600, true}}, true},
};

TEST_F(ShadingPassTest, AFinishedShadingFlattensThePlantedStreakInTheHalfInUse) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(int{c.model});
        UseModel(c.model);
        if (c.userHalf) {
            // The user half starts as the factory's, so the streak shows through it alike.
            Scanner().Inspect([](emu::ScannerState& s) {
                const emu::FlashLayout layout = emu::FlashLayoutOf(s.profile.modelCode);
                const auto area =
                    s.flash.Contents().subspan(layout.shadingAddress, layout.shadingSize);
                const Bytes factory(area.begin(), area.begin() + area.size() / 2);
                return s.flash.Program(layout.shadingAddress + area.size() / 2, factory);
            });
            SelectUserHalf();
        }
        Plant(-5);
        EXPECT_NEAR(WorstDeviation(c.model, c.passes), 0.05, 0.01);
        const Bytes before = Area();

        LoadSheets(3);
        driver_->ExpectBox(kCleanText, kQuestion, ui::IDOK);
        EXPECT_EQ(RunShading(c.passes), "Finished Adjusting.");
        ASSERT_TRUE(driver_->AllMet());
        for (const Pass& p : c.passes) {
            EXPECT_LT(Deviation(c.model, p), 0.01) << p.dpi << (p.gray ? " gray" : "");
        }
        const Bytes after = Area();
        const int used = c.userHalf ? 1 : 0;
        EXPECT_TRUE(Half(after, 1 - used) == Half(before, 1 - used)) << "the other half";
        EXPECT_EQ(Source(), used);
    }
}

TEST_F(ShadingPassTest, AShadingThatDoesNotFinishRebuildsNothing) {
    struct FailCase {
        const char* name;
        uint32_t sheets;
        bool failingPoll;                                // a status read of the shading poll fails
        std::vector<std::pair<const char*, int>> boxes;  // after the cleaning prompt
    };
    const FailCase cases[] = {
        {"no paper, prompt cancelled", 0, false, {{kPaperPrompt, ui::IDCANCEL}}},
        {"no paper, set again, still none",
         0,
         false,
         {{kPaperPrompt, ui::IDOK}, {kPaperPrompt, ui::IDCANCEL}}},
        {"the poll's read fails", 3, true, {{kScannerError, ui::IDOK}}},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseModel(40);
        Plant(-5);
        LoadSheets(c.sheets);
        if (c.failingPoll) {
            // The pre-check's read passes; the second read fails.
            Scanner().AddFault(emu::Fault{0xE0, 1, 1, kHardwareError, 0x01});
        }
        const Bytes before = Area();
        driver_->ExpectBox(kCleanText, kQuestion, ui::IDOK);
        for (const auto& [text, answer] : c.boxes) {
            driver_->ExpectBox(text, answer);
        }
        EXPECT_EQ(RunShading({{600, false}}), "Failed to adjust!");
        ASSERT_TRUE(driver_->AllMet());
        Scanner().ClearFaults();
        EXPECT_TRUE(Area() == before);
    }
}

}  // namespace
}  // namespace adjusttest
