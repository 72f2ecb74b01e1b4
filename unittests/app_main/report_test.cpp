// The information report against emulated scanners and a fixture machine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/save_info_report.h"
#include "app_fixture.h"
#include "platform/os/system_info.h"
#include "unittests/support/system_tree.h"

namespace apptest {
namespace {

// Answers the save dialog with a path and every box with OK, recording both.
class ReportScript : public AppScript {
public:
    bool OnFileDialog(const ui::FileDialogRequest& request, std::string& path) override {
        requests.push_back(request);
        if (answerPath.empty())
            return false;
        path = answerPath;
        return true;
    }
    int OnMessageBox(std::string_view text, unsigned type, std::string_view) override {
        boxes.push_back({std::string(text), type});
        return ui::IDOK;
    }
    std::string answerPath;
    std::vector<ui::FileDialogRequest> requests;
};

class ReportTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ui::SetBackend(&reportBackend_);
        setenv("OMBRELAY_SYSTEM_LOCALE", "en_US.UTF-8", 1);
        os::SetSystemInfo(&tree_);
        reportScript_.answerPath = out_.path() + "/report.txt";
    }
    void TearDown() override {
        os::SetSystemInfo(nullptr);
        unsetenv("OMBRELAY_SYSTEM_LOCALE");
        MainWindowTest::TearDown();
    }
    // A context of the edition, attached as the main window attaches its own.
    CScannerContext& Connect(int edition, int service) {
        EXPECT_EQ(context_.Reopen(0, edition, service), 1);
        return context_;
    }
    CSaveInfoReport Report(int service = 0, int factory = 0) {
        CSaveInfoReport report;
        report.m_pContext = &context_;
        report.m_ServiceFlag = service;
        report.m_FactoryOrShipment = factory;
        return report;
    }
    std::string Written() const { return testsupport::ReadFile(reportScript_.answerPath); }
    bool ReportExists() const { return std::filesystem::exists(reportScript_.answerPath); }

    testsupport::SystemRoot root_;
    testsupport::SystemTree tree_{root_.path()};
    testsupport::SystemRoot out_;
    CScannerContext context_;
    ReportScript reportScript_;
    ui::headless::HeadlessBackend reportBackend_{&reportScript_};
};

std::string GoldenPath(const std::string& name) {
    return std::string(OMBRELAY_SOURCE_DIR) + "/unittests/app_main/golden/" + name;
}

struct GoldenCase {
    const char* file;
    const char* vendor;
    const char* product;
    int edition;
    int service;
    int factory;
};

class GoldenReport : public ReportTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenReport, MatchesByteForByte) {
    const GoldenCase& c = GetParam();
    Attach({{emu::EmulatedInterface::StiUsb, c.vendor, c.product}});
    ASSERT_TRUE(Connect(c.edition, c.service).connected);
    CSaveInfoReport report = Report(c.service, c.factory);
    EXPECT_EQ(report.Save(), 1);
    EXPECT_TRUE(reportScript_.boxes.empty()) << reportScript_.boxes[0].text;
    const std::string written = Written();
    if (getenv("OMBRELAY_UPDATE_GOLDEN"))
        std::ofstream(GoldenPath(c.file), std::ios::binary) << written;
    EXPECT_EQ(written, testsupport::ReadFile(GoldenPath(c.file)));
    // The main window's scanner is the current one again.
    EXPECT_TRUE(context_.connected);
}

INSTANTIATE_TEST_SUITE_P(
    Models, GoldenReport,
    ::testing::Values(GoldenCase{"lumifold2992.txt", "Dapne", "Lumifold 2992", 3, 0, 0},
                      GoldenCase{"lumifold9100.txt", "Dapne", "Lumifold 9100", 3, 0, 0},
                      GoldenCase{"code13_service.txt", "Halbrest", "R6502", 1, 1, 1},
                      GoldenCase{"code33.txt", "VORDANIX", "QT-R8752C", 1, 1, 0}),
    [](const auto& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace apptest
