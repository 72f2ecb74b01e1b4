// The flatbed unit's dialogs with real Qt widgets on the offscreen platform, on a main
// scanner with the unit beside it: a screenshot of each in the state a user sees most,
// its controls at their resource rectangles, inside the window and apart.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/qt/qt_backend.h"
#include "diagnostics/fb_button_test_dlg.h"
#include "diagnostics/fb_carriage_test_dlg.h"
#include "diagnostics/fb_flatbed_test_dlg.h"
#include "diagnostics/fb_start_stop_dlg.h"
#include "unittests/diagnostics/flatbed_fixture.h"
#include "unittests/diagnostics/qt_layout.h"
#include "unittests/support/qt_application.h"

namespace hwtest {
namespace {

class QtFlatbedDialogs : public FlatbedFixture {
protected:
    void SetUp() override {
        FlatbedFixture::SetUp();
        ui::SetBackend(&backend_);
        Emulate(true);
    }
    void TearDown() override {
        ui::SetBackend(nullptr);
        FlatbedFixture::TearDown();
    }

    ui::qt::QtBackend backend_;
};

TEST_F(QtFlatbedDialogs, Menu) {
    CUDlgFbFlatbedTest dlg;
    dlg.m_pContext = &context_;
    ASSERT_TRUE(dlg.Create());
    CheckScreenshot(backend_, dlg, "test_fb_menu");
    dlg.DestroyWindow();
}

TEST_F(QtFlatbedDialogs, SleepAtRestAndLedRunning) {
    CUDlgFbTestStartStop sleep(CUDlgFbTestStartStop::kKindSleep);
    sleep.m_pContext = &context_;
    ASSERT_TRUE(sleep.Create());
    EXPECT_EQ(backend_.WindowOf(sleep)->windowTitle(), "Sleep");
    CheckScreenshot(backend_, sleep, "test_fb_sleep");
    sleep.DestroyWindow();

    CUDlgFbTestStartStop led(CUDlgFbTestStartStop::kKindLed);
    led.m_pContext = &context_;
    ASSERT_TRUE(led.Create());
    led.OnBnClickedStart();
    ASSERT_EQ(led.m_Running, 1);
    EXPECT_EQ(backend_.WindowOf(led)->windowTitle(), "LED");
    CheckScreenshot(backend_, led, "test_fb_led");
    led.OnBnClickedStop();
    led.DestroyWindow();
}

TEST_F(QtFlatbedDialogs, ButtonSeen) {
    CUDlgFbButtonTest dlg;
    dlg.m_pContext = &context_;
    ASSERT_TRUE(dlg.Create());
    Unit().Inspect([](emu::ScannerState& s) {
        s.blocks.PressUnitButton();
        return 0;
    });
    dlg.OnTimerTick(CUDlgFbButtonTest::kTimerId);
    ASSERT_EQ(dlg.GetDlgItemText(CUDlgFbButtonTest::IDC_RESULT), "Button ON was detected.");
    CheckScreenshot(backend_, dlg, "test_fb_button");
    dlg.DestroyWindow();
}

TEST_F(QtFlatbedDialogs, CarriageAfterASavedScan) {
    CUDlgFbCarriageTest dlg;
    dlg.m_pContext = &context_;
    // The quickest scan: black and white at 150 dpi on the smallest paper.
    dlg.m_ImageType = 0;
    dlg.m_Resolution = 2;
    dlg.m_PaperSize = 9;
    dlg.m_SaveImage = 1;
    ASSERT_TRUE(dlg.Create());
    dlg.OnBnClickedSaveImageFile();
    dlg.OnBnClickedStart();
    dlg.OnTimerTick(CUDlgFbCarriageTest::kScanTimer);
    dlg.OnBnClickedStop();
    ASSERT_EQ(dlg.GetDlgItemText(CUDlgFbCarriageTest::IDC_COUNT), "1");
    ASSERT_FALSE(dlg.GetDlgItemText(CUDlgFbCarriageTest::IDC_FILE_NAME).empty());
    CheckScreenshot(backend_, dlg, "test_fb_carriage");
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace hwtest
