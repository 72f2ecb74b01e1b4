// The shipment and counter setting dialogs with real Qt widgets on the offscreen platform:
// a screenshot each, and every control at the rectangle its resource gives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/counter_setting_dlg.h"
#include "app/shipment_dlg.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/resource_script.h"
#include "platform/ui/resources.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/support/qt_application.h"

namespace apptest {
namespace {

// Saves the window and compares each control that has an id with its resource rectangle.
void CheckAgainstResource(ui::qt::QtBackend& backend, ui::Dialog& dlg, const std::string& png) {
    QWidget* window = backend.WindowOf(dlg);
    ASSERT_NE(window, nullptr);
    // The output folder is taken from OMBRELAY_TEST_OUTPUT only when it is set and not empty;
    // otherwise the screenshot goes to the working directory.
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    const std::string folder = out && *out ? out : ".";
    // The folder is created before saving so that the save does not fail on a missing path; an
    // existing folder is left as it is.
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(window->grab().save(QString::fromStdString(folder + "/" + png)));
    // The template is looked up by the dialog's own template id, so the rectangles compared are
    // those of the resource the dialog was built from.
    const ui::DialogTemplate* t = ui::FindDialogTemplate(dlg.TemplateId());
    ASSERT_NE(t, nullptr);
    int compared = 0;
    for (const ui::ControlTemplate& c : t->controls) {
        // Controls with a negative id are skipped and are not counted.
        if (c.id < 0)
            continue;
        const unsigned id = static_cast<unsigned>(c.id);
        // Both edges are converted, so the size is the difference of the converted edges.
        const int left = ui::DluToPixelsX(c.x), top = ui::DluToPixelsY(c.y);
        const QRect expected(left, top, ui::DluToPixelsX(c.x + c.cx) - left,
                             ui::DluToPixelsY(c.y + c.cy) - top);
        QWidget* widget = backend.ControlWidget(dlg, id);
        ASSERT_NE(widget, nullptr) << id;
        EXPECT_EQ(widget->geometry(), expected) << id;
        // Visibility is compared with the dialog's own state rather than with true, so a control
        // the dialog hides must also be hidden in Qt; isVisibleTo measures against the window, so
        // this holds even while the window itself is not shown.
        EXPECT_EQ(widget->isVisibleTo(window), dlg.IsItemVisible(id)) << id;
        ++compared;
    }
    // Requiring more than ten compared controls keeps an empty or wrong template from passing with
    // no checks at all.
    EXPECT_GT(compared, 10);
}

TEST(QtShipmentDialogs, ShipmentAndCounterSettingAtTheResourceGeometry) {
    TempFolders folders;
    os::ScopedVirtualClock clock;
    ui::qt::QtBackend backend;
    // The backend is installed before any dialog is created and is reset to null at the end, so
    // nothing keeps a pointer to this local object after the test.
    ui::SetBackend(&backend);
    emu::EmulateEntry entry;
    ASSERT_TRUE(emu::FindModel("VORDANIX", "QT-R1542C", &entry.profile));  // model code 12
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});
    {
        CCalverinDlg main;
        main.m_ServiceFlag = 1;
        ASSERT_TRUE(main.Create());
        AttachContextPastFilters(main.m_Context);
        ASSERT_EQ(main.m_Context.connected, 1);

        CSleepTimerSettings timers;
        timers.context = &main.m_Context;
        CUDlgSetShipment shipment(&main.m_Context, &main.m_Counters, timers, "K", &main);
        ASSERT_TRUE(shipment.Create());
        // The click comes before the check, so geometry and visibility are compared in the state
        // it leaves, and the USB id field then holds the text checked below.
        shipment.InputClick(CUDlgSetShipment::IDC_USB_ID_CHECK);
        CheckAgainstResource(backend, shipment, "ombrelay_shipment.png");
        EXPECT_EQ(shipment.GetDlgItemText(1091), "A4");
        EXPECT_EQ(shipment.GetDlgItemText(CUDlgSetShipment::IDC_USB_ID), "K20260105090000");
        shipment.DestroyWindow();

        CUDlgCounterSetting counters(&main.m_Counters, "", &main);
        ASSERT_TRUE(counters.Create());
        // The counter dialog is checked after the Get click, when the system field is expected to
        // read 12345.
        counters.InputClick(CUDlgCounterSetting::IDC_GET);
        CheckAgainstResource(backend, counters, "ombrelay_counter_setting.png");
        EXPECT_EQ(counters.GetDlgItemText(CUDlgCounterSetting::IDC_SYSTEM_EDIT), "12345");
        counters.DestroyWindow();
        main.DestroyWindow();
    }
    ReleaseScanner();
    testsupport::CloseEmulated();
    ui::SetBackend(nullptr);
}

}  // namespace
}  // namespace apptest
