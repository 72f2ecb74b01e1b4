// Every model code the emulator knows, the flatbed unit included: the service window's
// visible and enabled Test and Adjust buttons clicked in turn, each dialog closed at once.
// Nothing may crash, show a box of its own or leave the poll stopped.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ui/event_loop.h"
#include "unittests/app_main/app_fixture.h"
#include "unittests/app_main/test_adjust_rows.h"
#include "unittests/support/after_command.h"

namespace apptest {
namespace {

// The buttons of the Test and Adjust groups, User Shading and the bottom row's Adjust Scan
// Position.
constexpr unsigned kTestAndAdjustButtons[] = {
    1030, 1025, 1009, 1038, 1037, 1064, 1043, 1029, 1072, 1026, 1035, 1048,
    1036, 1055, 1065, 1044, 1039, 1054, 1288, 1289, 1003, 1057, 1058, 1060,
    1027, 1006, 1050, 1071, 1024, 1056, 1059, 1063, 1041, 1076, 1070, 1005,
};

// The one question a button asks before it acts: Init. EEPROM's confirmation.
constexpr const char* kConfirmations[] = {"Refresh EEPROM cannot be undone"};

class SweepScript : public testsupport::BoxScript {
public:
    void OnModal(ui::Dialog& dialog) override {
        opened.push_back(dialog.TemplateId());
        EndAsUser(dialog, false);
    }
    int OnMessageBox(std::string_view text, unsigned type, std::string_view caption) override {
        for (const char* question : kConfirmations) {
            if (text.rfind(question, 0) == 0)
                return ui::headless::CancelAnswer(type);
        }
        return BoxScript::OnMessageBox(text, type, caption);
    }
    std::vector<unsigned> opened;
};

std::vector<int> KnownModelCodes() {
    std::set<int> codes;
    for (const emu::ModelRow& row : emu::ModelTable())
        codes.insert(row.modelCode);
    return {codes.begin(), codes.end()};
}

class TestAdjustSweep : public MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        backend_.SetScript(&sweep_);
    }
    SweepScript sweep_;
};

TEST_P(TestAdjustSweep, EveryShownButtonOnceWithItsDialogClosedAtOnce) {
    emu::ModelProfile profile;
    ASSERT_TRUE(emu::FindModelByCode(static_cast<uint8_t>(GetParam()), &profile));
    Attach({{emu::EmulatedInterface::Aspi, profile.vendor, profile.product}});
    CCalverinDlg& dlg = Open(1, 1);  // the factory switch shows the most buttons
    if (!dlg.m_Context.connected) {
        AttachPastFilters();
        dlg.FillScannerInformation();
    }
    ASSERT_EQ(dlg.m_Context.connected, 1);
    if (GetParam() == kModelFlatbedUnit) {
        // The unit's one test needs the option unit behind it.
        dlg.m_Context.optionUnit = 1;
        dlg.FillScannerInformation();
    }
    int clicked = 0;
    for (unsigned button : kTestAndAdjustButtons) {
        if (!dlg.IsItemVisible(button) || !dlg.IsItemEnabled(button))
            continue;
        SCOPED_TRACE(button);
        ++clicked;
        dlg.InputClick(button);
        EXPECT_TRUE(ui::EventLoop::Get().HasTimer(&dlg, kPollTimerId)) << "the poll stopped";
        const testsupport::AfterCommand after =
            testsupport::SummarizeAfterCommand(emulated_, Scanner(), dlg.m_Context.deviceRecord);
        EXPECT_FALSE(after.held) << after;
        EXPECT_FALSE(after.scanner.testModeRunning) << after;
        EXPECT_TRUE(after.current) << after;
        Advance(kPollPeriodMs);
    }
    EXPECT_GE(clicked, 1);
    EXPECT_TRUE(ui::EventLoop::Get().HasTimer(&dlg, kPollTimerId));
}

INSTANTIATE_TEST_SUITE_P(EveryKnownModel, TestAdjustSweep, ::testing::ValuesIn(KnownModelCodes()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Model" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace apptest
