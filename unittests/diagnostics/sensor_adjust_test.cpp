// The sensor adjustment dialogs on an emulated scanner, on virtual time: the bent-paper
// levels, states and automatic adjustment; the double-feed detector's levels, frequency
// lists and automatic adjustment; its live test; the detection length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/bent_paper_dlg.h"
#include "diagnostics/double_feed_adjust_dlg.h"
#include "diagnostics/double_feed_length_dlg.h"
#include "diagnostics/double_feed_test_dlg.h"
#include "platform/os/clock.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/adjust_values.h"
#include "scanner/counter_records.h"
#include "scanner/scanner_status.h"
#include "scsi/test_commands.h"
#include "unittests/diagnostics/hw_fixture.h"

namespace hwtest {
namespace {

using ui::headless::DialogDriver;
using Bent = CUDlgAdjustBentPaperSensor;
using Test9 = CUDlgDoubleFeedTest2;

// kOk and kCancel are the usual dialog ids for OK and Cancel, and kEscape is the Escape key code.
constexpr unsigned kCancel = 2;
constexpr unsigned kOk = 1;
constexpr unsigned kEscape = 0x1B;
constexpr const char* kFinished = "Finished Adjusting.";
constexpr const char* kFailed = "Failed to adjust!";

// The emulator's bent-paper defaults, left 1 to right 3.
const std::vector<std::string> kDefaultLevels = {"155", "156", "157", "153", "154", "158"};

class SensorAdjustTest : public HwTest {
protected:
    // A scanner of this model in place of the one before.
    void Fresh(uint8_t model) {
        // TearDown and SetUp first, so the new model starts with an empty journal, default blocks
        // and no faults.
        TearDown();
        SetUp();
        Emulate(model);
    }
    // Byte 4 of the stored sensor-status block holds one bit per bent-paper sensor, left 1 in bit
    // 0. For example, 0x15 sets bits 0, 2 and 4, which shows ON, OFF, ON, OFF, ON, OFF.
    void SetBentBits(uint8_t bits) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.blocks.Stored(kDataTypeSensorStatus)[4] = bits;
            return 0;
        });
    }
    // How long the emulated adjustment takes, and the sensor bits it leaves behind.
    void SetBentAdjustment(uint32_t ms, uint8_t bits) {
        Scanner().Inspect([&](emu::ScannerState& s) {
            s.paperSensors.SetBentPaperAdjustment({ms, bits});
            return 0;
        });
    }
    // The bent-paper levels the scanner keeps, left 1 to right 3.
    std::vector<int> BentLevels() {
        // The block is stored right 3 first (R3 R2 R1 L3 L2 L1), so it is read back reversed. The
        // defaults {158, 154, 153, 157, 156, 155} give {155, 156, 157, 153, 154, 158}.
        const std::vector<uint8_t> b = Scanner().Inspect(
            [](emu::ScannerState& s) { return s.blocks.Block(kDataTypeBentPaperLevels); });
        return {b[5], b[4], b[3], b[2], b[1], b[0]};
    }
    intptr_t RunBent(std::function<void(DialogDriver&)> script) {
        // The script runs once the dialog opens; AllMet then checks that it and any expected boxes
        // were all used.
        driver_.ExpectDialog(Bent::IDD, std::move(script));
        Bent dlg;
        dlg.m_pContext = &context_;
        const intptr_t end = dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
        return end;
    }
    // The double-feed test's starts and stops (the wake-ups stop the sleep test, code 5).
    std::vector<int> DoubleFeedTestModes() {
        std::vector<int> out;
        // The low six bits hold the test code. START's 0x89 and STOP's 0x09 differ only in the top
        // bit, and both pass this mask.
        for (int b : FirstBytes(kDataTypeTestMode)) {
            if ((b & 0x3F) == kTestDoubleFeed)
                out.push_back(b);
        }
        return out;
    }
    // What the scanner returns on a read of the double-feed settings; byte 3 is the frequency code
    // (see OneDetectorModelsShowTheCentreAndFrequencyModelsSendTheCode).
    std::vector<uint8_t> SendBlock() {
        return Scanner().Inspect(
            [](emu::ScannerState& s) { return s.blocks.Block(kDataTypeDoubleFeedSettingsRead); });
    }
};

TEST_F(SensorAdjustTest, BentPaperShowsSixSensorsOrTheColourModelsFour) {
    struct Case {
        uint8_t model;
        bool thirdRows;
        std::vector<std::string> states;  // left 1 to right 3; "" for a hidden row
    };
    const Case cases[] = {
        {17, true, {"ON", "OFF", "ON", "OFF", "ON", "OFF"}},
        {22, false, {"ON", "OFF", "", "OFF", "ON", ""}},
    };
    for (const Case& c : cases) {
        // Cast so that the uint8_t model prints as a number, not as a character.
        SCOPED_TRACE(int(c.model));
        Fresh(c.model);
        SetBentBits(0x15);
        RunBent([&](DialogDriver& d) {
            for (int i = 0; i < 6; ++i) {
                // Entries 2 and 5 are left 3 and right 3, the rows hidden on model 22. Every other
                // row must be visible on both models.
                const bool third = i == 2 || i == 5;
                const bool shown = !third || c.thirdRows;
                EXPECT_EQ(d.Visible(Bent::kLevelIds[i]), shown) << i;
                EXPECT_EQ(d.Visible(Bent::kLabelIds[i]), shown) << i;
                EXPECT_EQ(d.Visible(Bent::kSpinIds[i]), shown) << i;
                EXPECT_EQ(d.Visible(Bent::kStateIds[i]), shown) << i;
                if (shown) {
                    EXPECT_EQ(d.Text(Bent::kLevelIds[i]), kDefaultLevels[i]) << i;
                    EXPECT_EQ(d.Text(Bent::kStateIds[i]), c.states[i]) << i;
                }
            }
            d.Click(kCancel);
        });
        // Nothing changed: Cancel writes nothing.
        EXPECT_TRUE(Writes(kDataTypeBentPaperLevels).empty());
    }
}

