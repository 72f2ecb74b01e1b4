// The Test and Adjust buttons of the main window as a table of rows: what each click opens
// on which scanner, the inputs its dialog receives and the commands around it. The row
// test, the sweep and the real-Qt test read this one table; a new button is one more row.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/auto_adjust_dlg.h"
#include "app/calverin_dlg.h"
#include "app/indv_adjust_dlg.h"
#include "app/man_set_adjust_dlg.h"
#include "app/shading_data_dlg.h"
#include "app/shading_resol_dlg.h"
#include "app/test_adjust_models.h"
#include "app/user_shading_dlg.h"
#include "emulator/emulated_scanner.h"
#include "firmware/dlpro_dlg.h"
#include "platform/os/messages.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "scanner/adjust_values.h"
#include "scanner/counter_records.h"
#include "scsi/data_types.h"
#include "scsi/scanner_lock.h"
#include "scsi/vendor_commands.h"
#include "diagnostics/aging_dlg.h"
#include "diagnostics/bent_paper_dlg.h"
#include "diagnostics/ccd_level_dlg.h"
#include "diagnostics/cis_focus_dlg.h"
#include "diagnostics/cis_level_dlg.h"
#include "diagnostics/double_feed_adjust_dlg.h"
#include "diagnostics/double_feed_length_dlg.h"
#include "diagnostics/double_feed_levels.h"
#include "diagnostics/double_feed_test_dlg.h"
#include "diagnostics/fb_flatbed_test_dlg.h"
#include "diagnostics/shading_checker_dlg.h"
#include "diagnostics/start_stop_dlg.h"
#include "diagnostics/test_dialog.h"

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
// The flatbed unit answers the poll with its own status block.
inline const Mark kUnitStatusRead{0xE8, kUnitDataTypeStatus};
// The wake-up: the sleep test mode stopped.
inline const Mark kWakeUp{kVendorWrite, kDataTypeTestMode, kTestSleepCode};
inline const Mark kLevelsRead{kVendorRead, kDataTypeLevelsRead};
inline const Mark kLevelsWrite{kVendorWrite, kDataTypeLevelsWrite};
inline const Mark kAdjustValuesRead{kVendorRead, kDataTypeAdjustValuesRead};
inline const Mark kAdjustValuesWrite{kVendorWrite, kDataTypeAdjustValuesWrite};
inline const Mark kShadingSourceRead{kVendorRead, kDataTypeShadingSource};
// The factory shading selected for the run.
inline const Mark kFactoryShading{kVendorWrite, kDataTypeShadingSource, 0};
inline const Mark kShadingSourceWrite{kVendorWrite, kDataTypeShadingSource};
inline const Mark kDoubleFeedSettingsRead{kVendorRead, kDataTypeDoubleFeedSettingsRead};
// The double-feed length travels in the special-function block.
inline const Mark kDoubleFeedLengthRead{kVendorRead, kDataTypeSpecialFunctions};
inline const Mark kDoubleFeedLengthWrite{kVendorWrite, kDataTypeSpecialFunctions};

// Marks that may depend on the scanner: a fixed list, or one chosen by the context.
class Marks {
public:
    Marks() = default;
    Marks(std::initializer_list<Mark> marks) : fixed_(marks) {}
    explicit Marks(std::function<std::vector<Mark>(const CScannerContext&)> byModel)
        : byModel_(std::move(byModel)) {}
    std::vector<Mark> On(const CScannerContext& c) const { return byModel_ ? byModel_(c) : fixed_; }

private:
    std::vector<Mark> fixed_;
    std::function<std::vector<Mark>(const CScannerContext&)> byModel_;
};

