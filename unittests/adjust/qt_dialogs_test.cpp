// The adjustment dialogs with real Qt widgets on the offscreen platform: a screenshot of
// each, and each control where its resource puts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "app/auto_adjust_dlg.h"
#include "app/indv_adjust_dlg.h"
#include "app/man_set_adjust_dlg.h"
#include "app/shading_resol_dlg.h"
#include "platform/os/clock.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/scanner_context.h"
#include "unittests/support/qt_application.h"

namespace {

// Screenshots go to the folder named by OMBRELAY_TEST_OUTPUT, or to the working directory when
// that is unset or empty. The folder is created first so each save() below has somewhere to write.
std::string OutputFolder() {
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    const std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    return folder;
}

// For each id, the backend must have made a widget whose geometry equals the dialog's rect for
// that control, converted from left/top/right/bottom to x/y/width/height. A failed ASSERT returns
// only from this helper, so the test goes on.
void ExpectAtResourceRects(ui::qt::QtBackend& backend, ui::Dialog& dlg,
                           std::initializer_list<unsigned> controls) {
    for (unsigned control : controls) {
        const ui::Rect r = dlg.GetDlgItem(control)->rect;
        QWidget* widget = backend.ControlWidget(dlg, control);
        ASSERT_NE(widget, nullptr) << control;
        EXPECT_EQ(widget->geometry(), QRect(r.left, r.top, r.Width(), r.Height())) << control;
    }
}

// One Qt backend serves all four dialogs and is removed at the end so later tests do not inherit
// it. The clock is virtual for the whole test.
TEST(QtAdjustDialogs, RunnerAndPositionDialogsAtTheirResourceRects) {
    os::ScopedVirtualClock clock;
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    CScannerContext context;
    context.modelCode = 41;
    {
        CUDlgAutoAdjust dlg;
        // kAllPosition gives the runner the title "All Position"; model 41 is set in the context
        // before the runner is given it.
        dlg.SetAdjustMode(adjustmode::kAllPosition, &context, 0);
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), "All Position");
        EXPECT_TRUE(window->grab().save(
            QString::fromStdString(OutputFolder() + "/ombrelay_auto_adjust.png")));
        ExpectAtResourceRects(backend, dlg, {1004u, 1u});
        // The start timer is killed before the window is destroyed, so the grab and the geometry
        // check see the runner before any run starts.
        dlg.KillTimer(CUDlgAutoAdjust::kStartTimer);
        dlg.DestroyWindow();
    }
    {
        context.modelCode = 22;
        CUDlgIndvAdjust dlg;
        dlg.m_pContext = &context;
        dlg.m_FrontHorizontalPosition = 1.3;
        dlg.m_Length = -0.5;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->grab().save(
            QString::fromStdString(OutputFolder() + "/ombrelay_individual_position.png")));
        // The list covers every control of dialog 132 as model 22 lays it out, including the rows
        // that other models hide or disable.
        ExpectAtResourceRects(backend, dlg,
                              {1063u, 1064u, 1086u, 1065u, 1066u, 1018u, 1077u, 1078u, 1089u, 1067u,
                               1068u, 1020u, 1069u, 1070u, 1021u, 1081u, 1082u, 1025u, 1071u, 1072u,
                               1019u, 1083u, 1096u, 1026u, 1079u, 1080u, 1024u, 1073u, 1074u, 1022u,
                               1075u, 1076u, 1023u, 1084u, 1090u, 1u,    2u});
        dlg.DestroyWindow();
    }
    {
        CUDlgManSetAdjust dlg;
        dlg.m_FrontVerticalPosition = -2.4;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->grab().save(
            QString::fromStdString(OutputFolder() + "/ombrelay_adjust_scan_position.png")));
        ExpectAtResourceRects(
            backend, dlg,
            {1063u, 1064u, 1065u, 1066u, 1067u, 1068u, 1069u, 1070u, 1071u, 1072u, 1u, 2u});
        dlg.DestroyWindow();
    }
    {
        // Model 42 is used because there the third resolution box, 1340, is shown; on model 20 it
        // is hidden.
        context.modelCode = 42;
        CUDlgShadingResol dlg;
        dlg.m_pContext = &context;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->grab().save(
            QString::fromStdString(OutputFolder() + "/ombrelay_shading_resolution.png")));
        ExpectAtResourceRects(backend, dlg, {1338u, 1339u, 1340u, 1u, 2u});
        dlg.DestroyWindow();
    }
    // The backend is cleared because it is a local that is destroyed when the test returns.
    ui::SetBackend(nullptr);
}

}  // namespace