TEST_F(SensorAdjustTest, BentPaperCancelPutsTheFirstLevelsBackOnlyAfterAChange) {
    struct Case {
        uint8_t model;
        // The levels before the change were {155, 156, 157, 153, 154, 158}; Update sends only left
        // 1 as 200, in the block's right-3-first order.
        std::vector<uint8_t> updated;   // the block &Update writes: R3 R2 R1 L3 L2 L1 0 0
        std::vector<uint8_t> restored;  // the block Cancel writes
    };
    const Case cases[] = {
        {17, {158, 154, 153, 157, 156, 200, 0, 0}, {158, 154, 153, 157, 156, 155, 0, 0}},
        // The third sensors go as 0 on the colour models.
        {22, {0, 154, 153, 0, 156, 200, 0, 0}, {0, 154, 153, 0, 156, 155, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        Fresh(c.model);
        RunBent([&](DialogDriver& d) {
            // Left 1 set to 200 is the change that makes Cancel write the first levels back.
            d.SetText(Bent::kLevelIds[0], "200");
            d.Click(Bent::IDC_UPDATE);
            EXPECT_EQ(d.Text(Bent::kLevelIds[0]), "200");
            d.Click(kCancel);
        });
        EXPECT_EQ(Writes(kDataTypeBentPaperLevels),
                  (std::vector<std::vector<uint8_t>>{c.updated, c.restored}));
    }
}

TEST_F(SensorAdjustTest, BentPaperOkMakesTheLevelsPermanent) {
    Emulate(17);
    EXPECT_EQ(RunBent([&](DialogDriver& d) {
                  // kLevelIds[5] is right 3, so 255 shows up as the last value of BentLevels.
                  d.SetText(Bent::kLevelIds[5], "255");
                  d.Click(kOk);
              }),
              ui::IDOK);
    EXPECT_EQ(BentLevels(), (std::vector<int>{155, 156, 157, 153, 154, 255}));
}

TEST_F(SensorAdjustTest, BentPaperLevelsOutsideTheRangeAreRefused) {
    Emulate(17);
    // The limits are 153 and 255: 152 and 256 lie just outside them, and each gets its own box.
    const std::string box = "Please enter an integer between 153 and 255.";
    driver_.ExpectBox(box, ui::IDOK).ExpectBox(box, ui::IDOK);
    RunBent([&](DialogDriver& d) {
        d.SetText(Bent::kLevelIds[1], "152");
        d.Click(Bent::IDC_UPDATE);
        // A refused Update leaves the focus on the refused level.
        EXPECT_EQ(d.dialog().GetFocus(), Bent::kLevelIds[1]);
        d.SetText(Bent::kLevelIds[1], "256");
        d.Click(kOk);
        // A refused OK leaves the dialog open.
        EXPECT_FALSE(d.dialog().IsEnded());
        d.SetText(Bent::kLevelIds[1], "156");
        d.Click(kCancel);
    });
    // The refused levels never went out; Cancel at most puts the first levels back.
    for (const std::vector<uint8_t>& w : Writes(kDataTypeBentPaperLevels))
        EXPECT_EQ(w, (std::vector<uint8_t>{158, 154, 153, 157, 156, 155, 0, 0}));
    // Nothing was kept: the scanner still holds the emulator's defaults.
    EXPECT_EQ(BentLevels(), (std::vector<int>{155, 156, 157, 153, 154, 158}));
}

TEST_F(SensorAdjustTest, BentPaperAdjustmentIsJudgedOnAFreshReadAfterANormalEnd) {
    struct Case {
        const char* name;
        uint8_t model;
        uint32_t adjustMs;
        uint8_t bits;
        std::function<void(emu::EmulatedScanner&)> fault;  // struck once the dialog is open
        std::vector<std::string> boxes;
        uint32_t waitedMs;  // virtual time from the click to the result
    };
    // Every later read of the sensor status fails with not ready, so the dialog cannot judge the
    // states again after the adjustment.
    const auto failStatusRereads = [](emu::EmulatedScanner& s) {
        emu::Fault f;
        f.opcode = 0xE0;
        f.dataType = kDataTypeSensorStatus;
        f.count = 0;
        f.sense = emu::kSenseNotReady;
        s.AddFault(f);
    };
    // Worked waits: 3000 ms of adjustment plus 1000 ms after the end gives 4000; model 22 with
    // 1000 ms gives 2000. In "scanner lost", the scanner goes at the second status read, 200 ms
    // in. An empty box text accepts any text at that place.
    const Case cases[] = {
        // The wait: a status read every 200 ms until byte 0 is 0, then 1000 ms more.
        {"passes", 17, 3000, 0x3F, nullptr, {kFinished}, 4000},
        {"a sensor left off", 17, 3000, 0x1F, nullptr, {kFailed}, 4000},
        {"four sensors", 22, 1000, 0x1B, nullptr, {kFinished}, 2000},
        // A scanner that never reports the end is given up after 120 s.
        {"times out", 17, 200000, 0x3F, nullptr, {kFailed}, 120000},
        // Bits that were on before the adjustment do not pass it when the scanner is gone.
        {"scanner lost",
         17,
         3000,
         0x3F,
         [](emu::EmulatedScanner& s) { s.VanishAt(2, 0xE0, kDataTypeScannerStatus); },
         {"Scanner is not ready.", kVanishedBox, kFailed},
         200},
        {"states not read again", 17, 3000, 0x3F, failStatusRereads, {"", kFailed}, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.model);
        // All six sensors are ON before the adjustment, so a pass must come from the states read
        // after it.
        SetBentBits(0x3F);
        SetBentAdjustment(c.adjustMs, c.bits);
        // This backend takes the place of the driver: it records every box's text in boxes.boxes,
        // answers it and runs boxes.script on the dialog.
        AnyBox boxes;
        ui::headless::HeadlessBackend backend(&boxes);
        ui::SetBackend(&backend);
        uint32_t waited = 0;
        boxes.script = [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(Bent::kStateIds[0]), "ON");
            if (c.fault)
                c.fault(Scanner());
            const uint32_t start = os::GetTickCount();
            d.Click(Bent::IDC_ADJUST);
            // The click returns only after the adjustment is judged, so this is the virtual time
            // the wait took.
            waited = os::GetTickCount() - start;
            d.Click(kCancel);
        };
        Bent dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
        // Unset before the local backend goes out of scope at the end of the iteration.
        ui::SetBackend(nullptr);
        ASSERT_EQ(boxes.boxes.size(), c.boxes.size()) << boxes.boxes[0];
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            if (!c.boxes[i].empty()) {
                EXPECT_EQ(boxes.boxes[i], c.boxes[i]) << i;
            }
        }
        EXPECT_EQ(waited, c.waitedMs);
        // Whatever the outcome, exactly one adjustment write went out, starting with 0x84.
        EXPECT_EQ(FirstBytes(kDataTypeAdjustment), std::vector<int>{0x84});
    }
}

