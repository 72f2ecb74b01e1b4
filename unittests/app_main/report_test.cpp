// The information report against emulated scanners and a fixture machine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "app/save_info_report.h"
#include "app_fixture.h"
#include "platform/os/system_info.h"
#include "scanner/adjust_values.h"
#include "scanner/feed_test_settings.h"
#include "scanner/scanner_status.h"
#include "unittests/support/shell.h"
#include "unittests/support/system_tree.h"

namespace apptest {
namespace {

// Fixture for the report tests: the headless backend answers file dialogs from reportScript_ and
// records the requests and message boxes there; system information comes from a fixture tree; the
// report is written to a scratch folder.
class ReportTest : public MainWindowTest {
protected:
    // The base fixture is set up first, then the report backend is installed, so the report
    // backend is the one in effect for the test.
    void SetUp() override {
        MainWindowTest::SetUp();
        ui::SetBackend(&reportBackend_);
        // Fixed for every test so the report does not depend on the host's locale setting.
        setenv("OMBRELAY_SYSTEM_LOCALE", "en_US.UTF-8", 1);
        os::SetSystemInfo(&tree_);
        // The scripted save dialog answers with this path. Tests that clear it make the dialog
        // behave as cancelled, and then Save returns 0 without a message box.
        reportScript_.answerPath = out_.path() + "/report.txt";
    }
    // The steps of SetUp are undone in reverse order, with the base fixture last.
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
    // service goes to m_ServiceFlag, and factory to m_FactoryOrShipment; both are 0 by default.
    // Each call builds a fresh report on the fixture context.
    CSaveInfoReport Report(int service = 0, int factory = 0) {
        CSaveInfoReport report;
        report.m_pContext = &context_;
        report.m_ServiceFlag = service;
        report.m_FactoryOrShipment = factory;
        return report;
    }
    // Reads back whatever the last successful save left at the answered path.
    std::string Written() const { return testsupport::ReadFile(reportScript_.answerPath); }
    bool ReportExists() const { return std::filesystem::exists(reportScript_.answerPath); }

