// The main window's sensor adjustments: each opens its dialog with the values it read, with
// the poll stopped, and the poll is back 10 ms after the dialog; a read that fails opens
// nothing and the poll restarts at five seconds. OK writes the dialog's values back.
#include <gtest/gtest.h>

#include "scanner/adjust_values.h"
#include "scsi/data_types.h"
#include "tests/bent_paper_dlg.h"
#include "tests/double_feed_adjust_dlg.h"
#include "tests/double_feed_length_dlg.h"
#include "tests/double_feed_test_dlg.h"
#include "unittests/app_main/app_fixture.h"

namespace apptest {
namespace {

const Emulated kLumifold9100{emu::EmulatedInterface::Aspi, "Dapne", "Lumifold 9100"};  // 21
const Emulated kModel37{emu::EmulatedInterface::Aspi, "VORDANIX", "QT-R7532C"};

class SensorAdjustCommandTest : public MainWindowTest {
protected:
    CCalverinDlg& Connect(const Emulated& model) {
        Attach({model});
        CCalverinDlg& dlg = Open(1);
        AttachPastFilters();
        EXPECT_EQ(dlg.m_Context.connected, 1);
        return dlg;
    }
    size_t StatusReads() {
        size_t n = 0;
        for (const emu::JournalEntry& e : Scanner().Journal())
            n += e.cdb[0] == 0xE0 && e.cdb[2] == kDataTypeScannerStatus;
        return n;
    }
    // Runs the command; returns the dialogs it opened. Then checks how the poll restarts:
    // 10 ms after a dialog, else a status poll at once and the next one in five seconds.
    std::vector<unsigned> RunAndCheckPoll(CCalverinDlg::CommandHandler handler, bool dialog) {
        std::vector<unsigned> opened;
        auto inner = script_.onModal;
        script_.onModal = [&](ui::Dialog& d) {
            opened.push_back(d.TemplateId());
            EXPECT_EQ(dlg_->m_PollTimerId, 0u);
            if (inner)
                inner(d);
            else
                d.EndDialog(ui::IDCANCEL);
        };
        Scanner().ClearJournal();
        dlg_->RunCommand(handler);
        script_.onModal = inner;
        EXPECT_EQ(StatusReads(), dialog ? 0u : 1u);
        Advance(10);
        EXPECT_EQ(StatusReads(), 1u);
        Advance(kPollPeriodMs);
        EXPECT_EQ(StatusReads(), 2u);
        return opened;
    }
};

TEST_F(SensorAdjustCommandTest, ButtonsOpenTheirDialogs) {
    struct Case {
        Emulated model;
        CCalverinDlg::CommandHandler handler;
        unsigned dialog;
    };
    const Case cases[] = {
        {kLumifold9100, &CCalverinDlg::OnDoubleFeedTest, CUDlgDoubleFeedTest2::IDD},
        {kLumifold9100, &CCalverinDlg::OnDoubleFeed, CUDlgDoubleFeedAdjust2::IDD},
        {kLumifold9100, &CCalverinDlg::OnBentPaperSensor, CUDlgAdjustBentPaperSensor::IDD},
        // The models with a double-feed roller set the detection length instead.
        {kModel37, &CCalverinDlg::OnDoubleFeed, UDlgDoubleFeedLength::IDD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        TearDown();
        SetUp();
        Connect(c.model);
        EXPECT_EQ(RunAndCheckPoll(c.handler, true), std::vector<unsigned>{c.dialog});
    }
}

TEST_F(SensorAdjustCommandTest, TheButtonsOfTheLumifold9100AreWired) {
    CCalverinDlg& dlg = Connect(kLumifold9100);
    for (unsigned button : {1044u, 1050u, 1071u}) {
        SCOPED_TRACE(button);
        int opened = 0;
        script_.onModal = [&](ui::Dialog& d) {
            ++opened;
            d.EndDialog(ui::IDCANCEL);
        };
        dlg.InputClick(button);
        EXPECT_EQ(opened, 1);
    }
}

TEST_F(SensorAdjustCommandTest, AFailedSettingsReadOpensNothing) {
    struct Case {
        Emulated model;
        CCalverinDlg::CommandHandler handler;
        uint8_t dataType;
    };
    const Case cases[] = {
        {kLumifold9100, &CCalverinDlg::OnDoubleFeedTest, kDataTypeDoubleFeedSettingsRead},
        {kLumifold9100, &CCalverinDlg::OnDoubleFeed, kDataTypeAdjustValuesRead},
        // The length is not taken as 30 when the scanner did not give it.
        {kModel37, &CCalverinDlg::OnDoubleFeed, kDataTypeSpecialFunctions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dataType));
        TearDown();
        SetUp();
        Connect(c.model);
        emu::Fault f;
        f.opcode = 0xE0;
        f.dataType = c.dataType;
        f.sense = emu::kSenseNotReady;
        Scanner().AddFault(f);
        script_.boxes.clear();
        script_.answers = {ui::IDOK};
        EXPECT_TRUE(RunAndCheckPoll(c.handler, false).empty());
        ASSERT_EQ(script_.boxes.size(), 1u);
        EXPECT_EQ(script_.boxes[0].text, "Scanner is not ready.");
    }
}

TEST_F(SensorAdjustCommandTest, OkWritesTheLengthBack) {
    Connect(kModel37);
    Scanner().Inspect([](emu::ScannerState& s) {
        s.blocks.Stored(kDataTypeSpecialFunctions)[0] = 12;
        return 0;
    });
    script_.onModal = [](ui::Dialog& d) {
        EXPECT_EQ(d.GetDlgItemText(UDlgDoubleFeedLength::IDC_LENGTH), "12");
        d.InputText(UDlgDoubleFeedLength::IDC_LENGTH, "25");
        d.InputClick(ui::IDOK);
    };
    RunAndCheckPoll(&CCalverinDlg::OnDoubleFeed, true);
    EXPECT_EQ(Scanner().Inspect([](emu::ScannerState& s) {
        return s.blocks.Block(kDataTypeSpecialFunctions)[0];
    }),
              25);
}

TEST_F(SensorAdjustCommandTest, OkWritesTheLevelsIntoTheAdjustValues) {
    struct Case {
        Emulated model;
        int frequencyIndex;  // -1: no choice
        uint8_t code;
    };
    const Case cases[] = {
        {kLumifold9100, -1, 0},
        // The QT-R1542C (12) stores its frequency: "230" is 1.
        {{emu::EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.product);
        TearDown();
        SetUp();
        Connect(c.model);
        script_.onModal = [&](ui::Dialog& d) {
            d.InputText(CUDlgDoubleFeedAdjust2::IDC_CENTRE, "77");
            if (c.frequencyIndex >= 0)
                d.InputSelect(CUDlgDoubleFeedAdjust2::IDC_FREQUENCY, c.frequencyIndex);
            d.InputClick(ui::IDOK);
        };
        RunAndCheckPoll(&CCalverinDlg::OnDoubleFeed, true);
        CAdjustValues values(&dlg_->m_Context);
        ASSERT_EQ(values.Read(), 1);
        EXPECT_EQ(values.doubleFeedCentreLevel, 77);
        EXPECT_EQ(values.doubleFeedFrequencyCode, c.code);
    }
}

TEST_F(SensorAdjustCommandTest, DoubleFeedJobsWithTheScannerFailingAtEachCommand) {
    // Each job reads a block, opens its dialog, which changes one byte, and writes the block.
    struct Case {
        Emulated model;
        uint8_t read, write;  // data types
        size_t byte;          // the byte the dialog changes
        unsigned field;
    };
    const Case cases[] = {
        {kModel37, kDataTypeSpecialFunctions, kDataTypeSpecialFunctions, 0,
         UDlgDoubleFeedLength::IDC_LENGTH},
        {kLumifold9100, kDataTypeAdjustValuesRead, kDataTypeAdjustValuesWrite, 10,
         CUDlgDoubleFeedAdjust2::IDC_CENTRE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.product);
        TearDown();
        SetUp();
        Connect(c.model);
        const auto byte = [&] {
            return Scanner().Inspect(
                [&](emu::ScannerState& s) { return s.blocks.Stored(c.read)[c.byte]; });
        };
        const auto setByte = [&](uint8_t v) {
            Scanner().Inspect([&](emu::ScannerState& s) {
                s.blocks.Stored(c.read)[c.byte] = v;
                return 0;
            });
        };
        int opened = 0;
        script_.onModal = [&](ui::Dialog& d) {
            ++opened;
            EXPECT_EQ(d.GetDlgItemText(c.field), "12");
            d.InputText(c.field, "20");
            d.InputClick(ui::IDOK);
        };
        setByte(12);
        Scanner().ClearJournal();
        dlg_->OnDoubleFeed();
        ASSERT_EQ(byte(), 20);
        const std::vector<emu::JournalEntry> clean = Scanner().Journal();
        ASSERT_GE(clean.size(), 2u);
        for (size_t n = 1; n <= clean.size(); ++n) {
            SCOPED_TRACE(n);
            const emu::JournalEntry& struck = clean[n - 1];
            const bool read = struck.cdb[0] == 0xE0 && struck.cdb[2] == c.read;
            const bool write = struck.cdb[0] == 0xE1 && struck.cdb[2] == c.write;
            setByte(12);
            opened = 0;
            script_.boxes.clear();
            script_.answers.assign(read || write ? 1 : 0, ui::IDOK);
            Scanner().ClearJournal();
            Scanner().FailNthCommand(static_cast<uint32_t>(n), emu::kSenseNotReady);
            const CCalverinDlg::CommandEnd end = dlg_->OnDoubleFeed();
            // A failed read opens nothing; a failed write is said and changes nothing.
            EXPECT_EQ(opened, read ? 0 : 1);
            EXPECT_EQ(end,
                      read ? CCalverinDlg::CommandEnd::Poll : CCalverinDlg::CommandEnd::Dialog);
            EXPECT_EQ(script_.boxes.size(), read || write ? 1u : 0u);
            EXPECT_EQ(byte(), read || write ? 12 : 20);
        }
    }
}

}  // namespace
}  // namespace apptest
