// The test-mode dialogs with the scanner failing, and vanishing, at each command of a run
// in turn: no hang, the scanner released, no motor left on where the stop could still be
// sent, and no success shown for a self test whose end was not seen.
#include <gtest/gtest.h>

#include <type_traits>

#include "tests/ionizer_test_dlg.h"
#include "tests/mem_test_dlg.h"
#include "tests/start_stop_dlg.h"
#include "unittests/hwtests/hw_fixture.h"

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
};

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