TEST_F(SensorAdjustTest, BentPaperStatesFollowTheAdjustment) {
    Emulate(17);
    // The sensors are all OFF before, and the adjustment leaves all six ON.
    SetBentBits(0);
    SetBentAdjustment(600, 0x3F);
    driver_.ExpectBox(kFinished, ui::IDOK);
    RunBent([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(Bent::kStateIds[5]), "OFF");
        d.Click(Bent::IDC_ADJUST);
        for (unsigned id : Bent::kStateIds)
            EXPECT_EQ(d.Text(id), "ON");
        d.Click(kCancel);
    });
}

// ---- the double-feed detector's levels (180) ----

class DoubleFeedAdjustTest : public SensorAdjustTest {
protected:
    // Runs the adjust dialog with centre 100, left 90 and right 110, and the given frequency code.
    // The runner counts its calls, starts the scanner's adjustment and polls until status byte 0
    // is 0.
    intptr_t RunAdjust(int frequencyCode, std::function<void(DialogDriver&)> script,
                       CUDlgDoubleFeedAdjust2* out = nullptr) {
        driver_.ExpectDialog(CUDlgDoubleFeedAdjust2::IDD, std::move(script));
        CUDlgDoubleFeedAdjust2 dlg;
        dlg.m_pContext = &context_;
        dlg.m_CentreLevel = 100;
        dlg.m_LeftLevel = 90;
        dlg.m_RightLevel = 110;
        dlg.SetFrequencyCode(frequencyCode);
        dlg.m_RunAutoAdjust = [&](CScannerContext* ctx) {
            ++runs_;
            // The runner's job: the scanner's adjustment, watched to its end.
            ASSERT_EQ(StartDoubleFeedAutoAdjust(ctx->hostAdapterId, ctx->targetId), 1);
            CScannerStatus status;
            status.context = ctx;
            // The loop ends on status byte 0 becoming 0 or on a failed read.
            while (status.Read(0) && status.statusByte0 != 0) {
            }
        };
        const intptr_t end = dlg.DoModal();
        // dlg is local, so the fields the callers check are copied into the holder the caller
        // passed in.
        if (out != nullptr) {
            out->m_CentreLevel = dlg.m_CentreLevel;
            out->m_FrequencyIndex = dlg.m_FrequencyIndex;
        }
        EXPECT_TRUE(driver_.AllMet());
        return end;
    }
    int runs_ = 0;
};

