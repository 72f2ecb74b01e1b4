// The user shading and shading data dialogs with real Qt widgets on the offscreen platform,
// opened on an emulated scanner as the main window opens them: a screenshot of each, and
// each control where its resource puts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstring>

#include "app/shading_data_dlg.h"
#include "app/user_shading_dlg.h"
#include "common/model_names.h"
#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/ui/qt/qt_backend.h"
#include "scanner/scanner_context.h"
#include "unittests/diagnostics/qt_layout.h"
#include "unittests/os/temp_folder.h"
#include "unittests/support/emulated_device.h"
#include "unittests/support/qt_application.h"

namespace {

// The screenshot and its checks, and every control with an id where its resource puts it.
void CheckDialog(ui::qt::QtBackend& backend, ui::Dialog& dlg, const std::string& name) {
    hwtest::CheckScreenshot(backend, dlg, name);
    for (const ui::Control& c : dlg.Controls()) {
        if (c.id == ui::kNoControlId) {
            continue;
        }
        QWidget* widget = backend.ControlWidget(dlg, c.id);
        ASSERT_NE(widget, nullptr) << c.id;
        EXPECT_EQ(widget->geometry(),
                  QRect(c.rect.left, c.rect.top, c.rect.Width(), c.rect.Height()))
            << name << " control " << c.id;
    }
}

TEST(QtShadingDialogs, UserShadingAndShadingDataAtTheirResourceRects) {
    TempFolder state;
    ScopedEnv stateEnv{"XDG_STATE_HOME", state.path()};
    os::ScopedVirtualClock clock;
    emu::ModelProfile profile;
    ASSERT_TRUE(emu::FindModel(model_names::kVendorDapne, model_names::kLumifold2992, &profile));
    emu::EmulatedScanners scanners =
        testsupport::OpenEmulated({emu::EmulateEntry{emu::EmulatedInterface::Aspi, profile}});
    const testsupport::Selection selection = testsupport::SelectFirstDevice();
    ASSERT_EQ(selection.count, 1);
    CScannerContext context;
    context.modelCode = profile.modelCode;
    context.numberOfSides = 2;
    context.hostAdapterId = selection.record.haId;
    context.targetId = selection.record.targetId;
    std::strncpy(context.productId, model_names::kLumifold2992, sizeof context.productId - 1);
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    {
        CUDlgUserShading dlg;
        dlg.m_pContext = &context;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), "Vertical Line Reduction");
        CheckDialog(backend, dlg, "ombrelay_user_shading");
        dlg.DestroyWindow();
    }
    {
        CUDlgShadingData dlg;
        dlg.m_pContext = &context;
        ASSERT_TRUE(dlg.Create());
        QWidget* window = backend.WindowOf(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString(), "Shading Data");
        CheckDialog(backend, dlg, "ombrelay_shading_data");
        dlg.DestroyWindow();
    }
    ui::SetBackend(nullptr);
    testsupport::CloseEmulated();
}

}  // namespace