    testsupport::SystemRoot root_;
    // tree_ is built from root_.path(), so root_ must stay declared before it.
    testsupport::SystemTree tree_{root_.path()};
    testsupport::SystemRoot out_;
    CScannerContext context_;
    FileScript reportScript_;
    // Holds a pointer to reportScript_, which is declared above it and so is built first.
    ui::headless::HeadlessBackend reportBackend_{&reportScript_};
};

// The goldens live in the source tree, so updating them rewrites files there.
std::string GoldenPath(const std::string& name) {
    return std::string(OMBRELAY_SOURCE_DIR) + "/unittests/app_main/golden/" + name;
}

// vendor and product pick the emulated model, edition and service go to Connect, service and
// factory go to Report, and file names both the golden file and the test instance.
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
    // The streamed text is only built when the check fails, and boxes[0] exists then.
    EXPECT_TRUE(reportScript_.boxes.empty()) << reportScript_.boxes[0].text;
    const std::string written = Written();
    // With the variable set to any value, even an empty one, the golden is overwritten first, so
    // the comparison that follows passes.
    if (getenv("OMBRELAY_UPDATE_GOLDEN"))
        std::ofstream(GoldenPath(c.file), std::ios::binary) << written;
    EXPECT_EQ(written, testsupport::ReadFile(GoldenPath(c.file)));
    // Besides the exact bytes, the file tool confirms that the report is plain ASCII with CRLF
    // line ends.
    EXPECT_EQ(testsupport::Shell("file -b '" + reportScript_.answerPath + "'"),
              "ASCII text, with CRLF line terminators\n");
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
        // The instance is named after the golden file's stem, e.g. "code13_service.txt" gives
        // "code13_service".
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A cancelled dialog writes nothing and shows no box. The single request it records shows what the
// user is offered: a save dialog (not open), the default name, the filter and extension, and the
// ScanInfo folder.
TEST_F(ReportTest, CancelAndAnUnwritableFolderLeaveNoReport) {
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"}});
    Connect(3, 0);
    reportScript_.answerPath.clear();
    CSaveInfoReport report = Report();
    EXPECT_EQ(report.Save(), 0);
    EXPECT_TRUE(reportScript_.boxes.empty());
    ASSERT_EQ(reportScript_.requests.size(), 1u);
    const ui::FileDialogRequest& asked = reportScript_.requests[0];
    EXPECT_FALSE(asked.open);
    EXPECT_EQ(asked.fileName, "Scanner.txt");
    EXPECT_EQ(asked.filter, "Text file (*.txt)|*.*||");
    EXPECT_EQ(asked.defaultExtension, "txt");
    EXPECT_TRUE(asked.folder.ends_with("/ScanInfo")) << asked.folder;

    // A folder that cannot be written to (a file in its place stops root too).
    const std::string notAFolder = out_.path() + "/plain";
    std::ofstream(notAFolder) << "x";
    reportScript_.answerPath = notAFolder + "/report.txt";
    // The same report object is saved again. This time the path fails at the plain file, and
    // exactly one box names the refused path.
    EXPECT_EQ(report.Save(), 0);
    EXPECT_FALSE(ReportExists());
    ASSERT_EQ(reportScript_.boxes.size(), 1u);
    EXPECT_NE(reportScript_.boxes[0].text.find(reportScript_.answerPath), std::string::npos)
        << reportScript_.boxes[0].text;
}

// The scanner fails, or vanishes, at each command of the report in turn: the report is
// either whole or not there at all (a replaced one keeps its old bytes), and a report that
// stopped says so in a box that names the file and the section.
TEST_F(ReportTest, EveryCommandFailingOrVanishingLeavesAWholeReportOrNone) {
    // First comes a clean save with the journal cleared after Connect, so the journal counts just
    // the report's commands. That count is the range over which faults are injected below.
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"}});
    Connect(3, 0);
    Scanner().ClearJournal();
    CSaveInfoReport report = Report();
    ASSERT_EQ(report.Save(), 1);
    const std::string whole = Written();
    size_t commands = Scanner().Journal().size();
    ASSERT_GT(commands, 10u);

    // Counts the attempts that ended without a report; at least one of them must stop.
    int stopped = 0;
    for (bool vanish : {false, true}) {
        for (uint32_t n = 1; n <= commands; ++n) {
            SCOPED_TRACE(::testing::Message() << (vanish ? "vanish" : "fail") << " at " << n);
            // The file is reset before each attempt, so a failed save can be told apart from one
            // that replaced the file.
            std::ofstream(reportScript_.answerPath, std::ios::binary) << "old report";
            // Faults and presence from the previous attempt are cleared, and the scanner is
            // reopened, so each attempt starts from a connected scanner.
            Scanner().ClearFaults();
            Scanner().SetPresent(true);
            ASSERT_EQ(context_.Reopen(0, 3, 0), 1);
            reportScript_.boxes.clear();
            if (vanish)
                Scanner().VanishAt(n);
            else
                Scanner().FailNthCommand(n, emu::kSenseNotReady);
            CSaveInfoReport attempt = Report();
            // A fault the report survives must still replace the old bytes completely.
            if (attempt.Save() == 1) {
                EXPECT_NE(Written(), "old report");
                continue;
            }
            ++stopped;
            EXPECT_EQ(Written(), "old report");
            ASSERT_FALSE(reportScript_.boxes.empty());
            const std::string& last = reportScript_.boxes.back().text;
            EXPECT_NE(last.find(reportScript_.answerPath), std::string::npos) << last;
            // "<< " is the opening of a section heading, so the box names the section where the
            // report stopped.
            EXPECT_NE(last.find("<< "), std::string::npos) << last;
        }
    }
    EXPECT_GT(stopped, 0);
    // Checks that the baseline run produced a full report, up to a late section.
    EXPECT_NE(whole.find("<< Shading Source >>"), std::string::npos);
}

TEST_F(ReportTest, TheSecondScannerFailingItsStatusReadEndsTheReportAndTheFirstIsCurrent) {
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"},
            {emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"}});
    // The chooser is only installed around Connect: index 0 picks the first attached scanner, the
    // Lumifold 9100 with model code 21.
    SetScannerChooser([](const DeviceRecord*, int) { return 0; });
    CScannerContext& ctx = Connect(3, 0);
    SetScannerChooser(nullptr);
    ASSERT_EQ(ctx.modelCode, 21);
    // The second scanner vanishes at its status read (vendor READ, data type 0x01).
    Scanner(1).VanishAt(1, 0xE0, 0x01);
    CSaveInfoReport report = Report();
    EXPECT_EQ(report.Save(), 0);
    EXPECT_FALSE(ReportExists());
    ASSERT_FALSE(reportScript_.boxes.empty());
    EXPECT_NE(reportScript_.boxes.back().text.find("<< Scanner status >>"), std::string::npos)
        << reportScript_.boxes.back().text;
    // The failure on the second scanner leaves the main context connected. The journal check below
    // shows that the next status read goes to scanner 0.
    EXPECT_TRUE(ctx.connected);
    // Commands go to the main scanner again.
    Scanner(0).ClearJournal();
    CScannerStatus status;
    status.context = &ctx;
    EXPECT_EQ(status.Read(1), 1);
    EXPECT_GT(Scanner(0).Journal().size(), 0u);
}

// With no scanner attached and no Connect, the report is still saved. The scanner section holds
// just "Not Connected." and is followed directly by Related files.
TEST_F(ReportTest, NoAdmittedScanner) {
    // No admitted scanner: the scanner section says so and the report goes on.
    Attach({});
    CSaveInfoReport report = Report();
    EXPECT_EQ(report.Save(), 1);
    EXPECT_NE(Written().find("<< Scanner >>\r\nNot Connected.\r\n\r\n<< Related files >>"),
              std::string::npos);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// One section of the report as it lands in the file, line ends as LF again.
template <typename Write>
std::string SectionText(const std::string& path, Write write, int* result = nullptr) {
    os::TextFileWriter file(path);
    int r = write(file);
    if (result)
        *result = r;
    EXPECT_TRUE(file.Close());
    std::string text = testsupport::ReadFile(path);
    std::string lf;
    for (char c : text) {
        if (c != '\r')
            lf += c;
    }
    return lf;
}

class ReportEdgeTest : public ReportTest {
protected:
    // Takes a pointer to any section writer of CSaveInfoReport and calls it on the fixture
    // context. Each call writes section.txt in the scratch folder.
    std::string Section(int (CSaveInfoReport::*writer)(os::TextFileWriter&, CScannerContext*),
                        CSaveInfoReport& report, int* result = nullptr) {
        return SectionText(
            out_.path() + "/section.txt",
            [&](os::TextFileWriter& f) { return (report.*writer)(f, &context_); }, result);
    }
};

// Halbrest R6502, model code 13, opened with the service flag.
TEST_F(ReportEdgeTest, SectionsOfTheModelsEdgeCases) {
    Attach({{emu::EmulatedInterface::StiUsb, "Halbrest", "R6502"}});  // model code 13
    ASSERT_EQ(Connect(1, 1).modelCode, 13);
    CSaveInfoReport report = Report(1, 0);

    // Frequency code 0xFE: 215 with the wide frequency table, "error" without it.
    CAdjustValues values(&context_);
    // The code 0xFE is stored in the scanner once. Only the context's doubleFeedFrequency flag
    // changes between the two sections, so the same stored code gives "215" and then "error".
    ASSERT_EQ(values.Read(), 1);
    values.doubleFeedFrequencyCode = 0xFE;
    context_.doubleFeedFrequency = 1;
    ASSERT_EQ(values.Write(), 1);
    EXPECT_NE(Section(&CSaveInfoReport::WriteAdjustValues, report)
                  .find("Double feed sensor frequency, 215\n"),
              std::string::npos);
    context_.doubleFeedFrequency = 0;
    EXPECT_NE(Section(&CSaveInfoReport::WriteAdjustValues, report)
                  .find("Double feed sensor frequency, error\n"),
              std::string::npos);

    // Image type 5 with multi-stream resolution 2, and image type 3.
    CFeedTestSettings test(&context_);
    ASSERT_EQ(test.Read(), 1);
    test.imageType = 5;
    test.multiStreamResolution = 2;
    ASSERT_EQ(test.Write(0), 1);
    // Image type 5 with multi-stream resolution 2 prints as "1/3". Image type 3 leaves out both
    // the multi-stream and the LED colour lines.
    std::string text = Section(&CSaveInfoReport::WriteTestMode, report);
    EXPECT_NE(text.find("Multi stream resolution , 1/3\n"), std::string::npos) << text;
    test.imageType = 3;
    ASSERT_EQ(test.Write(0), 1);
    text = Section(&CSaveInfoReport::WriteTestMode, report);
    EXPECT_EQ(text.find("Multi stream"), std::string::npos) << text;
    EXPECT_EQ(text.find("LED color"), std::string::npos) << text;

    // An SPD of zeros: heading, an empty line, eight lines of "00 ", an empty line.
    std::memset(context_.frontSpd, 0, sizeof context_.frontSpd);
    std::memset(context_.backSpd, 0, sizeof context_.backSpd);
    std::string zeros;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 16; ++j)
            zeros += "00 ";
        zeros += "\n";
    }
    EXPECT_EQ(
        Section(&CSaveInfoReport::WriteSdramSpd, report),
        "<< PC SDRAM SPD (Front)>>\n\n" + zeros + "\n<< PC SDRAM SPD (Back)>>\n\n" + zeros + "\n");

    // Counters that could not be read are "-", not zeros or the last scanner's numbers.
    emu::Fault reads{0xE0, 0, 0, emu::kSenseNotReady};
    Scanner().AddFault(reads);
    // The exact text includes the two trailing spaces after the two "used count" dashes.
    EXPECT_EQ(Section(&CSaveInfoReport::WriteCounters, report),
              "<< Counter >>\nSystem Count, -\nFlatbed Count, -\nRoller used count after "
              "cleaned, -  \nRoller-cleaning cycle, -\nRoller used count after replaced, -  \n"
              "Roller-replacement cycle, -\n\n");
    Scanner().ClearFaults();

    // Feed speed 0 fails the section; on this model the report goes on without it.
    Scanner().Inspect([](auto& state) {
        // Block 0xA7 filled with eight zero bytes gives a feed speed of 0.
        state.blocks.SetBlock(0xA7, 0, std::vector<uint8_t>(8, 0));
        return 0;
    });
    int result = 1;
    // The section writes nothing and returns 0. On model 13 the whole report is still saved, with
    // no Feed Speed section and with the sections after it.
    EXPECT_EQ(Section(&CSaveInfoReport::WriteFeedSpeed, report, &result), "");
    EXPECT_EQ(result, 0);
    CSaveInfoReport whole = Report(1, 0);
    EXPECT_EQ(whole.Save(), 1);
    EXPECT_EQ(Written().find("<< Feed Speed >>"), std::string::npos);
    EXPECT_NE(Written().find("<< Counter >>"), std::string::npos);
}

TEST_F(ReportEdgeTest, FeedSpeedZeroEndsTheReportOfModel33AndColourOptionOf34) {
    Attach({{emu::EmulatedInterface::StiUsb, "VORDANIX", "QT-R8752C"}});
    ASSERT_EQ(Connect(1, 1).modelCode, 33);
    Scanner().Inspect([](auto& state) {
        state.blocks.SetBlock(0xA7, 0, std::vector<uint8_t>(8, 0));
        return 0;
    });
    CSaveInfoReport report = Report(1, 0);
    // On model 33 the same zeroed block ends the whole save: no file, and one box naming Feed
    // Speed.
    EXPECT_EQ(report.Save(), 0);
    EXPECT_FALSE(ReportExists());
    ASSERT_EQ(reportScript_.boxes.size(), 1u);
    EXPECT_NE(reportScript_.boxes[0].text.find("<< Feed Speed >>"), std::string::npos);

    // Model code and colour option are set directly on the context, with no scanner behind them,
    // to reach the model 34 branch of the identity section.
    context_.modelCode = 34;
    context_.colorOption = 1;
    EXPECT_NE(Section(&CSaveInfoReport::WriteScannerIdentity, report).find(" +Color Option\n"),
              std::string::npos);
}

// What the scanner gives is one line of the report, control characters made "?".
TEST_F(ReportEdgeTest, ControlCharactersOfTheScannerBecomeQuestionMarks) {
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"}});
    Connect(3, 0);
    ASSERT_EQ(context_.WriteUsbId("ab\tc\x1b[2J"), 1);
    CSaveInfoReport report = Report();
    const std::string text = Section(&CSaveInfoReport::WriteScannerIdentity, report);
    // The tab and the escape byte each become '?': "ab\tc\x1b[2J" prints as "ab?c?[2J".
    EXPECT_NE(text.find("\nUSB ID #, ab?c?[2J\n"), std::string::npos) << text;
}

TEST_F(ReportEdgeTest, BentPaperLevelsThatFailToReadAreDashes) {
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 9100"}});  // model code 21
    ASSERT_EQ(Connect(3, 0).modelCode, 21);
    emu::Fault bent{0xE0, 0, 0, emu::kSenseNotReady};
    bent.dataType = 0x4C;
    Scanner().AddFault(bent);
    CSaveInfoReport report = Report();
    // With the data-type 0x4C reads failing, each of the six sensor levels prints as "-".
    const std::string text = Section(&CSaveInfoReport::WriteAdjustValues, report);
    EXPECT_NE(text.find("Bent paper sensor level, L1:- L2:- L3:- R1:- R2:- R3:-\n"),
              std::string::npos)
        << text;
    reportScript_.boxes.clear();
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Three ASPI scanners. Index 0 connects the QT-R1542C, model code 12. The QT-RR565 gets no mention
// in the report, while the R6502 gets its Product line.
TEST_F(ReportTest, TheFlatbedUnitAndAScannerThatVanishesGetNoSectionOfTheirOwn) {
    Attach({{emu::EmulatedInterface::Aspi, "VORDANIX", "QT-R1542C"},
            {emu::EmulatedInterface::Aspi, "VORDANIX", "QT-RR565"},
            {emu::EmulatedInterface::Aspi, "Halbrest", "R6502"}});
    SetScannerChooser([](const DeviceRecord*, int) { return 0; });
    CScannerContext& ctx = Connect(1, 1);
    SetScannerChooser(nullptr);
    ASSERT_EQ(ctx.modelCode, 12);
    CSaveInfoReport report = Report(1, 0);
    ASSERT_EQ(report.Save(), 1);
    std::string text = Written();
    EXPECT_EQ(text.find("QT-RR565"), std::string::npos);
    EXPECT_NE(text.find("Product, R6502"), std::string::npos);

    // The third scanner is gone by the time the walk selects it: no line for it, and the
    // report is whole.
    Scanner(2).SetPresent(false);
    // After the R6502 drops out, the same report object saves a complete report without it, and
    // the main context stays connected.
    ASSERT_EQ(report.Save(), 1);
    text = Written();
    EXPECT_EQ(text.find("R6502"), std::string::npos);
    EXPECT_NE(text.find("<< Related files >>"), std::string::npos);
    EXPECT_TRUE(ctx.connected);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// The scanner's USB ID names the proposed file only when it is a plain name.
TEST_F(ReportTest, TheProposedNameFromTheScannersUsbId) {
    Attach({{emu::EmulatedInterface::StiUsb, "Dapne", "Lumifold 2992"}});
    Connect(3, 1);
    // With an empty answer each AskFileName returns false, but its request still records the
    // proposed name.
    reportScript_.answerPath.clear();
    struct Case {
        const char* id;
        const char* name;
    } cases[] = {
        {"SCAN-0042_a", "SCAN-0042_a.txt"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP.txt"},
        {"AB CD", "Scanner.txt"},
        {"../../etc/x", "Scanner.txt"},
        {"a/b", "Scanner.txt"},
        {"..", "Scanner.txt"},
        {"ab\tc", "Scanner.txt"},
    };
    // Letters, digits, '-' and '_' keep the USB ID as the name, even at 16 characters. A space, a
    // slash, "..", or a tab falls back to Scanner.txt.
    for (const Case& c : cases) {
        ASSERT_EQ(context_.WriteUsbId(c.id), 1);
        CSaveInfoReport report = Report(1, 1);
        std::string path;
        EXPECT_FALSE(report.AskFileName(path));
        EXPECT_EQ(reportScript_.requests.back().fileName, c.name) << c.id;
    }
    // Without the service flag the name stays "Scanner.txt".
    CSaveInfoReport user = Report(0, 1);
    std::string path;
    user.AskFileName(path);
    EXPECT_EQ(reportScript_.requests.back().fileName, "Scanner.txt");
}

TEST_F(ReportTest, ARelatedFileBeyondThePathLimitCountsAsMissing) {
    // The path below the scratch folder is 200 + 1 + 50 + 1 + 20 = 272 characters. The file is
    // really created there.
    const std::string folder = out_.path() + "/" + std::string(200, 'd');
    std::filesystem::create_directories(folder + "/" + std::string(50, 's'));
    const std::string name(20, 'n');
    std::ofstream(folder + "/" + std::string(50, 's') + "/" + name) << "x";
    CSaveInfoReport report = Report();
    const std::string text = SectionText(out_.path() + "/section.txt", [&](os::TextFileWriter& f) {
        return report.WriteFileVersion(f, folder, std::string(50, 's'), name, 0) +
               report.WriteFileVersion(f, folder, std::string(50, 's'), name, 1);
    });
    // The file exists on disk, yet it is reported with an empty version followed by "does not
    // exist", hence the two spaces. The two calls, with last argument 0 and 1, together write this
    // one entry.
    EXPECT_EQ(text, "Name, " + name + "\nVersion,  does not exist\n\n");
}

}  // namespace
}  // namespace apptest