TEST_F(DoubleFeedAdjustTest, ColumnsAndFrequencyFollowTheModel) {
    struct Case {
        uint8_t model;
        bool frequency;
        bool sides;
        int entries;
        const char* selected;
    };
    // Code 0 selects "220" on the frequency lists of models 12 and 13, and "210" on models 20 and
    // 22, where the list is hidden. Only model 20 shows the left and right columns.
    const Case cases[] = {
        {12, true, false, 3, "220"},
        {13, true, false, 9, "220"},
        {20, false, true, 3, "210"},
        {22, false, false, 3, "210"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        Fresh(c.model);
        RunAdjust(0, [&](DialogDriver& d) {
            EXPECT_EQ(d.Visible(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY), c.frequency);
            EXPECT_EQ(d.Visible(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY_LABEL), c.frequency);
            // The ids are taken as they stand: the side columns' controls, visible only when
            // c.sides is set.
            for (unsigned id : {1310u, 1312u, 1286u, 1287u, 1290u, 1291u})
                EXPECT_EQ(d.Visible(id), c.sides) << id;
            EXPECT_TRUE(d.Visible(CUDlgDoubleFeedAdjust2::IDC_CENTRE));
            EXPECT_EQ(d.dialog().GetCount(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY), c.entries);
            const int sel = d.dialog().GetCurSel(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY);
            EXPECT_EQ(d.dialog().GetItemString(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY, sel),
                      c.selected);
            EXPECT_EQ(d.Text(CUDlgDoubleFeedAdjust2::IDC_CENTRE), "100");
            d.Click(kCancel);
        });
    }
}

TEST_F(DoubleFeedAdjustTest, CodeMinusTwoIsIn215OnlyInTheNineFrequencyList) {
    // Model 13 has the double-feed frequency flag and the nine frequencies; 12 the three.
    Emulate(13);
    CUDlgDoubleFeedAdjust2 adjust;
    adjust.m_pContext = &context_;
    // On the nine-frequency list, code -2 is entry 3, "215".
    adjust.SetFrequencyCode(-2);
    EXPECT_EQ(adjust.m_FrequencyIndex, 3);
    EXPECT_EQ(ui::LoadString(DoubleFeedFrequencies(true)[3].stringId), "215");
    // The test dialog holds the same list.
    CDoubleFeedSettings settings;
    settings.Init(&context_);
    Test9 test;
    // The test dialog's frequency code is -2; its levels 1, 2 and 3 play no part here.
    test.SetInitialLevels(1, 2, 3, -2, &settings);
    EXPECT_EQ(test.m_FrequencyIndex, 3);
    TearDown();
    SetUp();
    Emulate(12);
    // On the three-frequency list -2 has no entry, and two error boxes are expected here.
    driver_.ExpectBox("Double feed frequency error.", ui::MB_OK, ui::IDOK);
    driver_.ExpectBox("Double feed frequency error.", ui::MB_OK, ui::IDOK);
    CUDlgDoubleFeedAdjust2 three;
    three.m_pContext = &context_;
    three.SetFrequencyCode(1);
    three.SetFrequencyCode(-2);
    // The adjust dialog keeps entry 2, which code 1 chose, while the test dialog below is left at
    // -1.
    EXPECT_EQ(three.m_FrequencyIndex, 2);  // "230" kept
    CDoubleFeedSettings settings12;
    settings12.Init(&context_);
    Test9 test12;
    test12.SetInitialLevels(1, 2, 3, -2, &settings12);
    EXPECT_EQ(test12.m_FrequencyIndex, -1);
    EXPECT_TRUE(driver_.AllMet());
}

TEST_F(DoubleFeedAdjustTest, OkWaitsForAFrequency) {
    Emulate(12);
    driver_.ExpectBox("Double feed frequency error.", ui::IDOK);
    CUDlgDoubleFeedAdjust2 result;
    EXPECT_EQ(RunAdjust(
                  7,
                  [&](DialogDriver& d) {
                      // With code 7 the first OK does not end the dialog. After entry 0 is chosen,
                      // the second OK ends it with IDOK, and index 0 is copied out.
                      d.Click(kOk);
                      EXPECT_FALSE(d.dialog().IsEnded());
                      d.Select(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY, 0);
                      d.Click(kOk);
                  },
                  &result),
              ui::IDOK);
    EXPECT_EQ(result.m_FrequencyIndex, 0);
}

TEST_F(DoubleFeedAdjustTest, TheTestPaperPromptComesOnTwentyNotOnTwelve) {
    struct Case {
        uint8_t model;
        bool prompt;
        int answer;
        int runs;
        const char* centre;  // after the adjustment
    };
    // Model 20 asks for the test paper first: OK runs the adjustment, Cancel skips it and the
    // centre stays at 100. Model 12 runs it without asking. The emulated adjustment gives centre
    // 146, left 138 and right 154.
    const Case cases[] = {
        {20, true, ui::IDOK, 1, "146"},
        {20, true, ui::IDCANCEL, 0, "100"},
        {12, false, 0, 1, "146"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.model) << " " << c.answer);
        Fresh(c.model);
        runs_ = 0;
        if (c.prompt) {
            driver_.ExpectBox(
                "Please set the Shading Adjustment test paper in the ADF in the Portrait "
                "orientation.",
                ui::MB_OKCANCEL | ui::MB_ICONQUESTION, c.answer);
        }
        RunAdjust(0, [&](DialogDriver& d) {
            d.Click(CUDlgDoubleFeedAdjust2::IDC_ADJUST);
            EXPECT_EQ(d.Text(CUDlgDoubleFeedAdjust2::IDC_CENTRE), c.centre);
            if (c.model == 20 && c.runs == 1) {
                EXPECT_EQ(d.Text(CUDlgDoubleFeedAdjust2::IDC_LEFT), "138");
                EXPECT_EQ(d.Text(CUDlgDoubleFeedAdjust2::IDC_RIGHT), "154");
            }
            d.Click(kCancel);
        });
        EXPECT_EQ(runs_, c.runs);
        // One adjustment write goes out per run, and none when the prompt was cancelled.
        EXPECT_EQ(FirstBytes(kDataTypeAdjustment).size(), size_t(c.runs));
    }
}

TEST_F(DoubleFeedAdjustTest, WithoutARunnerTheAdjustmentIsNotOffered) {
    Emulate(12);
    driver_.ExpectDialog(CUDlgDoubleFeedAdjust2::IDD, [](DialogDriver& d) {
        // No m_RunAutoAdjust was set, so Adjust is disabled.
        EXPECT_FALSE(d.Enabled(CUDlgDoubleFeedAdjust2::IDC_ADJUST));
        d.Click(kCancel);
    });
    CUDlgDoubleFeedAdjust2 dlg;
    dlg.m_pContext = &context_;
    dlg.DoModal();
    EXPECT_TRUE(driver_.AllMet());
}

// ---- the detection length (170) ----

