// The scan position dialogs (132 and 150) on the headless backend: the rows per model, the
// spin rule and its clamps, the range checks, the automatic button of one row, and the
// main window's commands that hand the values over and write them back.
#include "app/indv_adjust_dlg.h"
#include "app/man_set_adjust_dlg.h"
#include "app/shading_resol_dlg.h"
#include "platform/os/clock.h"
#include "platform/ui/headless/test_driver.h"
#include "unittests/adjust/adjust_fixture.h"

namespace adjusttest {
namespace {

using ui::headless::DialogDriver;

using PositionDialogTest = DialogTest;

// One row of the model table: the model code and side count written into the context, then whether
// each group of controls on dialog 132 should be shown or enabled for that model.
struct RowsCase {
    const char* name;
    uint8_t model;
    uint8_t sides;
    bool widthsShown, frontWidthEnabled, backWidthEnabled, paperEndShown, backEnabled,
        flatbedEnabled;
};

// Each RowsCase runs the same layout check of dialog 132; the name field becomes the suffix of the
// test's name.
class RowsTest : public PositionDialogTest, public ::testing::WithParamInterface<RowsCase> {};

// The dialog is only opened and cancelled, so this checks nothing but the layout chosen from
// modelCode and numberOfSides.
TEST_P(RowsTest, RowsFollowTheModel) {
    const RowsCase& c = GetParam();
    context.modelCode = c.model;
    context.numberOfSides = c.sides;
    CUDlgIndvAdjust dlg;
    dlg.m_pContext = &context;
    // The three width controls share one shown flag, but the front and back widths have separate
    // enabled flags; 1025 follows the back width.
    driver_->ExpectDialog(132, [&](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Individual Position");
        EXPECT_EQ(d.Visible(1077), c.widthsShown);
        EXPECT_EQ(d.Visible(1242), c.widthsShown);
        EXPECT_EQ(d.Visible(1081), c.widthsShown);
        EXPECT_EQ(d.Enabled(1077), c.frontWidthEnabled);
        EXPECT_EQ(d.Enabled(1081), c.backWidthEnabled);
        EXPECT_EQ(d.Enabled(1025), c.backWidthEnabled);
        EXPECT_EQ(d.Visible(1083), c.paperEndShown);
        EXPECT_EQ(d.Enabled(1083), c.paperEndShown);
        // In the table these five follow backEnabled, which is false only for the one-sided model
        // 38.
        for (unsigned id : {1067u, 1069u, 1020u, 1021u, 1084u})
            EXPECT_EQ(d.Enabled(id), c.backEnabled) << id;
        // The flatbed row stays visible for every model in the table but is enabled only on model
        // 12.
        for (unsigned id : {1079u, 1073u, 1075u, 1022u, 1090u}) {
            EXPECT_TRUE(d.Visible(id)) << id;
            EXPECT_EQ(d.Enabled(id), c.flatbedEnabled) << id;
        }
        d.Click(ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}

// Each case's name becomes the test's suffix, for example
// Models/RowsTest.RowsFollowTheModel/Simplex38, so a failure names the model.
INSTANTIATE_TEST_SUITE_P(
    Models, RowsTest,
    ::testing::Values(RowsCase{"Colour22", 22, 2, true, true, true, true, true, false},
                      RowsCase{"Simplex38", 38, 1, true, true, false, true, false, false},
                      RowsCase{"Code41", 41, 2, false, false, false, true, true, false},
                      RowsCase{"Flatbed12", 12, 2, false, false, false, false, true, true},
                      RowsCase{"Code3", 3, 2, false, false, false, false, true, false}),
    [](const auto& info) { return info.param.name; });

// A spin step is one tenth, clamped to the row's range: 6.9 up gives 7.0, shown as "7", and the
// next step stays at 7. -9.9 down gives -10, which the next step keeps. On 38 the horizontal range
// is -4 to 7.
TEST_F(PositionDialogTest, SpinStepsATenthAndStopsAtTheRowsEnds) {
    context.modelCode = 38;
    CUDlgIndvAdjust dlg;
    dlg.m_pContext = &context;
    dlg.m_FrontHorizontalPosition = 6.9;
    dlg.m_Length = -9.9;
    driver_->ExpectDialog(132, [&](DialogDriver& d) {
        d.SpinUp(1066);
        EXPECT_EQ(d.Text(1065), "7");
        d.SpinUp(1066);  // 7.0 is the end of the horizontal rows on 38
        EXPECT_EQ(d.Text(1065), "7");
        d.SpinDown(1072);
        EXPECT_EQ(d.Text(1071), "-10");
        d.SpinDown(1072);
        EXPECT_EQ(d.Text(1071), "-10");
        d.SetText(1065, "-4.5");
        d.Click(ui::IDOK);  // below -4.0: the range message, the dialog stays
        EXPECT_FALSE(d.dialog().IsEnded());
        // -4 is the row's lower end and is accepted, so the range check includes its ends.
        d.SetText(1065, "-4");
        d.Click(ui::IDOK);
    });
    // The box is queued before DoModal because the dialog runs modally; it is answered when the
    // first OK fails its range check.
    driver_->ExpectBox("Please enter a number between -4 and 7.", ui::IDOK);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    // The members take their values only from the OK that was accepted, and the length keeps its
    // clamped -10.
    EXPECT_DOUBLE_EQ(dlg.m_FrontHorizontalPosition, -4.0);
    EXPECT_DOUBLE_EQ(dlg.m_Length, -10.0);
}

// On model 22 the length accepts -10 to 10. With 12 typed, the automatic button 1021 shows the
// range box instead of starting a run, and Cancel then closes the dialog.
TEST_F(PositionDialogTest, AnOutOfRangeEntryRunsNoAdjustment) {
    UseModel(22);
    CUDlgIndvAdjust dlg;
    dlg.m_pContext = &context;
    driver_->ExpectDialog(132, [&](DialogDriver& d) {
        d.SetText(1071, "12");
        d.Click(1021);
        d.SetText(1071, "1");
        d.Click(ui::IDCANCEL);
    });
    driver_->ExpectBox("Please enter a number between -10 and 10.", ui::IDOK);
    dlg.DoModal();
    // The emulator's journal holds no command with this opcode, so neither click reached the
    // scanner.
    EXPECT_EQ(Scanner().CountOpcode(0x1B), 0u);
}

// A mechanical error of -8 on the back horizontal axis is measured as about -0.8, within 0.11. The
// other error (front vertical 5) must not reach the dialog: its 2.5 comes from the edit.
TEST_F(PositionDialogTest, AdjustAutomaticallyChangesOnlyItsRow) {
    UseModel(22);
    emu::MechanicalError e;
    e.backHorizontal = -8;
    e.frontVertical = 5;
    SetError(e);
    CUDlgIndvAdjust dlg;
    dlg.m_pContext = &context;
    driver_->ExpectDialog(132, [&](DialogDriver& d) {
        d.SetText(1063, "2.5");  // typed, not yet written
        // 1021 opens runner 133 for the back horizontal row alone; the typed 2.5 in 1063 must
        // survive that run.
        d.Click(1021);
        EXPECT_EQ(d.Text(1063), "2.5");
        d.Click(ui::IDOK);
    });
    driver_->ExpectDialog(133, [](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Back Horizontal Position");
        // On the virtual clock, 500 ms lets the runner's timer fire and the run finish before its
        // status is read.
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(1004), "Finished Adjusting.");
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    // Only the row whose button ran takes a measured value; the front horizontal keeps its default
    // 0.
    EXPECT_NEAR(dlg.m_BackHorizontalPosition, -0.8, 0.11);
    EXPECT_DOUBLE_EQ(dlg.m_FrontVerticalPosition, 2.5);
    EXPECT_DOUBLE_EQ(dlg.m_FrontHorizontalPosition, 0.0);
}

// Dialog 150 needs no context. 9.95 spun up is clamped to 10 rather than 10.05, and 0 spun down
// gives -0.1. An entry of 10.5 brings the range box, and 0.3 is accepted.
TEST_F(PositionDialogTest, ManualDialogEditsFiveValuesWithinTen) {
    CUDlgManSetAdjust dlg;
    dlg.m_BackHorizontalPosition = 9.95;
    driver_->ExpectDialog(150, [&](DialogDriver& d) {
        EXPECT_EQ(d.dialog().GetWindowText(), "Adjust Scan Position");
        d.SpinUp(1070);
        EXPECT_EQ(d.Text(1069), "10");
        d.SpinDown(1064);
        // The checks at the end map the edits: 1063 is the front vertical, 1069 the back
        // horizontal and 1071 the length.
        EXPECT_EQ(d.Text(1063), "-0.1");
        d.SetText(1071, "10.5");
        d.Click(ui::IDOK);
        d.SetText(1071, "0.3");
        d.Click(ui::IDOK);
    });
    driver_->ExpectBox("Please enter a number between -10 and 10.", ui::IDOK);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_DOUBLE_EQ(dlg.m_BackHorizontalPosition, 10.0);
    EXPECT_NEAR(dlg.m_FrontVerticalPosition, -0.1, 1e-9);
    EXPECT_NEAR(dlg.m_Length, 0.3, 1e-9);
}

}  // namespace
}  // namespace adjusttest

namespace adjusttest {
namespace {

// Dialog 194 keeps at least one resolution checked. OK is disabled while none is checked and
// enabled again once one is. On model 42, after the clicks here only 1340 stays checked, so the
// three members sum to 1.
TEST_F(PositionDialogTest, ShadingResolutionsKeepOneChosen) {
    context.modelCode = 42;
    CUDlgShadingResol gray;
    gray.m_pContext = &context;
    driver_->ExpectDialog(194, [](DialogDriver& d) {
        EXPECT_EQ(d.Checked(1338), 1);
        EXPECT_EQ(d.Checked(1339), 1);
        EXPECT_EQ(d.Checked(1340), 1);
        d.Click(1338);
        d.Click(1339);
        EXPECT_TRUE(d.Enabled(ui::IDOK));
        d.Click(1340);
        EXPECT_FALSE(d.Enabled(ui::IDOK));
        d.Click(1340);
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(gray.DoModal(), ui::IDOK);
    EXPECT_EQ(gray.m_Resolution300 + gray.m_Resolution600 + gray.m_Resolution600Gray, 1);

    // On model 20 the third box (1340) is hidden and disabled, leaving 1338 (300) and 1339 (600).
    // The clicks end with only 600 checked.
    context.modelCode = 20;
    CUDlgShadingResol colour;
    colour.m_pContext = &context;
    driver_->ExpectDialog(194, [](DialogDriver& d) {
        EXPECT_FALSE(d.Visible(1340));
        EXPECT_FALSE(d.Enabled(1340));
        d.Click(1338);
        EXPECT_TRUE(d.Enabled(ui::IDOK));
        d.Click(1339);
        EXPECT_FALSE(d.Enabled(ui::IDOK));
        d.Click(1339);
        d.Click(ui::IDOK);
    });
    EXPECT_EQ(colour.DoModal(), ui::IDOK);
    EXPECT_EQ(colour.m_Resolution300, 0);
    EXPECT_EQ(colour.m_Resolution600, 1);
    EXPECT_EQ(colour.m_Resolution600Gray, 0);
}

}  // namespace
}  // namespace adjusttest
