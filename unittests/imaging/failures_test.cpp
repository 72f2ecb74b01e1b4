// Every scan against a scanner that fails at each of its commands in turn, and against each
// fault of the image transfer: the scan returns 0 with one message, the scanner is
// released and shading correction is off again.
#include <functional>
#include <optional>

#include "unittests/imaging/scan_fixture.h"

namespace imagingtest {
namespace {

const emu::Sense kHardwareError{0x04, 0x44, 0x00};

struct EntryCase {
    const char* name;
    uint8_t model;
    std::function<int(CUScanRead&)> scan;
};

// Chart scans at 100 dpi keep the runs short.
const EntryCase kEntries[] = {
    {"ChartFront", 6,
     [](CUScanRead& r) {
         r.resolution = 100;
         return r.ScanForPositionAdjust(1);
     }},
    {"ChartBack", 4,
     [](CUScanRead& r) {
         r.resolution = 100;
         return r.ScanForPositionAdjust(0);
     }},
    {"BilevelBothSides", 41,
     [](CUScanRead& r) {
         r.resolution = 100;
         r.duplexAdjust = 1;
         return r.ScanBilevel(1, 0);
     }},
    {"ColorShadingCorrected", 40, [](CUScanRead& r) { return r.ScanColorAndMeasure(100); }},
    {"ColorPaperPosition", 42, [](CUScanRead& r) { return r.ScanColorAndMeasure(100); }},
    {"Gray", 41, [](CUScanRead& r) { return r.ScanGrayAndMeasure(100); }},
    {"FreeForm", 44, [](CUScanRead& r) { return r.ScanImage(100, 100, 2400, 2400, 24); }},
};

class FailureBase : public ScanTest {
protected:
    void Fresh(emu::EmulatedScanner& scanner) {
        scanner.ClearFaults();
        scanner.ClearJournal();
        scanner.Inspect([](auto& state) {
            state.feeder.SetSheets(10);
            return 0;
        });
    }
    bool ShadingOn(emu::EmulatedScanner& scanner) {
        return scanner.Inspect([](auto& state) { return state.scan.ShadingCorrection(); });
    }
};

class FailureTest : public FailureBase, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(FailureTest, EachCommandFailingInTurn) {
    const EntryCase& c = GetParam();
    auto& scanner = Use(c.model);
    ASSERT_EQ(c.scan(reader), 1);
    ASSERT_TRUE(Shown().empty());
    const size_t commands = scanner.Journal().size();
    ASSERT_GT(commands, 5u);
    for (size_t n = 1; n <= commands; ++n) {
        Fresh(scanner);
        scanner.FailNthCommand(static_cast<uint32_t>(n), kHardwareError);
        AnswerOk(3);
        const int result = c.scan(reader);
        const auto shown = Shown();
        const auto journal = scanner.Journal();
        ASSERT_GE(journal.size(), n) << "command " << n;
        const emu::JournalEntry& failed = journal[n - 1];
        SCOPED_TRACE(testing::Message() << "command " << n << " opcode " << int{failed.cdb[0]});
        // A command that is repeated (TEST UNIT READY) or whose failure the scan survives
        // (the paper position) may leave the scan whole; a failed scan says why once.
        if (result == 0) {
            EXPECT_EQ(shown.size(), 1u);
        } else {
            EXPECT_LE(shown.size(), 1u);
        }
        EXPECT_EQ(IsScannerHeld(), 0);
        const bool offFailed = failed.cdb[0] == 0xE1 && failed.cdb[2] == kDataTypeShadingCorrection;
        if (!offFailed) {
            EXPECT_FALSE(ShadingOn(scanner));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, FailureTest, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    uint8_t model;
    std::function<void(emu::ScannerState&)> arrange;
    std::function<int(CUScanRead&)> scan;
};

emu::ScanFaults With(bool emu::ScanFaults::*fault) {
    emu::ScanFaults faults;
    faults.*fault = true;
    return faults;
}

class LengthFaultTest : public FailureBase, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(LengthFaultTest, FailsWithOneMessage) {
    const LengthCase& c = GetParam();
    auto& scanner = Use(c.model);
    scanner.Inspect([&](auto& state) {
        c.arrange(state);
        return 0;
    });
    AnswerOk(2);
    EXPECT_EQ(c.scan(reader), 0);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(IsScannerHeld(), 0);
    EXPECT_FALSE(ShadingOn(scanner));
}

auto Fault(bool emu::ScanFaults::*fault) {
    return [fault](emu::ScannerState& s) { s.scan.SetFaults(With(fault)); };
}

int FreeForm(CUScanRead& r) {
    return r.ScanImage(100, 100, 2400, 2400, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LengthFaultTest,
    ::testing::Values(
        LengthCase{"ResidueBeyondTheBlock", 44, Fault(&emu::ScanFaults::residueBeyondBlock),
                   FreeForm},
        // One line past the announced lines and the block's 80 spare rows.
        LengthCase{"FinalSizePastTheBlock", 44,
                   [](emu::ScannerState& s) {
                       emu::ScanFaults faults;
                       faults.finalLinesAbove = 81;
                       s.scan.SetFaults(faults);
                   },
                   FreeForm},
        LengthCase{"FinalSizeOfAnotherWidth", 40, Fault(&emu::ScanFaults::finalWidthOther),
                   [](CUScanRead& r) { return r.ScanColorAndMeasure(100); }},
        LengthCase{"EmptyReadsForever", 41, Fault(&emu::ScanFaults::emptyReads),
                   [](CUScanRead& r) { return r.ScanGrayAndMeasure(100); }},
        LengthCase{"EmptyReadsOfOneSide", 44, Fault(&emu::ScanFaults::emptyReads), FreeForm},
        LengthCase{"LineOffsetBeyondThePage", 6,
                   [](emu::ScannerState& s) {
                       std::vector<uint8_t>& offset = s.blocks.Stored(emu::type::kLineOffset);
                       offset[0] = offset[1] = 0xFF;
                   },
                   [](CUScanRead& r) {
                       r.resolution = 100;
                       return r.ScanForPositionAdjust(0);
                   }},
        LengthCase{"LineWiderThanTheBlock", 44, [](emu::ScannerState&) {},
                   [](CUScanRead& r) { return r.ScanImage(1200, 100, 20400, 1200, 24); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Sizes the scanner reports that no image block can hold, announced and final alike: no
// pixels or lines, a row past 32 bits, a block past the image limit. The free-form window
// is 200 x 200 pixels, the chart's 827 x 1170 at 100 dpi.
auto Size(std::optional<uint32_t> pixels, std::optional<uint32_t> lines) {
    return [=](emu::ScannerState& s) {
        emu::ScanFaults faults;
        faults.sizePixels = pixels;
        faults.sizeLines = lines;
        s.scan.SetFaults(faults);
    };
}

int FreeFormColour(CUScanRead& r) {
    return r.ScanImage(100, 100, 2400, 2400, 24);
}

int ChartAt100Dpi(CUScanRead& r) {
    r.resolution = 100;
    return r.ScanForPositionAdjust(1);
}

INSTANTIATE_TEST_SUITE_P(
    ReportedSizes, LengthFaultTest,
    ::testing::Values(
        // 24 x 0xAAAAAAAB bits wrap a 32-bit row to 4 bytes.
        LengthCase{"WidthOfARowThatWraps", 44, Size(0xAAAAAAABu, std::nullopt), FreeFormColour},
        LengthCase{"NoPixels", 44, Size(0, std::nullopt), FreeFormColour},
        LengthCase{"NoLines", 44, Size(std::nullopt, 0), FreeFormColour},
        // Rows of 512 MiB.
        LengthCase{"ChartBlockPastTheLimit", 6, Size(0xFFFFFFF8u, std::nullopt), ChartAt100Dpi},
        // The most lines a header can give.
        LengthCase{"ColourBlockPastTheLimit", 40, Size(std::nullopt, 0x7FFFFFFF),
                   [](CUScanRead& r) { return r.ScanColorAndMeasure(100); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Any other size is read as the scanner announces it, past the window too: the image has
// the announced size. The window's 200 lines of 600 bytes are 160 whole lines of 250
// pixels.
TEST_F(FailureBase, AnnouncedSizesAreKeptWhateverTheWindow) {
    struct Case {
        uint32_t pixels;
        uint32_t lines;
    };
    for (const Case& c : {Case{200, 200}, Case{250, 200}, Case{200, 240}}) {
        SCOPED_TRACE(testing::Message() << c.pixels << " x " << c.lines);
        auto& scanner = Use(44);
        scanner.Inspect([&](auto& state) {
            Size(c.pixels, c.lines)(state);
            return 0;
        });
        ASSERT_EQ(FreeFormColour(reader), 1);
        EXPECT_TRUE(Shown().empty());
        const imaging::ImageView image(reader.FrontImage());
        ASSERT_TRUE(image.Valid());
        EXPECT_EQ(image.Width(), c.pixels);
        EXPECT_EQ(image.Height(), c.lines);
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

// A refused SET WINDOW of either side ends the scan before SCAN, as any failed command does:
// one message, the scanner released, shading correction off again.
TEST_F(FailureBase, ARefusedWindowOfEitherSideFailsTheScan) {
    for (const EntryCase& c : kEntries) {
        auto& scanner = Use(c.model);
        const auto windows = [&] {
            return std::ranges::count_if(Commands(0x24),
                                         [](const auto& e) { return !e.dataOut.empty(); });
        };
        ASSERT_EQ(c.scan(reader), 1) << c.name;
        const auto sides = windows();
        for (long refused = 1; refused <= sides; ++refused) {
            SCOPED_TRACE(testing::Message() << c.name << ", window " << refused);
            Fresh(scanner);
            scanner.FailOpcode(0x24, static_cast<uint32_t>(refused), kHardwareError);
            AnswerOk(2);
            EXPECT_EQ(c.scan(reader), 0);
            EXPECT_EQ(Shown().size(), 1u);
            EXPECT_EQ(IsScannerHeld(), 0);
            EXPECT_FALSE(ShadingOn(scanner));
            // No window follows a refused one, and nothing is scanned.
            EXPECT_EQ(windows(), refused);
            EXPECT_TRUE(Commands(0x1B).empty());
        }
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

TEST_F(FailureBase, ModelOutsideBothChartFamiliesFailsAtOnce) {
    auto& scanner = Use(17);
    AnswerOk(1);
    EXPECT_EQ(reader.ScanForPositionAdjust(0), 0);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("17"), std::string::npos);
    EXPECT_TRUE(scanner.Journal().empty());
}

TEST_F(FailureBase, BilevelScanWaitsForTheStatusOn40And41) {
    struct Case {
        uint8_t model;
        uint8_t status0;
        size_t reads;
    };
    for (const Case& c : {Case{41, 1, 300}, Case{40, 0, 1}, Case{17, 1, 0}}) {
        auto& scanner = Use(c.model);
        scanner.Inspect([&](auto& state) {
            state.blocks.Stored(emu::type::kStatus)[0] = c.status0;
            return 0;
        });
        reader.resolution = 100;
        const uint32_t start = clock_->TickCount();
        ASSERT_EQ(reader.ScanBilevel(1, 0), 1);
        size_t reads = 0;
        for (const emu::JournalEntry& e : scanner.Journal()) {
            reads += e.cdb[0] == 0xE0 && e.cdb[2] == kDataTypeScannerStatus;
        }
        EXPECT_EQ(reads, c.reads) << int{c.model};
        if (c.reads == 300) {
            EXPECT_GE(clock_->TickCount() - start, 299u * 200);
        }
        EXPECT_EQ(IsScannerHeld(), 0);
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

}  // namespace
}  // namespace imagingtest