TEST_F(SensorAdjustTest, TheLengthStepsAreClampedToFiveAndThirty) {
    // The spin keeps the platform's default range (100 down to 0): its up arrow steps down.
    struct Case {
        const char* start;
        bool up;
        const char* shown;
    };
    // Since the arrows run backwards, SpinDown steps up: 29 gives 30, and 30 gives 31, held at 30.
    // SpinUp steps down: 6 gives 5, and 5 gives 4, held at 5.
    const Case cases[] = {{"30", false, "30"},
                          {"5", true, "5"},
                          {"6", true, "5"},
                          {"29", false, "30"},
                          {"17", false, "18"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        driver_.ExpectDialog(UDlgDoubleFeedLength::IDD, [&](DialogDriver& d) {
            d.SetText(UDlgDoubleFeedLength::IDC_LENGTH, c.start);
            if (c.up)
                d.SpinUp(UDlgDoubleFeedLength::IDC_LENGTH_SPIN);
            else
                d.SpinDown(UDlgDoubleFeedLength::IDC_LENGTH_SPIN);
            EXPECT_EQ(d.Text(UDlgDoubleFeedLength::IDC_LENGTH), c.shown);
            d.Click(kOk);
        });
        UDlgDoubleFeedLength dlg;
        EXPECT_EQ(dlg.DoModal(), ui::IDOK);
        // After OK, m_Length holds the value shown in the field.
        EXPECT_EQ(std::to_string(dlg.m_Length), c.shown);
    }
    EXPECT_TRUE(driver_.AllMet());
}

TEST_F(SensorAdjustTest, ALengthOutsideTheRangeIsRefusedByOk) {
    // 4 is one below the lower limit of 5.
    driver_.ExpectBox("Please enter an integer between 5 and 30.", ui::IDOK);
    driver_.ExpectDialog(UDlgDoubleFeedLength::IDD, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(UDlgDoubleFeedLength::IDC_LENGTH), "12");
        d.SetText(UDlgDoubleFeedLength::IDC_LENGTH, "4");
        d.Click(kOk);
        // The refused OK leaves the dialog open, and Cancel then ends it with IDCANCEL.
        EXPECT_FALSE(d.dialog().IsEnded());
        d.Click(kCancel);
    });
    UDlgDoubleFeedLength dlg;
    dlg.m_Length = 12;
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(driver_.AllMet());
}

// ---- the live double-feed test (177) ----

class DoubleFeedTestTest : public SensorAdjustTest {
protected:
    void RunTest(std::function<void(DialogDriver&)> script) {
        // The dialog starts from what the scanner holds. The cast to int8_t keeps negative codes
        // such as -2 signed.
        CDoubleFeedSettings settings;
        settings.Init(&context_);
        ASSERT_EQ(settings.Read(), 1);
        driver_.ExpectDialog(Test9::IDD, std::move(script));
        Test9 dlg;
        dlg.SetInitialLevels(settings.leftSendLevel, settings.centreSendLevel,
                             settings.rightSendLevel, static_cast<int8_t>(settings.frequencyCode),
                             &settings);
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
    }
    // A running test turns START, Cancel and the system Close off, turns STOP on and holds the
    // scanner. A stopped test is the reverse of each of these.
    static void ExpectRunning(DialogDriver& d, bool running) {
        EXPECT_EQ(d.Enabled(Test9::IDC_START), !running);
        EXPECT_EQ(d.Enabled(Test9::IDC_STOP), running);
        EXPECT_EQ(d.Enabled(kCancel), !running);
        EXPECT_EQ(d.dialog().IsSystemMenuCloseEnabled(), !running);
        EXPECT_EQ(IsScannerHeld(), running ? 1 : 0);
        EXPECT_EQ(static_cast<Test9&>(d.dialog()).m_Running, running ? 1 : 0);
    }
};

TEST_F(DoubleFeedTestTest, StartShowsResponsesThatFollowTheSpinsAndStopEndsTheTest) {
    Emulate(21);  // three detectors
    RunTest([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(Test9::IDC_CENTRE), "128");
        EXPECT_EQ(d.Text(Test9::IDC_CENTRE_RESPONSE), "");
        d.Click(Test9::IDC_START);
        ExpectRunning(d, true);
        EXPECT_EQ(d.dialog().GetFocus(), Test9::IDC_STOP);
        // The emulator answers eight times the send level: 128 gives 1024.
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(Test9::IDC_LEFT_RESPONSE), "1024");
        EXPECT_EQ(d.Text(Test9::IDC_CENTRE_RESPONSE), "1024");
        EXPECT_EQ(d.Text(Test9::IDC_RIGHT_RESPONSE), "1024");
        // A spin step goes to the scanner at once and the responses follow it.
        d.SpinUp(Test9::IDC_CENTRE_SPIN);
        d.SpinDown(Test9::IDC_RIGHT_SPIN);
        // One step moves the centre from 128 to 129, so its response becomes 1032; the right moves
        // to 127 and gives 1016.
        EXPECT_EQ(d.Text(Test9::IDC_CENTRE), "129");
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(Test9::IDC_CENTRE_RESPONSE), "1032");
        EXPECT_EQ(d.Text(Test9::IDC_RIGHT_RESPONSE), "1016");
        // A typed level goes when the field loses the focus.
        d.SetText(Test9::IDC_LEFT, "100");
        // Moving the focus to the centre field sends left 100, which gives 800.
        d.Focus(Test9::IDC_CENTRE);
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(Test9::IDC_LEFT_RESPONSE), "800");
        d.Click(Test9::IDC_STOP);
        ExpectRunning(d, false);
        // After STOP, 2000 ms of virtual time add no level reads, so the timer is off.
        const size_t reads = Reads(kDataTypeDoubleFeedSensorLevels);
        d.AdvanceTime(2000);
        EXPECT_EQ(Reads(kDataTypeDoubleFeedSensorLevels), reads);
        d.Click(kCancel);
    });
    EXPECT_EQ(DoubleFeedTestModes(), (std::vector<int>{0x89, 0x09}));
    // START's levels, the two spin steps and the typed level, in order: centre, left, right;
    // the click on STOP takes the focus from the centre field, which sends them once more.
    const std::vector<std::vector<uint8_t>> writes = Writes(kDataTypeDoubleFeedSettingsWrite);
    // writes[3] is the typed level, sent after the two spin steps, in the order centre, left,
    // right.
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(std::vector<uint8_t>(writes[0].begin(), writes[0].begin() + 3),
              (std::vector<uint8_t>{128, 128, 128}));
    EXPECT_EQ(std::vector<uint8_t>(writes[3].begin(), writes[3].begin() + 3),
              (std::vector<uint8_t>{129, 100, 127}));
    // What the test wrote stays in the scanner.
    const std::vector<uint8_t> kept = SendBlock();
    EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.begin() + 3),
              (std::vector<uint8_t>{129, 100, 127}));
}

