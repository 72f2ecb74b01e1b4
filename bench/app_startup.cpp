// Start-up of the main dialog to its first completed status poll against an emulated
// Lumifold 2992, with real Qt widgets, as a ratio to starting a plain Qt dialog with the
// same widgets in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <chrono>
#include <filesystem>

#include "app/calverin_app.h"
#include "app/calverin_dlg.h"
#include "emulator/emulate_env.h"
#include "emulator/models.h"
#include "platform/os/clock.h"
#include "platform/sti/emulated_service.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/resources.h"
#include "transport/transport.h"
#include "unittests/support/emulated_device.h"

namespace {

using Clock = std::chrono::steady_clock;

// The widget a plain Qt program would make for a control of the dialog's kind.
QWidget* PlainWidget(const ui::ControlTemplate& c, QWidget* parent) {
    const QString text = QString::fromStdString(c.text);
    switch (c.kind) {
        case ui::ControlKind::PushButton:
        case ui::ControlKind::DefPushButton:
            return new QPushButton(text, parent);
        case ui::ControlKind::Static:
        case ui::ControlKind::Icon:
            return new QLabel(text, parent);
        case ui::ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ui::ControlKind::Edit:
            if (c.style.Has("ES_MULTILINE"))
                return new QPlainTextEdit(text, parent);
            return new QLineEdit(text, parent);
        case ui::ControlKind::CheckBox:
            return new QCheckBox(text, parent);
        case ui::ControlKind::RadioButton:
            return new QRadioButton(text, parent);
        case ui::ControlKind::ComboBox:
            return new QComboBox(parent);
        case ui::ControlKind::ListBox:
            return new QListWidget(parent);
        case ui::ControlKind::Spin:
            return new QSpinBox(parent);
        case ui::ControlKind::ScrollBar:
            return new QScrollBar(Qt::Horizontal, parent);
        case ui::ControlKind::Frame:
            return new QFrame(parent);
    }
    return new QWidget(parent);
}

// The baseline: a plain Qt dialog with a widget of the same kind, text and place for each
// control of the main dialog's resource, shown and painted once.
double PlainQtDialogSeconds() {
    const ui::DialogTemplate* t = ui::FindDialogTemplate(IDD_CALVERIN_DIALOG);
    auto start = Clock::now();
    {
        QDialog dialog;
        dialog.setWindowTitle(QString::fromStdString(t->caption));
        dialog.resize(ui::DluToPixelsX(t->cx), ui::DluToPixelsY(t->cy));
        for (const ui::ControlTemplate& c : t->controls) {
            QWidget* w = PlainWidget(c, &dialog);
            w->setGeometry(ui::DluToPixelsX(c.x), ui::DluToPixelsY(c.y), ui::DluToPixelsX(c.cx),
                           ui::DluToPixelsY(c.cy));
            w->setVisible(!c.style.HasNot("WS_VISIBLE"));
        }
        dialog.show();
        QApplication::processEvents();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double MainDialogSeconds() {
    auto start = Clock::now();
    {
        CCalverinDlg dlg;
        dlg.Create();  // connection, first poll, panel and layout
        QApplication::processEvents();
        benchmark::DoNotOptimize(dlg.m_StatusText);
        dlg.DestroyWindow();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StartUpToFirstPoll(benchmark::State& state) {
    // Qt's first window loads fonts and styles; neither side is charged for that.
    PlainQtDialogSeconds();
    MainDialogSeconds();
    double main = 0;
    double plain = 0;
    for (auto _ : state) {
        plain += PlainQtDialogSeconds();
        main += MainDialogSeconds();
    }
    state.counters["ratio_to_plain_qt_dialog"] = plain > 0 ? main / plain : 0;
}
BENCHMARK(BM_StartUpToFirstPoll)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/ombrelay-bench-XXXXXX";
    std::string root = mkdtemp(pattern);
    for (const char* sub : {"program", "registry", "winreg", "runtime"}) {
        std::filesystem::create_directories(root + "/" + sub);
        std::filesystem::permissions(root + "/" + sub, std::filesystem::perms::owner_all);
    }
    setenv("OMBRELAY_PROGRAM_FOLDER", (root + "/program").c_str(), 1);
    setenv("OMBRELAY_REGISTRY_ROOT", (root + "/registry").c_str(), 1);
    setenv("OMBRELAY_WINDOW_REGISTRY", (root + "/winreg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    ui::qt::QtBackend backend;
    ui::SetBackend(&backend);
    os::ScopedVirtualClock clock;
    emu::EmulateEntry entry;
    emu::FindModel("Dapne", "Lumifold 2992", &entry.profile);
    emu::EmulatedScanners emulated = testsupport::OpenEmulated({entry});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    testsupport::CloseEmulated();
    ui::SetBackend(nullptr);
    std::filesystem::remove_all(root);
    return 0;
}
