// The Test and Adjust buttons of the main window as a table of rows: what each click opens
// on which scanner, the inputs its dialog receives and the commands around it. The row
// test, the sweep and the real-Qt test read this one table; a new button is one more row.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/calverin_dlg.h"
#include "app/test_adjust_models.h"
#include "emulator/emulated_scanner.h"
#include "platform/os/messages.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"
#include "tests/aging_dlg.h"
#include "tests/ccd_level_dlg.h"
#include "tests/cis_focus_dlg.h"
#include "tests/cis_level_dlg.h"
#include "tests/start_stop_dlg.h"
#include "tests/test_dialog.h"

namespace apptest {

constexpr uint8_t kVendorRead = 0xE0;
constexpr uint8_t kVendorWrite = 0xE1;
constexpr uint8_t kTestSleepCode = 5;

// A command in the journal: opcode, data type and, where it matters, the first data byte.
struct Mark {
    uint8_t opcode;
    uint8_t dataType;
    std::optional<uint8_t> firstByte = std::nullopt;

    bool Matches(const emu::JournalEntry& e) const {
        return e.cdb.size() > 2 && e.cdb[0] == opcode && e.cdb[2] == dataType &&
               (!firstByte || (!e.dataOut.empty() && e.dataOut[0] == *firstByte));
    }
};

inline const Mark kStatusRead{kVendorRead, kDataTypeScannerStatus};
// The wake-up: the sleep test mode stopped.
inline const Mark kWakeUp{kVendorWrite, kDataTypeTestMode, kTestSleepCode};
inline const Mark kLevelsRead{kVendorRead, kDataTypeLevelsRead};
inline const Mark kLevelsWrite{kVendorWrite, kDataTypeLevelsWrite};
inline const Mark kAdjustValuesRead{kVendorRead, kDataTypeAdjustValuesRead};

// True when `marks` occur in `journal` in this order (other commands between them).
inline bool InOrder(const std::vector<emu::JournalEntry>& journal, const std::vector<Mark>& marks) {
    size_t next = 0;
    for (const emu::JournalEntry& e : journal) {
        if (next < marks.size() && marks[next].Matches(e))
            ++next;
    }
    return next == marks.size();
}

inline bool Contains(const std::vector<emu::JournalEntry>& journal, const Mark& mark) {
    for (const emu::JournalEntry& e : journal) {
        if (mark.Matches(e))
            return true;
    }
    return false;
}

constexpr unsigned kVkEscape = 0x1B;

inline bool HasControl(const ui::Dialog& d, unsigned id) {
    for (const ui::Control& c : d.Controls()) {
        if (c.id == id)
            return true;
    }
    return false;
}

// Leaves the dialog as its user would: OK where it has one, else its Close; Cancel by
// Escape where it has a Cancel button, else by the system menu's Close.
inline void EndAsUser(ui::Dialog& d, bool ok) {
    if (ok && HasControl(d, static_cast<unsigned>(ui::IDOK))) {
        d.InputClick(static_cast<unsigned>(ui::IDOK));
    } else if (HasControl(d, static_cast<unsigned>(ui::IDCANCEL))) {
        d.InputKey(kVkEscape);
    } else {
        d.InputSysCommand(static_cast<unsigned>(os::SC_CLOSE));
    }
    if (!d.IsEnded())
        d.EndDialog(ok ? ui::IDOK : ui::IDCANCEL);
}

// What a row's dialog sees of the window and the switches at the click.
struct RowEnv {
    CCalverinDlg& main;
    int agingOrFactory;  // `[Debug] Aging` or the factory switch, as the ini says now
    int carriageTest;    // `[Debug] CarriageTest` as the ini says now
};

struct TestAdjustRow {
    unsigned button;
    const char* name;
    // The dialog resource the click opens on the main window's scanner.
    std::function<unsigned(const CScannerContext&)> dialog;
    // Checks the inputs while the dialog runs.
    std::function<void(ui::Dialog&, const RowEnv&)> inputs;
    std::vector<Mark> before;     // in this order before the dialog opened
    std::vector<Mark> notBefore;  // never before it
    std::vector<Mark> after;      // in this order after it closed
    // The settings read before the dialog; a failing one opens nothing.
    std::optional<Mark> settingsRead = std::nullopt;
    // The row holds the scanner while its dialog runs.
    bool holds = false;
};

inline std::function<unsigned(const CScannerContext&)> Fixed(unsigned dialog) {
    return [dialog](const CScannerContext&) { return dialog; };
}

// The dialog of the model-code table for a button.
inline std::function<unsigned(const CScannerContext&)> ByModel(unsigned button) {
    return [button](const CScannerContext& context) {
        const TestAdjustChoice* choice = FindTestAdjustChoice(button);
        EXPECT_NE(choice, nullptr) << button;
        if (choice == nullptr)
            return 0u;
        return InSet(choice->models, context.modelCode) ? choice->dialogOnModels
                                                        : choice->dialogElse;
    };
}

inline std::function<void(ui::Dialog&, const RowEnv&)> StartStopKind(uint8_t kind) {
    return [kind](ui::Dialog& d, const RowEnv& env) {
        auto& dlg = static_cast<CUDlgStartStop&>(d);
        EXPECT_EQ(dlg.m_Kind, kind);
        EXPECT_EQ(dlg.m_pContext, &env.main.m_Context);
    };
}

inline std::function<void(ui::Dialog&, const RowEnv&)> FocusMode(int focusButton) {
    return [focusButton](ui::Dialog& d, const RowEnv& env) {
        auto& dlg = static_cast<CDlgCisFocus&>(d);
        const bool sensorOutput =
            !focusButton || InSet(kFocusShowsSensorOutput, env.main.m_Context.modelCode);
        EXPECT_EQ(dlg.m_FocusMode, sensorOutput ? 0 : 1);
        EXPECT_EQ(dlg.m_ServiceFlag, env.agingOrFactory);
        EXPECT_NE(dlg.m_pFocusTest, nullptr);
        EXPECT_NE(dlg.m_pReferenceReader, nullptr);
    };
}

inline void NoInputs(ui::Dialog&, const RowEnv&) {}

// Every Test and Adjust button that opens a dialog.
inline std::vector<TestAdjustRow> TestAdjustRows() {
    std::vector<TestAdjustRow> rows = {
        {1030, "LED", Fixed(160), StartStopKind(kKindLed)},
        {1038, "Feed Motor", Fixed(160), StartStopKind(kKindFeedMotor)},
        {1037, "Conveyor Motor", Fixed(160), StartStopKind(kKindConveyorMotor)},
        {1064, "DFP Pressure Drive", Fixed(160), StartStopKind(kKindPressureDrive)},
        {1043, "Hopper Drive", Fixed(160), StartStopKind(kKindHopperDrive)},
        {1026, "Sleep Mode", Fixed(160), StartStopKind(kKindSleep)},
        {1025,
         "Key/Sensor",
         [](const CScannerContext& c) {
             if (TakesFirstChoice<1025>(c.modelCode))
                 return FindTestAdjustChoice(1025)->dialogOnModels;
             return testdlg::IsLumifold2992Family(c) ? 195u
                                                     : FindTestAdjustChoice(1025)->dialogElse;
         },
         [](ui::Dialog&, const RowEnv&) { EXPECT_EQ(IsScannerHeld(), 1); },
         {},
         {},
         {},
         std::nullopt,
         true},
        {1009, "Sensor Sensitive Level", Fixed(143), NoInputs},
        {1029, "Feed", Fixed(147),
         [](ui::Dialog& d, const RowEnv& env) {
             auto& dlg = static_cast<CUDlgAging&>(d);
             EXPECT_EQ(dlg.m_Aging, env.agingOrFactory);
             EXPECT_EQ(dlg.m_ScanLimit, env.carriageTest);
             EXPECT_NE(dlg.m_pSettings, nullptr);
         }},
        {1072, "Slip Detect Sensor", ByModel(1072),
         [](ui::Dialog& d, const RowEnv& env) {
             if (d.TemplateId() == CUDlgStartStop::IDD)
                 StartStopKind(kKindLcd)(d, env);
         }},
        {1035, "CIS LED Level", Fixed(154), NoInputs},
        {1048,
         "CIS Level",
         ByModel(1048),
         [](ui::Dialog& d, const RowEnv&) {
             if (d.TemplateId() == 171) {
                 EXPECT_NE(static_cast<CDlgCcdLevel&>(d).m_pLevelData, nullptr);
             } else {
                 EXPECT_NE(static_cast<CDlgCisLevel&>(d).m_pLevelData, nullptr);
             }
         },
         {kLevelsRead},
         {},
         {kLevelsWrite, kStatusRead},
         kLevelsRead},
        {1036, "CIS Black Level", Fixed(159), NoInputs},
        {1055, "CIS Focus", Fixed(IDD_CIS_FOCUS), FocusMode(1), {kWakeUp}},
        {1065, "Image Sensor Output", Fixed(IDD_CIS_FOCUS), FocusMode(0), {}, {kWakeUp}},
        {1039, "Memory", Fixed(146), NoInputs},
        {1054, "DMA", ByModel(1054), NoInputs, {kWakeUp}},
        {1289, "Roller Pressure Sensor Level", ByModel(1289), NoInputs},
        {1006,
         "Individual Position",
         Fixed(132),
         NoInputs,
         {kAdjustValuesRead},
         {},
         {},
         kAdjustValuesRead},
    };
    return rows;
}

}  // namespace apptest
