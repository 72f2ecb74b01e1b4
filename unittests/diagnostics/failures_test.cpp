// The test-mode dialogs with the scanner failing, and vanishing, at each command of a run
// in turn: no hang, the scanner released, no motor left on where the stop could still be
// sent, and no success shown for a self test whose end was not seen.
#include <gtest/gtest.h>

#include <type_traits>

#include "scanner/level_records.h"
#include "diagnostics/black_level_dlg.h"
#include "diagnostics/ccd_level_dlg.h"
#include "diagnostics/cis_led_level_dlg.h"
#include "diagnostics/cis_level_dlg.h"
#include "diagnostics/ionizer_test_dlg.h"
#include "diagnostics/key_test_dlg.h"
#include "diagnostics/key_test_zb_dlg.h"
#include "diagnostics/mem_test_dlg.h"
#include "diagnostics/roller_pressure_dlg.h"
#include "diagnostics/slip_detect_dlg.h"
#include "diagnostics/sns_level_dlg.h"
#include "diagnostics/start_stop_dlg.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;

constexpr uint8_t kTestModeWrite = 0xE1;
// START and the result of both self tests.
constexpr unsigned kSelfStart = 1074;
constexpr unsigned kSelfResult = 1076;

bool IsStatusRead(const emu::JournalEntry& e) {
    return e.cdb[0] == 0xE0 && e.cdb[2] == kDataTypeScannerStatus;
}

bool IsTestModeStart(const emu::JournalEntry& e) {
    return e.cdb[0] == kTestModeWrite && e.cdb[2] == kDataTypeTestMode && !e.dataOut.empty() &&
           (e.dataOut[0] & 0x80) != 0;
}

bool IsTestModeStop(const emu::JournalEntry& e) {
    return e.cdb[0] == kTestModeWrite && e.cdb[2] == kDataTypeTestMode && !e.dataOut.empty() &&
           (e.dataOut[0] & 0x80) == 0;
}

class FailureTest : public EveryCommandTest {
protected:
    bool TestModeRunning() {
        return Scanner().Inspect([](emu::ScannerState& s) { return s.jobs.TestModeRunning(); });
    }
    // The user's steps, each taken only while no box has been shown: after a box the user
    // only closes the dialog.
    void Steps(std::initializer_list<std::function<void()>> steps) {
        for (const std::function<void()>& step : steps) {
            if (!box_.boxes.empty())
                return;
            step();
        }
    }
};

// A dialog run modally on the context; `Member` is where it takes its record, if any.
template <typename Dlg>
bool RunOn(CScannerContext& context) {
    Dlg dlg;
    dlg.m_pContext = &context;
    dlg.DoModal();
    return dlg.IsEnded();
}
template <typename Dlg, typename Record, Record* Dlg::*Member>
bool RunWithRecord(CScannerContext& context) {
    Record record;
    record.SetScannerContext(&context);
    Dlg dlg;
    dlg.*Member = &record;
    dlg.DoModal();
    return dlg.IsEnded();
}

TEST_F(FailureTest, LevelDialogsStopAndReleaseAtAFailingCommand) {
    struct Case {
        const char* name;
        uint8_t model;
        bool (*run)(CScannerContext&);
    };
    const Case cases[] = {
        {"CCD", 37, RunWithRecord<CDlgCcdLevel, CLevelData, &CDlgCcdLevel::m_pLevelData>},
        {"CIS", 21, RunWithRecord<CDlgCisLevel, CLevelData, &CDlgCisLevel::m_pLevelData>},
        {"LED", 21, RunWithRecord<CUDlgCISLevel, CLedLevelSettings, &CUDlgCISLevel::m_pLedLevels>},
        {"black", 12,
         RunWithRecord<CUDlgBlackLevel, CLedLevelSettings, &CUDlgBlackLevel::m_pLedLevels>},
    };
    constexpr unsigned kStart = 1042, kStop = 1043;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Emulate(c.model);
        bool stopped = false, ended = false;
        const auto job = [&] {
            box_.script = [&](DialogDriver& d) {
                Steps({[&] { d.Click(kStart); }, [&] { d.AdvanceTime(1000); },
                       [&] { d.SpinUp(1057); }, [&] { d.AdvanceTime(500); },
                       [&] {
                           if (d.Enabled(kStop))
                               d.Click(kStop);
                       }});
                stopped = d.Enabled(kStart) && d.Enabled(2) && !d.Enabled(kStop);
                d.Click(2);
            };
            ended = c.run(context_);
        };
        const int attempts = EveryCommand(job, [&](const emu::JournalEntry& struck, bool vanish) {
            EXPECT_TRUE(ended);
            EXPECT_TRUE(stopped);
            // The level test is off unless its stop is what failed or could not be sent.
            if (!vanish && !IsTestModeStop(struck)) {
                EXPECT_FALSE(TestModeRunning());
            }
            EXPECT_LE(box_.boxes.size(), 1u);
        });
        EXPECT_GT(attempts, 4);
    }
}