// A level past 255 left for another level while the test runs: one box, the test stopped
// once, and the focus back on the refused level.
TEST_F(DoubleFeedTestTest, ALevelOutOfRangeLeftForAnotherStopsTheTestWithOneBox) {
    Emulate(21);
    driver_.ExpectBox("Please enter an integer between 0 and 255.", ui::IDOK);
    RunTest([&](DialogDriver& d) {
        d.Click(Test9::IDC_START);
        d.SetText(Test9::IDC_LEFT, "300");
        // The click on the centre field takes the focus from the refused left level, which
        // triggers the check.
        d.Click(Test9::IDC_CENTRE);
        EXPECT_EQ(driver_.Boxes().size(), 1u);
        ExpectRunning(d, false);
        EXPECT_EQ(d.dialog().GetFocus(), Test9::IDC_LEFT);
        d.Click(kCancel);
    });
    EXPECT_EQ(DoubleFeedTestModes(), (std::vector<int>{0x89, 0x09}));
}

// What the user does with a level past 255 in an edit: a click on another level's spin or
// on its own, or another frequency chosen.
enum class AfterRefused { OtherSpin, OwnSpin, Frequency };

// edit is the level that gets 300, after decides what the user does next, and running decides
// whether START was clicked first.
struct RefusedLevelCase {
    const char* name;
    uint8_t model;
    unsigned edit;
    AfterRefused after;
    bool running;
};

// Lets gtest print a case by its name.
void PrintTo(const RefusedLevelCase& c, std::ostream* out) {
    *out << c.name;
}

class DoubleFeedRefusedLevelTest : public DoubleFeedTestTest,
                                   public ::testing::WithParamInterface<RefusedLevelCase> {};

// One box, no step from the level before and nothing written; a running test stopped once;
// the refused level kept with the focus back on it, its text selected whole.
TEST_P(DoubleFeedRefusedLevelTest, TakesNoStepAndWritesNothing) {
    const RefusedLevelCase& c = GetParam();
    Emulate(c.model);
    driver_.ExpectBox("Please enter an integer between 0 and 255.", ui::IDOK);
    RunTest([&](DialogDriver& d) {
        if (c.running)
            d.Click(Test9::IDC_START);
        // Cleared after START, so the writes and test modes checked below are only those that
        // follow the refused level. A running case therefore shows only the stop, 0x09.
        Scanner().ClearJournal();
        // Kept so the checks can show that the other spin took no step and that the frequency
        // choice was undone.
        const std::string centre = d.Text(Test9::IDC_CENTRE);
        const int frequency = d.dialog().GetCurSel(Test9::IDC_FREQUENCY);
        d.SetText(c.edit, "300");
        switch (c.after) {
            case AfterRefused::OtherSpin:
                d.SpinUp(Test9::IDC_CENTRE_SPIN);
                break;
            case AfterRefused::OwnSpin:
                d.SpinUp(Test9::IDC_LEFT_SPIN);
                break;
            case AfterRefused::Frequency:
                // The next entry in the list.
                d.Select(Test9::IDC_FREQUENCY, frequency + 1);
                break;
        }
        EXPECT_EQ(driver_.Boxes().size(), 1u);
        ExpectRunning(d, false);
        EXPECT_TRUE(Writes(kDataTypeDoubleFeedSettingsWrite).empty());
        EXPECT_EQ(DoubleFeedTestModes(), c.running ? std::vector<int>{0x09} : std::vector<int>{});
        EXPECT_EQ(d.dialog().GetCurSel(Test9::IDC_FREQUENCY), frequency);
        if (c.edit != Test9::IDC_CENTRE) {
            EXPECT_EQ(d.Text(Test9::IDC_CENTRE), centre);
        }
        EXPECT_EQ(d.dialog().GetFocus(), c.edit);
        EXPECT_EQ(d.Text(c.edit), "300");
        const ui::Control& edit = *d.dialog().GetDlgItem(c.edit);
        // Selection 0 to 3 covers all of "300", so typing replaces it.
        EXPECT_EQ(edit.selStart, 0u);
        EXPECT_EQ(edit.selEnd, 3u);
        d.Click(kCancel);
    });
}

