// The adjuster in a closed loop with the emulated scanner: the chart lands with the
// scanner's mechanical error less the values it holds, so All Position through the
// adjustment runner (dialog 133) must leave the values equal to the errors, and a scan
// afterwards must see no error left.
#include "app/auto_adjust_dlg.h"
#include "unittests/adjust/adjust_fixture.h"

namespace adjusttest {
namespace {

struct LoopCase {
    const char* name;
    uint8_t model;
    emu::MechanicalError error;
    // A coarser chart than the model's own that still measures to the tenth; 0 keeps the
    // model's own, where a coarser one misses the tenth.
    int resolution = 200;
};

// The errors in tenths; lengths and widths of codes 1 to 10 on their 0.5 grid.
emu::MechanicalError Errors(int fh, int fv, int bh, int bv, int length, int fw = 0, int bw = 0,
                            int end = 0) {
    emu::MechanicalError e;
    e.frontHorizontal = fh;
    e.frontVertical = fv;
    e.backHorizontal = bh;
    e.backVertical = bv;
    e.length = length;
    e.frontWidth = fw;
    e.backWidth = bw;
    e.paperEnd = end;
    return e;
}

emu::MechanicalError FlatbedErrors() {
    emu::MechanicalError e = Errors(9, -6, 4, 7, 5);
    e.flatbedHorizontal = 7;
    e.flatbedVertical = -9;
    e.flatbedLength = 2;
    return e;
}

class ClosedLoopTest : public DialogTest, public ::testing::WithParamInterface<LoopCase> {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        UseModel(GetParam().model);
        if (GetParam().resolution != 0)
            WriteIni("[Debug]\nAdjustResolution=" + std::to_string(GetParam().resolution) + "\n");
        // A strip far from the paper's edge: no white-reference correction on 40 to 43.
        Scanner().Inspect([](emu::ScannerState& state) {
            state.whiteReference = emu::WhiteReferenceStrip{{4, 4}, {8, 8}};
            return 0;
        });
        SetError(GetParam().error);
    }
    // All Position from the runner's first tick to its end; 1 when it finished.
    int RunAll() {
        CUDlgAutoAdjust dlg;
        dlg.SetAdjustMode(adjustmode::kAllPosition, &context, 0);
        std::string status;
        driver_->ExpectDialog(CUDlgAutoAdjust::IDD, [&](ui::headless::DialogDriver& d) {
            d.AdvanceTime(500);
            status = d.Text(CUDlgAutoAdjust::kStatusText);
            d.Click(ui::IDOK);
        });
        dlg.DoModal();
        EXPECT_TRUE(driver_->AllMet());
        return status == "Finished Adjusting." ? 1 : 0;
    }
    // Each value the model's layout holds, in tenths, against the error.
    void ExpectHeldNear(const emu::MechanicalError& e, int tolerance) {
        const CAdjustValues v = Held();
        const std::pair<AdjustSlot, std::pair<double, int>> rows[] = {
            {AdjustSlot::FrontH, {v.frontHorizontalPosition, e.frontHorizontal}},
            {AdjustSlot::FrontV, {v.frontVerticalPosition, e.frontVertical}},
            {AdjustSlot::BackH, {v.backHorizontalPosition, e.backHorizontal}},
            {AdjustSlot::BackV, {v.backVerticalPosition, e.backVertical}},
            {AdjustSlot::Length, {v.length, e.length}},
            {AdjustSlot::FrontWidth, {v.frontPaperWidth, e.frontWidth}},
            {AdjustSlot::BackWidth, {v.backPaperWidth, e.backWidth}},
            {AdjustSlot::PaperEnd, {v.paperEndPosition, e.paperEnd}},
            {AdjustSlot::FlatbedH, {v.flatbedHorizontalPosition, e.flatbedHorizontal}},
            {AdjustSlot::FlatbedV, {v.flatbedVerticalPosition, e.flatbedVertical}},
            {AdjustSlot::FlatbedLength, {v.flatbedLength, e.flatbedLength}},
        };
        for (const auto& [slot, pair] : rows) {
            bool held = false;
            for (const AdjustPlace& p : AdjustLayoutFor(context.modelCode).Places()) {
                held = held || p.slot == slot;
            }
            if (held) {
                EXPECT_NEAR(Tenths(pair.first), pair.second, tolerance)
                    << "slot " << static_cast<int>(slot);
            }
        }
    }
};

TEST_P(ClosedLoopTest, AllPositionCancelsTheErrorAndASecondRunKeepsIt) {
    const emu::MechanicalError& e = GetParam().error;
    ASSERT_EQ(RunAll(), 1);
    EXPECT_TRUE(Shown().empty());
    ExpectHeldNear(e, 1);
    const Bytes first = HeldBlock();

    // With the values held, the chart lands where it should: nothing left to measure.
    CAutoAdjuster check(&context, &reader);
    PrepareReader(check);
    ASSERT_EQ(context.modelCode < 12 ? reader.ScanForPositionAdjust(1) : reader.ScanBilevel(1, 0),
              1);
    double h = 9, v = 9, len = 9;
    int measured = 0;
    ASSERT_EQ(context.modelCode == 42 || context.modelCode == 43
                  ? check.MeasureVerticalPositionTop(&v, 0, &measured)
                  : check.MeasureVerticalPosition(&v, 0, &measured),
              1);
    EXPECT_NEAR(v, 0, 0.11);
    ASSERT_EQ(InSet(kCentredPaper, context.modelCode)
                  ? check.MeasureHorizontalPosition(&h, &measured)
                  : check.MeasureHorizontalPositionByChart(&h, &measured),
              1);
    EXPECT_NEAR(h, 0, 0.11);
    ASSERT_EQ(check.MeasureLength(&len, &measured), 1);
    EXPECT_NEAR(len, 0, 0.11);

    // A second run measures the same errors again and keeps the values.
    ASSERT_EQ(RunAll(), 1);
    ExpectHeldNear(e, 1);
    const Bytes second = HeldBlock();
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(static_cast<int8_t>(first[i]), static_cast<int8_t>(second[i]), 1) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, ClosedLoopTest,
    ::testing::Values(LoopCase{"LinePair", 1, Errors(13, -8, -5, 6, 10)},
                      LoopCase{"AlternatingBlocks", 3, Errors(-11, 7, 9, -4, -5), 0},
                      LoopCase{"Colour22", 22, Errors(8, 5, -6, -9, 7, -15, -8, 12)},
                      LoopCase{"Code38", 38, Errors(-7, 11, 5, -3, -6, -12, -21, -9)},
                      LoopCase{"Code40", 40, Errors(6, -5, -8, 9, 4, 0, 0, 14)},
                      LoopCase{"Code42", 42, Errors(-9, 8, 7, -6, 3, 0, 0, -11)},
                      LoopCase{"Flatbed12", 12, FlatbedErrors()}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace adjusttest
