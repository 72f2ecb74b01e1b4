// The Test and Adjust rows with real Qt widgets on the offscreen platform: each row's dialog
// opened from the real main window, modal over it while the poll waits, its controls where
// the model puts them, a screenshot of the pair; the poll back once it closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/ui/event_loop.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/resources.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/app_main/test_adjust_rows.h"
#include "unittests/support/modal_backend.h"
#include "unittests/support/qt_application.h"

namespace apptest {
namespace {

std::string OutputFolder() {
    const char* out = std::getenv("OMBRELAY_TEST_OUTPUT");
    std::string folder = out && *out ? out : ".";
    std::filesystem::create_directories(folder);
    return folder;
}

using testsupport::ModalBackend;

ui::Rect ResourceRect(const ui::ControlTemplate& t) {
    return {ui::DluToPixelsX(t.x), ui::DluToPixelsY(t.y), ui::DluToPixelsX(t.x + t.cx),
            ui::DluToPixelsY(t.y + t.cy)};
}

class QtTestAdjustRows : public ::testing::Test {
protected:
    void SetUp() override {
        backend_ = std::make_unique<ModalBackend>();
        ui::SetBackend(backend_.get());
        theApp.m_IndicatorStart = 0;
    }
    void TearDown() override {
        ReleaseScanner();
        testsupport::CloseEmulated();
        ui::SetBackend(nullptr);
        backend_.reset();
    }

    // The dialog's checks while it runs over the main window, and its screenshot.
    void CheckShown(CCalverinDlg& main, ui::Dialog& d, const std::string& name) {
        QApplication::processEvents();
        QWidget* window = backend_->WindowOf(d);
        QWidget* mainWindow = backend_->WindowOf(main);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(mainWindow, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), window);
        EXPECT_FALSE(ui::EventLoop::Get().HasTimer(&main, kPollTimerId)) << "the poll runs on";
        // Every control shows where the model has it; those the dialog left alone stand at
        // their resource rectangles.
        const ui::DialogTemplate* t = ui::FindDialogTemplate(d.TemplateId());
        ASSERT_NE(t, nullptr);
        int atResource = 0;
        for (const ui::ControlTemplate& ct : t->controls) {
            if (ct.id < 0)
                continue;
            const unsigned id = static_cast<unsigned>(ct.id);
            const ui::Control* c = d.GetDlgItem(id);
            ASSERT_NE(c, nullptr) << id;
            if (!c->visible)
                continue;
            QWidget* w = backend_->ControlWidget(d, id);
            ASSERT_NE(w, nullptr) << id;
            const QRect r = w->geometry();
            const ui::Rect& m = c->rect;
            // A drop-down list's widget is its closed box.
            if (c->kind != ui::ControlKind::ComboBox) {
                EXPECT_EQ(QRect(m.left, m.top, m.right - m.left, m.bottom - m.top), r)
                    << name << " control " << id;
            }
            const ui::Rect res = ResourceRect(ct);
            atResource += res.left == m.left && res.top == m.top && res.right == m.right &&
                          res.bottom == m.bottom;
        }
        EXPECT_GT(atResource, 0) << name << ": no control at its resource place";

        // The screen as the user sees it: the dialog centred over the main window.
        QPixmap screen = mainWindow->grab();
        QPainter painter(&screen);
        const QPixmap shot = window->grab();
        const QPoint at((screen.width() - shot.width()) / 2,
                        std::max(0, (screen.height() - shot.height()) / 2));
        painter.drawPixmap(at, shot);
        painter.setPen(Qt::darkGray);
        painter.drawRect(QRect(at, shot.size()).adjusted(-1, -1, 0, 0));
        painter.end();
        EXPECT_TRUE(screen.save(QString::fromStdString(OutputFolder() + "/" + name + ".png")));
    }

    TempFolders folders_;
    os::ScopedVirtualClock clock_;
    std::unique_ptr<ModalBackend> backend_;
    emu::EmulatedScanners emulated_;
};

TEST_F(QtTestAdjustRows, EachRowsDialogOpensModalOverTheMainWindow) {
    std::set<std::pair<unsigned, unsigned>> shot;  // (button, dialog) pairs photographed
    const std::pair<const char*, const char*> models[] = {
        {"Dapne", "Lumifold 9100"},
        {"Dapne", "Lumifold 9105"},
        {"Dapne", "Lumifold 142"},
        {"Dapne", "Lumifold 2992"},
        // The flatbed unit, with its feeder behind it, past the edition's filters.
        {"VORDANIX", "QT-RR565"}};
    for (const auto& [vendor, product] : models) {
        SCOPED_TRACE(product);
        emu::EmulateEntry entry;
        ASSERT_TRUE(emu::FindModel(vendor, product, &entry.profile));
        emulated_ = testsupport::OpenEmulated({entry});
        CCalverinDlg main;
        main.m_ServiceFlag = 1;
        main.m_FactorySwitch = 1;
        ASSERT_TRUE(main.Create());
        if (!main.m_Context.connected) {
            AttachContextPastFilters(main.m_Context);
            main.m_Context.optionUnit = 1;
            main.FillScannerInformation();
        }
        ASSERT_EQ(main.m_Context.connected, 1);
        for (const TestAdjustRow& row : TestAdjustRows()) {
            const bool hidden =
                row.hiddenInLayouts && main.m_Context.modelCode != kModelFlatbedUnit;
            if (!hidden && (!main.IsItemVisible(row.button) || !main.IsItemEnabled(row.button)))
                continue;
            // The first dialog of the click; Cancel there ends it.
            const unsigned dialog = row.dialogs(main.m_Context).front();
            if (!shot.insert({row.button, dialog}).second)
                continue;
            SCOPED_TRACE(row.name);
            const std::string name =
                "ombrelay_row_" + std::to_string(row.button) + "_" + std::to_string(dialog);
            const int before = backend_->opened;
            backend_->onShown = [&](ui::Dialog& d) {
                EXPECT_EQ(d.TemplateId(), dialog);
                if (hidden)
                    main.ShowItem(row.button, false);  // the screen as the user has it
                CheckShown(main, d, name);
                EndAsUser(d, false);
            };
            if (hidden) {
                main.ShowItem(row.button, true);
                main.EnableItem(row.button, true);
            }
            main.InputClick(row.button);
            if (hidden)
                main.EnableItem(row.button, false);
            backend_->onShown = nullptr;
            EXPECT_EQ(backend_->opened, before + 1);
            EXPECT_TRUE(ui::EventLoop::Get().HasTimer(&main, kPollTimerId)) << "poll not back";
            EXPECT_EQ(IsScannerHeld(), 0);
        }
        main.DestroyWindow();
        testsupport::CloseEmulated();
    }
    EXPECT_GE(shot.size(), 20u);
}

}  // namespace
}  // namespace apptest