// The settings read of a row, where it has one: a fixed read or one chosen by the context.
class SettingsRead {
public:
    SettingsRead() = default;
    SettingsRead(std::nullopt_t) {}
    SettingsRead(const Mark& mark) : fixed_(mark) {}
    explicit SettingsRead(std::function<std::optional<Mark>(const CScannerContext&)> byModel)
        : byModel_(std::move(byModel)) {}
    std::optional<Mark> On(const CScannerContext& c) const {
        return byModel_ ? byModel_(c) : fixed_;
    }

private:
    std::optional<Mark> fixed_;
    std::function<std::optional<Mark>(const CScannerContext&)> byModel_;
};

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
    int shipmentOrFactory;  // `[Debug] Shipment` or the factory switch, as the ini says now
};

struct TestAdjustRow {
    unsigned button;
    const char* name;
    // The dialogs the click opens on the main window's scanner, in order, when each closes
    // with OK; cancelling one ends the click.
    std::function<std::vector<unsigned>(const CScannerContext&)> dialogs;
    // Checks the inputs while each dialog runs.
    std::function<void(ui::Dialog&, const RowEnv&)> inputs;
    Marks before;     // in this order before the last dialog opened
    Marks notBefore;  // never before it
    Marks after;      // in this order after it closed, however it closed
    // The settings read before the dialog; a failing one opens nothing.
    SettingsRead settingsRead = std::nullopt;
    // The row holds the scanner while its dialog runs.
    bool holds = false;
    // In order after the dialog when it closed with OK; none of them after any other close.
    Marks afterOk = {};
    // What the user does in the dialog before its OK; none: OK at once.
    std::function<void(ui::Dialog&, const RowEnv&)> useForOk = nullptr;
    // The window keeps the button hidden in every layout; its command stays in the program.
    bool hiddenInLayouts = false;
    // How the user sets the dialog working (a test started) before the scanner vanishes
    // under it; none: it vanishes under the dialog as it opened.
    std::function<void(ui::Dialog&)> start = nullptr;
};

inline std::function<std::vector<unsigned>(const CScannerContext&)> Fixed(unsigned dialog) {
    return [dialog](const CScannerContext&) { return std::vector<unsigned>{dialog}; };
}

// The dialogs of the model-code table for a button.
inline std::function<std::vector<unsigned>(const CScannerContext&)> ByModel(unsigned button) {
    return [button](const CScannerContext& context) {
        const TestAdjustChoice* choice = FindTestAdjustChoice(button);
        EXPECT_NE(choice, nullptr) << button;
        if (choice == nullptr)
            return std::vector<unsigned>{};
        if (!InSet(choice->models, context.modelCode))
            return std::vector<unsigned>{choice->dialogElse};
        if (choice->ahead)
            return std::vector<unsigned>{choice->dialogOnModels, choice->dialogElse};
        return std::vector<unsigned>{choice->dialogOnModels};
    };
}

inline std::function<void(ui::Dialog&, const RowEnv&)> StartStopKind(uint8_t kind) {
    return [kind](ui::Dialog& d, const RowEnv& env) {
        auto& dlg = static_cast<CUDlgStartStop&>(d);
        EXPECT_EQ(dlg.m_Kind, kind);
        EXPECT_EQ(dlg.m_pContext, &env.main.m_Context);
    };
}