TEST_F(FailureTest, MonitorsStopPollingAtAFailingCommand) {
    struct Case {
        const char* name;
        uint8_t model;
        bool (*run)(CScannerContext&);
        unsigned button;  // clicked between the polls (0: none)
    };
    const Case cases[] = {
        {"key", 21, RunOn<CUDlgKeyTest>, 0},
        {"key, separate keys", 42, RunOn<CUDlgKeyTest>, 0},
        {"key ZB", 32, RunOn<CUDlgKeyTestZB>, 0},
        {"sensor levels, adjusted", 9, RunOn<CUDlgSnsLevel>, CUDlgSnsLevel::IDC_ADJUST},
        {"roller pressure", 21, RunOn<CUDlgFeedRollerPressureLevel>, 0},
        {"slip detect", 22, RunOn<CUDlgSlipDetectSensor>, CUDlgSlipDetectSensor::IDC_RESET2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Emulate(c.model);
        bool ended = false;
        const auto job = [&] {
            box_.script = [&](DialogDriver& d) {
                Steps({[&] { d.AdvanceTime(1000); },
                       [&] {
                           if (c.button != 0)
                               d.Click(c.button);
                       },
                       [&] { d.AdvanceTime(1000); }});
                // However it ended, a dialog whose read failed polls no more.
                if (!box_.boxes.empty()) {
                    const size_t boxes = box_.boxes.size();
                    d.AdvanceTime(5000);
                    EXPECT_EQ(box_.boxes.size(), boxes);
                }
                d.Key(0x1B);
            };
            ended = c.run(context_);
        };
        const int attempts = EveryCommand(job, [&](const emu::JournalEntry&, bool) {
            EXPECT_TRUE(ended);
            EXPECT_FALSE(TestModeRunning());
            EXPECT_LE(box_.boxes.size(), 1u);
        });
        EXPECT_GT(attempts, 2);
    }
}

TEST_F(FailureTest, AMotorTestEndsWithTheMotorOffAndTheScannerReleased) {
    Emulate(21);
    bool stoppedState = false;
    const auto job = [&] {
        box_.script = [&](DialogDriver& d) {
            d.Click(CUDlgStartStop::IDC_START);
            d.AdvanceTime(3000);
            if (d.Enabled(CUDlgStartStop::IDC_STOP))
                d.Click(CUDlgStartStop::IDC_STOP);
            stoppedState = d.Enabled(CUDlgStartStop::IDC_START) && d.Enabled(2) &&
                           !d.Enabled(CUDlgStartStop::IDC_STOP);
            d.Click(2);
        };
        CUDlgStartStop dlg;
        dlg.m_pContext = &context_;
        dlg.m_Kind = kKindConveyorMotor;
        dlg.DoModal();
        EXPECT_TRUE(dlg.IsEnded());
    };
    const int attempts = EveryCommand(job, [&](const emu::JournalEntry& struck, bool vanish) {
        EXPECT_TRUE(stoppedState);
        // The motor is off unless the stop itself failed or could not reach the scanner.
        if (!vanish && !IsTestModeStop(struck)) {
            EXPECT_FALSE(TestModeRunning());
        }
        if (IsStatusRead(struck) || IsTestModeStart(struck) || IsTestModeStop(struck)) {
            EXPECT_FALSE(box_.boxes.empty());
        }
    });
    EXPECT_GT(attempts, 4);
}

TEST_F(FailureTest, SelfTestsEndRedOrUntestedAtAFailingCommand) {
    struct Case {
        uint8_t model;
        bool memory;
    };
    for (const Case& c : {Case{33, true}, Case{22, false}}) {
        SCOPED_TRACE(c.memory ? "memory" : "ionizer");
        TearDown();
        SetUp();
        Emulate(c.model);
        std::string text;
        bool back = false;
        const auto run = [&](auto* tag) {
            using Dlg = std::remove_pointer_t<decltype(tag)>;
            box_.script = [&](DialogDriver& d) {
                d.Click(kSelfStart);
                d.AdvanceTime(100);
                text = d.Text(kSelfResult);
                back = d.Enabled(kSelfStart) && d.Enabled(2);
                d.Click(2);
            };
            Dlg dlg;
            dlg.m_pContext = &context_;
            dlg.DoModal();
        };
        const auto job = [&] {
            if (c.memory) {
                run(static_cast<CUDlgMemTest*>(nullptr));
            } else {
                run(static_cast<CUDlgIonizerTest*>(nullptr));
            }
        };
        job();
        ASSERT_EQ(text, "Complete");
        EveryCommand(job, [&](const emu::JournalEntry& struck, bool) {
            EXPECT_TRUE(back);
            // The scanner ends a self test by itself: no stop follows a failed read.
            if (!IsStatusRead(struck) && !IsTestModeStart(struck))
                return;
            // A run that did not see the scanner finish shows no success.
            EXPECT_NE(text, "Complete");
            EXPECT_FALSE(box_.boxes.empty());
        });
    }
}

}  // namespace
}  // namespace hwtest