// Three detectors on model code 21; the frequency choice on model code 13, one detector.
INSTANTIATE_TEST_SUITE_P(
    Ways, DoubleFeedRefusedLevelTest,
    ::testing::Values(
        RefusedLevelCase{"OtherSpinRunning", 21, Test9::IDC_LEFT, AfterRefused::OtherSpin, true},
        RefusedLevelCase{"OtherSpinStopped", 21, Test9::IDC_LEFT, AfterRefused::OtherSpin, false},
        RefusedLevelCase{"OwnSpinRunning", 21, Test9::IDC_LEFT, AfterRefused::OwnSpin, true},
        RefusedLevelCase{"FrequencyRunning", 13, Test9::IDC_CENTRE, AfterRefused::Frequency, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoubleFeedTestTest, OneDetectorModelsShowTheCentreAndFrequencyModelsSendTheCode) {
    // Model 13 has one detector and the nine frequencies.
    Emulate(13);  // the nine frequencies, one detector
    RunTest([&](DialogDriver& d) {
        for (unsigned id : {Test9::IDC_LEFT, Test9::IDC_RIGHT, Test9::IDC_LEFT_RESPONSE,
                            Test9::IDC_RIGHT_RESPONSE, 1310u, 1312u})
            EXPECT_FALSE(d.Visible(id)) << id;
        EXPECT_TRUE(d.Visible(Test9::IDC_FREQUENCY));
        // The scanner's code 2 is "225".
        EXPECT_EQ(d.dialog().GetCurSel(Test9::IDC_FREQUENCY), 5);
        d.Click(Test9::IDC_START);
        d.Select(Test9::IDC_FREQUENCY, 3);  // "215"
        d.AdvanceTime(500);
        EXPECT_EQ(d.Text(Test9::IDC_CENTRE_RESPONSE), "1024");
        d.Click(Test9::IDC_STOP);
        d.Click(kCancel);
    });
    // "215" is entry 3, which the scanner keeps as code -2 in byte 3 of its settings.
    EXPECT_EQ(static_cast<int8_t>(SendBlock()[3]), -2);
}

TEST_F(DoubleFeedTestTest, EnterIsIgnoredWhileTheTestRuns) {
    Emulate(21);
    RunTest([&](DialogDriver& d) {
        d.Click(Test9::IDC_START);
        // While the test runs, Enter, Escape and Close must all leave the dialog open and the test
        // running.
        EnterOutsideButtons(d);
        d.Key(kEscape);
        d.Close();
        EXPECT_FALSE(d.dialog().IsEnded());
        ExpectRunning(d, true);
        d.Click(Test9::IDC_STOP);
        // Once the test is stopped, the same Enter ends the dialog with IDOK.
        EnterOutsideButtons(d);
        EXPECT_TRUE(d.dialog().IsEnded());
        EXPECT_EQ(d.dialog().EndCode(), ui::IDOK);
    });
    EXPECT_EQ(DoubleFeedTestModes(), (std::vector<int>{0x89, 0x09}));
}

TEST_F(DoubleFeedTestTest, LevelsTheScannerDidNotTakeStartNoTest) {
    struct Case {
        const char* name;
        const char* centre;
        std::string box;
        bool failWrite;
    };
    // 256 is refused by the dialog with its range box. A scanner that refuses the settings write
    // gives one box, whose text is not checked.
    const Case cases[] = {
        {"out of range", "256", "Please enter an integer between 0 and 255.", false},
        {"write refused", "130", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Emulate(21);
        AnyBox boxes;
        ui::headless::HeadlessBackend backend(&boxes);
        ui::SetBackend(&backend);
        boxes.script = [&](DialogDriver& d) {
            d.SetText(Test9::IDC_CENTRE, c.centre);
            if (c.failWrite) {
                emu::Fault f;
                // A write of the double-feed settings fails with not ready.
                f.opcode = 0xE1;
                f.dataType = kDataTypeDoubleFeedSettingsWrite;
                f.sense = emu::kSenseNotReady;
                Scanner().AddFault(f);
            }
            d.Click(Test9::IDC_START);
            ExpectRunning(d, false);
            d.AdvanceTime(1000);
            d.Click(kCancel);
        };
        CDoubleFeedSettings settings;
        settings.Init(&context_);
        ASSERT_EQ(settings.Read(), 1);
        Test9 dlg;
        dlg.SetInitialLevels(128, 128, 128, 0, &settings);
        dlg.DoModal();
        ui::SetBackend(nullptr);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        if (!c.box.empty()) {
            EXPECT_EQ(boxes.boxes[0], c.box);
        }
        // In both cases the test never started: no test-mode write went out and no levels were
        // read.
        EXPECT_TRUE(DoubleFeedTestModes().empty());
        EXPECT_EQ(Reads(kDataTypeDoubleFeedSensorLevels), 0);
    }
}

TEST_F(DoubleFeedTestTest, AScannerLostMidTestStopsIt) {
    Emulate(21);
    driver_.ExpectBox(kVanishedBox, ui::IDOK);
    RunTest([&](DialogDriver& d) {
        d.Click(Test9::IDC_START);
        d.AdvanceTime(500);
        // The scanner is gone from its next command on, so the following timer read fails.
        Scanner().VanishAt(1);
        d.AdvanceTime(500);
        // The read failure stopped the test and released the scanner, after one vanished box.
        ExpectRunning(d, false);
        d.Click(kCancel);
    });
}

// ---- the jobs with the scanner failing at each of their commands ----

class SensorAdjustEveryCommandTest : public EveryCommandTest {
protected:
    // Asks the emulator itself whether a test mode is still on, whatever the dialog believes.
    bool TestModeRunning() {
        return Scanner().Inspect([](emu::ScannerState& s) { return s.jobs.TestModeRunning(); });
    }
    static bool IsDataType(const emu::JournalEntry& e, uint8_t opcode, uint8_t dataType) {
        // A journal entry matches when its first CDB byte is the opcode and its third is the data
        // type; the size check guards entries too short to have one.
        return e.cdb.size() > 2 && e.cdb[0] == opcode && e.cdb[2] == dataType;
    }
};

TEST_F(SensorAdjustEveryCommandTest, BentPaperAdjustmentPassesOnlyWhenNothingFailed) {
    Emulate(17);
    Scanner().Inspect([](emu::ScannerState& s) {
        s.paperSensors.SetBentPaperAdjustment({600, 0x3F});
        return 0;
    });
    size_t opening = 0;
    box_.script = [&](DialogDriver& d) {
        // The journal size when the script starts counts the commands sent while the dialog
        // opened.
        opening = Scanner().Journal().size();
        d.Click(Bent::IDC_ADJUST);
        d.Click(kCancel);
    };
    const auto job = [&] {
        Scanner().ClearJournal();
        box_.boxes.clear();
        Bent dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
    };
    // A clean run gives the list of commands that is struck one by one below.
    job();
    ASSERT_EQ(box_.boxes, std::vector<std::string>{kFinished});
    const size_t openingCommands = opening;
    const std::vector<emu::JournalEntry> clean = Scanner().Journal();
    // For each n, the nth command either fails with not ready or finds the scanner gone, and the
    // job runs again.
    for (bool vanish : {false, true}) {
        for (size_t n = 1; n <= clean.size(); ++n) {
            SCOPED_TRACE(::testing::Message() << (vanish ? "vanish" : "fail") << " at " << n);
            Scanner().ClearFaults();
            Scanner().SetPresent(true);
            if (vanish) {
                Scanner().VanishAt(static_cast<uint32_t>(n));
            } else {
                Scanner().FailNthCommand(static_cast<uint32_t>(n), emu::kSenseNotReady);
            }
            job();
            ASSERT_FALSE(box_.boxes.empty());
            // The wake-ups' answers are not judged; any other failure from the adjustment's
            // start on fails it.
            const emu::JournalEntry& struck = clean[n - 1];
            const bool judged =
                struck.cdb[0] != 0x00 && !IsDataType(struck, 0xE1, kDataTypeTestMode);
            // A vanished scanner fails the adjustment anywhere. A failure during opening still
            // ends in kFinished. For example, with 5 opening commands, failing command 3 is judged
            // Finished, while failing command 6, if it is not a wake-up or a test-mode write, is
            // judged Failed.
            const bool fails = vanish || (n > openingCommands && judged);
            EXPECT_EQ(box_.boxes.back(), fails ? kFailed : kFinished);
            EXPECT_EQ(IsScannerHeld(), 0);
        }
    }
    // Leaves the emulator present and free of faults for the fixture's TearDown.
    Scanner().ClearFaults();
    Scanner().SetPresent(true);
}

TEST_F(SensorAdjustEveryCommandTest, DoubleFeedTestNeverStaysOnOrHoldsTheScanner) {
    Emulate(21);
    box_.script = [&](DialogDriver& d) {
        d.Click(Test9::IDC_START);
        d.AdvanceTime(500);
        d.SpinUp(Test9::IDC_CENTRE_SPIN);
        d.AdvanceTime(500);
        d.Click(Test9::IDC_STOP);
        d.Click(kCancel);
        EXPECT_TRUE(d.dialog().IsEnded());
    };
    CDoubleFeedSettings settings;
    settings.Init(&context_);
    const auto job = [&] {
        CDoubleFeedSettings record;
        record.Init(&context_);
        record.Read();
        Test9 dlg;
        dlg.SetInitialLevels(128, 128, 128, 0, &record);
        dlg.DoModal();
    };
    EveryCommand(job, [&](const emu::JournalEntry& struck, bool vanish) {
        // Stopping is not judged by the scanner's answer: only a stop that failed may leave
        // the test on.
        const bool stopStruck = IsDataType(struck, 0xE1, kDataTypeTestMode) &&
                                !struck.dataOut.empty() && struck.dataOut[0] == kTestDoubleFeed;
        // Only a vanished scanner or a struck stop may leave the test mode on.
        if (!vanish && !stopStruck) {
            EXPECT_FALSE(TestModeRunning());
        }
    });
}

TEST_F(SensorAdjustEveryCommandTest, BentPaperUpdateShowsWhatTheScannerKeeps) {
    Emulate(17);
    const auto left1 = [&] {
        return Scanner().Inspect(
            [](emu::ScannerState& s) { return s.blocks.Block(kDataTypeBentPaperLevels)[5]; });
    };
    std::string shown;
    box_.script = [&](DialogDriver& d) {
        d.SetText(Bent::kLevelIds[0], "200");
        d.Click(Bent::IDC_UPDATE);
        shown = d.Text(Bent::kLevelIds[0]);
        d.Click(kOk);
    };
    const auto job = [&] {
        // Left 1 is set back to 155 before each run, so each run starts from the same level.
        Scanner().Inspect([](emu::ScannerState& s) {
            s.blocks.Stored(kDataTypeBentPaperLevels)[5] = 155;
            return 0;
        });
        Bent dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
    };
    EveryCommand(job, [&](const emu::JournalEntry&, bool) {
        // Written or not, never anything but the old or the new level; a dialog that shows
        // another level than the scanner keeps has said why.
        EXPECT_TRUE(left1() == 155 || left1() == 200) << int(left1());
        if (shown != std::to_string(left1())) {
            EXPECT_FALSE(box_.boxes.empty()) << shown;
        }
    });
}

}  // namespace
}  // namespace hwtest