// A start/stop test of one kind, started by its START button.
inline TestAdjustRow StartStopRow(unsigned button, const char* name, uint8_t kind) {
    return {.button = button,
            .name = name,
            .dialogs = Fixed(CUDlgStartStop::IDD),
            .inputs = StartStopKind(kind),
            .start = [](ui::Dialog& d) { d.InputClick(CUDlgStartStop::IDC_START); }};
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

// A dialog handed only the window's context.
template <typename Dlg>
void ContextOnly(ui::Dialog& d, const RowEnv& env) {
    EXPECT_EQ(static_cast<Dlg&>(d).m_pContext, &env.main.m_Context);
}

// The resolutions the user leaves chosen in dialog 194 before its OK: 600 dpi, and 600 dpi
// gray where it is offered (300 dpi, chosen at the start, taken off).
constexpr unsigned kResolution300 = 1338;

// The adjustment runner in `mode`, after the resolutions dialog where the model has one.
inline std::function<void(ui::Dialog&, const RowEnv&)> Runner(AdjustMode mode) {
    return [mode](ui::Dialog& d, const RowEnv& env) {
        const int model = env.main.m_Context.modelCode;
        if (d.TemplateId() == CUDlgShadingResol::IDD) {
            ContextOnly<CUDlgShadingResol>(d, env);
            return;
        }
        auto& dlg = static_cast<CUDlgAutoAdjust&>(d);
        EXPECT_EQ(dlg.m_Mode, mode);
        EXPECT_EQ(dlg.m_pContext, &env.main.m_Context);
        EXPECT_EQ(dlg.m_SkipCleaningPrompt, mode == adjustmode::kShading ? env.agingOrFactory : 0);
        const bool chosen = mode == adjustmode::kShading && TakesFirstChoice<1057>(model);
        EXPECT_EQ(dlg.m_Resolution300, 0);
        EXPECT_EQ(dlg.m_Resolution600, chosen ? 1 : 0);
        EXPECT_EQ(dlg.m_Resolution600Gray, chosen && InSet(kShadingGrayChoice, model) ? 1 : 0);
    };
}

// The user's way through the resolutions dialog to its OK. The runner itself closes at
// once here: its jobs have tests of their own.
inline void ChooseResolutions(ui::Dialog& d, const RowEnv&) {
    if (d.TemplateId() == CUDlgShadingResol::IDD)
        d.InputClick(kResolution300);
}

// The shading source read, then the factory shading selected, where the model chooses it.
inline Marks ShadingSourceMarks(ModelSet models, bool chosen) {
    return Marks([models, chosen](const CScannerContext& c) {
        return InSet(models, c.modelCode) == chosen
                   ? std::vector<Mark>{kShadingSourceRead, kFactoryShading}
                   : std::vector<Mark>{};
    });
}
inline Marks ShadingSourceMarks(ModelSet models) {
    return ShadingSourceMarks(models, true);
}
inline Marks NoShadingSourceMarks(ModelSet models) {
    return Marks([models](const CScannerContext& c) {
        return InSet(models, c.modelCode)
                   ? std::vector<Mark>{}
                   : std::vector<Mark>{kShadingSourceRead, kShadingSourceWrite};
    });
}

// The adjust values as the scanner holds them now.
inline CAdjustValues ReadAdjustValues(CScannerContext& context) {
    CAdjustValues values(&context);
    EXPECT_EQ(values.Read(), 1);
    return values;
}

// The five scan positions both position dialogs are handed.
template <typename Dlg>
void ExpectScanPositions(const Dlg& dlg, const CAdjustValues& v) {
    EXPECT_DOUBLE_EQ(dlg.m_BackHorizontalPosition, v.backHorizontalPosition);
    EXPECT_DOUBLE_EQ(dlg.m_BackVerticalPosition, v.backVerticalPosition);
    EXPECT_DOUBLE_EQ(dlg.m_FrontHorizontalPosition, v.frontHorizontalPosition);
    EXPECT_DOUBLE_EQ(dlg.m_FrontVerticalPosition, v.frontVerticalPosition);
    EXPECT_DOUBLE_EQ(dlg.m_Length, v.length);
}

inline void ManualPositionInputs(ui::Dialog& d, const RowEnv& env) {
    ExpectScanPositions(static_cast<CUDlgManSetAdjust&>(d), ReadAdjustValues(env.main.m_Context));
}

inline void IndividualPositionInputs(ui::Dialog& d, const RowEnv& env) {
    auto& dlg = static_cast<CUDlgIndvAdjust&>(d);
    const CAdjustValues v = ReadAdjustValues(env.main.m_Context);
    EXPECT_EQ(dlg.m_pContext, &env.main.m_Context);
    ExpectScanPositions(dlg, v);
    EXPECT_DOUBLE_EQ(dlg.m_PaperEndPosition, v.paperEndPosition);
    EXPECT_DOUBLE_EQ(dlg.m_FrontPaperWidth, v.frontPaperWidth);
    EXPECT_DOUBLE_EQ(dlg.m_BackPaperWidth, v.backPaperWidth);
    EXPECT_DOUBLE_EQ(dlg.m_FlatbedLength, v.flatbedLength);
    EXPECT_DOUBLE_EQ(dlg.m_FlatbedVerticalPosition, v.flatbedVerticalPosition);
    EXPECT_DOUBLE_EQ(dlg.m_FlatbedHorizontalPosition, v.flatbedHorizontalPosition);
}

inline void DoubleFeedTestInputs(ui::Dialog& d, const RowEnv& env) {
    auto& dlg = static_cast<CUDlgDoubleFeedTest2&>(d);
    CDoubleFeedSettings read;
    read.Init(&env.main.m_Context);
    ASSERT_EQ(read.Read(), 1);
    EXPECT_NE(dlg.m_pSettings, nullptr);
    EXPECT_EQ(dlg.m_LeftLevel, read.leftSendLevel);
    EXPECT_EQ(dlg.m_CentreLevel, read.centreSendLevel);
    EXPECT_EQ(dlg.m_RightLevel, read.rightSendLevel);
    if (InSet(kDoubleFeedFrequencyChoice, env.main.m_Context.modelCode)) {
        EXPECT_EQ(dlg.GetFrequencyCode(), static_cast<int8_t>(read.frequencyCode));
    }
}

inline void DoubleFeedInputs(ui::Dialog& d, const RowEnv& env) {
    CScannerContext& context = env.main.m_Context;
    if (d.TemplateId() == UDlgDoubleFeedLength::IDD) {
        uint8_t length = 0;
        ASSERT_EQ(ReadDoubleFeedLength(context.hostAdapterId, context.targetId, &length), 1);
        EXPECT_EQ(static_cast<UDlgDoubleFeedLength&>(d).m_Length, length);
        return;
    }
    auto& dlg = static_cast<CUDlgDoubleFeedAdjust2&>(d);
    const CAdjustValues v = ReadAdjustValues(context);
    EXPECT_EQ(dlg.m_pContext, &context);
    EXPECT_EQ(dlg.m_LeftLevel, v.doubleFeedLeftLevel);
    EXPECT_EQ(dlg.m_CentreLevel, v.doubleFeedCentreLevel);
    EXPECT_EQ(dlg.m_RightLevel, v.doubleFeedRightLevel);
    if (InSet(kDoubleFeedFrequencyChoice, context.modelCode)) {
        EXPECT_EQ(dlg.GetFrequencyCode(), static_cast<int8_t>(v.doubleFeedFrequencyCode));
    }
}

// The double-feed length on the models with a double-feed roller, else the levels.
inline bool SetsDoubleFeedLength(const CScannerContext& c) {
    return TakesFirstChoice<1050>(c.modelCode);
}

// Every Test and Adjust button that opens a dialog.
inline std::vector<TestAdjustRow> TestAdjustRows() {
    std::vector<TestAdjustRow> rows = {
        StartStopRow(1030, "LED", kKindLed),
        StartStopRow(1038, "Feed Motor", kKindFeedMotor),
        StartStopRow(1037, "Conveyor Motor", kKindConveyorMotor),
        StartStopRow(1064, "DFP Pressure Drive", kKindPressureDrive),
        StartStopRow(1043, "Hopper Drive", kKindHopperDrive),
        StartStopRow(1026, "Sleep Mode", kKindSleep),
        {1025,
         "Key/Sensor",
         [](const CScannerContext& c) {
             if (TakesFirstChoice<1025>(c.modelCode))
                 return std::vector<unsigned>{FindTestAdjustChoice(1025)->dialogOnModels};
             return std::vector<unsigned>{
                 testdlg::IsLumifold2992Family(c) ? 195u : FindTestAdjustChoice(1025)->dialogElse};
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
         IndividualPositionInputs,
         {kAdjustValuesRead},
         {},
         {},
         kAdjustValuesRead,
         false,
         {kAdjustValuesWrite}},
        {.button = 1005,
         .name = "Adjust Scan Position",
         .dialogs = Fixed(150),
         .inputs = ManualPositionInputs,
         .before = {kAdjustValuesRead},
         .settingsRead = kAdjustValuesRead,
         .afterOk = {kAdjustValuesWrite},
         .hiddenInLayouts = true},
        {.button = 1057,
         .name = "Shading",
         .dialogs = ByModel(1057),
         .inputs = Runner(adjustmode::kShading),
         .before = ShadingSourceMarks(kShadingSourceChoice),
         .notBefore = NoShadingSourceMarks(kShadingSourceChoice),
         .useForOk = ChooseResolutions},
        {.button = 1058,
         .name = "Simple Shading",
         .dialogs = Fixed(CUDlgAutoAdjust::IDD),
         .inputs = Runner(adjustmode::kSimpleShading),
         .before = ShadingSourceMarks(kSimpleShadingSourceChoice),
         .notBefore = NoShadingSourceMarks(kSimpleShadingSourceChoice)},
        {.button = 1027,
         .name = "All Position",
         .dialogs = Fixed(CUDlgAutoAdjust::IDD),
         .inputs = Runner(adjustmode::kAllPosition),
         .notBefore = {kShadingSourceRead}},
        {.button = 1070,
         .name = "User Shading",
         .dialogs = Fixed(CUDlgUserShading::IDD),
         .inputs = ContextOnly<CUDlgUserShading>},
        {.button = 1060,
         .name = "Shading Data",
         .dialogs = Fixed(CUDlgShadingData::IDD),
         .inputs = ContextOnly<CUDlgShadingData>},
        {.button = 1044,
         .name = "Double Feed test",
         .dialogs = Fixed(CUDlgDoubleFeedTest2::IDD),
         .inputs = DoubleFeedTestInputs,
         .before = {kDoubleFeedSettingsRead},
         .settingsRead = kDoubleFeedSettingsRead},
        {.button = 1050,
         .name = "Double Feed adjustment",
         .dialogs = ByModel(1050),
         .inputs = DoubleFeedInputs,
         .before = Marks([](const CScannerContext& c) {
             return SetsDoubleFeedLength(c) ? std::vector<Mark>{kWakeUp, kDoubleFeedLengthRead}
                                            : std::vector<Mark>{kAdjustValuesRead};
         }),
         .settingsRead = SettingsRead([](const CScannerContext& c) {
             return std::optional<Mark>(SetsDoubleFeedLength(c) ? kDoubleFeedLengthRead
                                                                : kAdjustValuesRead);
         }),
         .afterOk = Marks([](const CScannerContext& c) {
             return SetsDoubleFeedLength(c) ? std::vector<Mark>{kWakeUp, kDoubleFeedLengthWrite}
                                            : std::vector<Mark>{kAdjustValuesWrite};
         })},
        {.button = 1071,
         .name = "Bent Paper Sensor",
         .dialogs = Fixed(CUDlgAdjustBentPaperSensor::IDD),
         .inputs = ContextOnly<CUDlgAdjustBentPaperSensor>},
        {.button = 1288,
         .name = "Shading Check",
         .dialogs = Fixed(IDD_SHADING_CHECKER),
         .inputs = NoInputs},
        {.button = 1076,
         .name = "Firmware Download",
         .dialogs = Fixed(CUDlgDlpro::IDD),
         .inputs =
             [](ui::Dialog& d, const RowEnv& env) {
                 auto& dlg = static_cast<CUDlgDlpro&>(d);
                 EXPECT_EQ(dlg.m_pContext, &env.main.m_Context);
                 EXPECT_EQ(dlg.m_ServiceFlags, env.shipmentOrFactory);
             },
         .hiddenInLayouts = true},
        {.button = 1003,
         .name = "Flatbed",
         .dialogs = Fixed(CUDlgFbFlatbedTest::IDD),
         .inputs = ContextOnly<CUDlgFbFlatbedTest>},
    };
    return rows;
}

}  // namespace apptest
