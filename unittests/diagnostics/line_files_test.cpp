// The sensor-line tool's files: names, layouts, reading back into the settings, proposals,
// averaging, the timed-save name and the corrections; every file written is read by
// Python's csv module too; saves that are killed, meet a full disk or a link, and reads
// of short and hand-edited files, of a FIFO and with memory running out.
#include "diagnostics/line_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/work_folder.h"
#include "platform/os/clock.h"
#include "platform/ui/headless/test_driver.h"
#include "platform/ui/message_box.h"
#include "unittests/diagnostics/allocation_limit.h"
#include "unittests/os/child_process.h"
#include "unittests/support/file_faults.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode, so the "\r\n" line ends the writer puts out come back unchanged
// and the byte offsets the tests take from it match the file.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the line-file checker script under the interpreter that the build names in its two macros.
// The path and the model are wrapped in single quotes so that spaces in them stay one argument;
// the row and column counts follow as plain numbers.
void CheckWithPython(const fs::path& file, const std::string& model, int rows, int columns) {
    std::string cmd = std::string(OMBRELAY_PYTHON) + " " + OMBRELAY_LINE_FILE_CHECK + " '" +
                      file.string() + "' '" + model + "' " + std::to_string(rows) + " " +
                      std::to_string(columns);
    // std::system returns 0 only when the script exits with 0. The whole command is printed on
    // failure so it can be run again by hand.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Each test gets its own temporary root, its own work folder under it, a virtual clock, a headless
// UI driver that answers boxes and file dialogs, and one set of line buffers that the
// CCisLineFiles under test reads and writes through.
class LineFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is named from the process id and the test's name, so tests running in parallel,
        // or one after another, never share files.
        root_ = fs::temp_directory_path() /
                ("line_files_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything an earlier run of the same test left behind is removed before the folder is
        // made again.
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The old XDG_STATE_HOME is recorded, with an unset variable recorded as empty. The
        // variable then points into the root before the work folder is looked up, and TearDown
        // restores it.
        oldState_ = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        std::string work;
        // GetWorkFolder reports success with 1. work_ is the folder that the proposals, the
        // timed-save names and the clear-all test expect when no other folder is known.
        ASSERT_EQ(GetWorkFolder(work, "ScanLog"), 1);
        work_ = work;
        // files is given the fixture's buffers, so a test fills buffers and checks buffers
        // directly around each call on files.
        files.lines = buffers.get();
    }
    void TearDown() override {
        // An empty recorded value means the variable is removed again, so a variable that was set
        // but empty before the test comes back unset.
        if (oldState_.empty())
            ::unsetenv("XDG_STATE_HOME");
        else
            ::setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
        fs::remove_all(root_);
    }
    // Sets the three settings that pick a file layout: the model code, whether focus mode is on
    // (1) or off (0), and the pixel count, which is the number of rows per face.
    void Set(int code, int focus, int pixels) {
        files.modelCode = code;
        files.focusMode = focus;
        files.pixelCount = pixels;
    }
    void FillRamp(int scale = 1) {
        for (int l = 0; l < 6; ++l)
            for (int i = 0; i < kCisLineSamples; ++i)
                buffers->samples[l][i] = static_cast<uint16_t>((i * scale + l) % 65536);
    }
    // The name the save dialog proposes, and its folder; the dialog answers with `answer`.
    std::pair<std::string, std::string> Proposal(bool reference, int black = 0,
                                                 const std::string& answer = {}) {
        // Installs a one-shot answer for the save dialog that the chooser opens, then calls the
        // chooser. It returns the file name and folder that the dialog was opened with.
        std::pair<std::string, std::string> seen;
        // The checks here hold for both choosers: a save dialog, not an open one, limited to .csv
        // files, with csv as the default extension.
        driver.ExpectFileDialog([&](const ui::FileDialogRequest& r, std::string& path) {
            EXPECT_FALSE(r.open);
            EXPECT_EQ(r.filter, "Csv file (*.csv)|*.csv||");
            EXPECT_EQ(r.defaultExtension, "csv");
            seen = {r.fileName, r.folder};
            // With no answer given, the proposal itself is accepted, so the chooser goes on from
            // folder/name exactly as it proposed.
            path = answer.empty() ? r.folder + "/" + r.fileName : answer;
            return true;
        });
        std::string path;
        // ChooseReferenceFile takes the black flag (0 for a white reference, 1 for black). Either
        // chooser returns 1 when the dialog is accepted.
        EXPECT_EQ(reference ? files.ChooseReferenceFile(path, black) : files.ChooseDataFile(path),
                  1);
        return seen;
    }

    fs::path root_, work_;
    std::string oldState_;
    // The virtual clock is what MakeTimedSaveName reads its tick from; the timed-save test moves
    // it with Advance.
    os::ScopedVirtualClock clock;
    ui::headless::TestDriver driver;
    // One heap-allocated set of sample, raw, white and black lines, each line kCisLineSamples long
    // and six lines per set.
    std::unique_ptr<CisLineBuffers> buffers = std::make_unique<CisLineBuffers>();
    // One file object for the whole test. Settings that a read or a setter changes stay changed
    // for the next step, so each step sets what it depends on.
    CCisLineFiles files;
};

}  // namespace

// With FillRamp(1), the front line holds 0, 1, 2, … and the back line holds 1, 2, … . The file is
// one value per row: 7134 rows under FRONT_DATA, then BACK_DATA and 7134 more.
TEST_F(LineFiles, FocusDataFileOfModel18HasOneColumnPerFace) {
    Set(18, 1, 7134);
    FillRamp();
    fs::path p = root_ / "F0000.csv";
    ASSERT_EQ(files.WriteLineFile(p.string(), kCisSamples), 1);
    std::string text = ReadAll(p);
    // rfind with position 0 only matches at the very start, which makes it a starts-with check on
    // the model line, the section line and the first three rows.
    EXPECT_EQ(text.rfind("MODEL:QT-R9542CW\r\nFRONT_DATA\r\n0\r\n1\r\n2\r\n", 0), 0u);
    // The front's last row, 7133, is directly followed by the section line and the back's first
    // rows.
    EXPECT_NE(text.find("\r\n7133\r\nBACK_DATA\r\n1\r\n2\r\n"), std::string::npos);
    // The Python csv reader has to see the same model, 7134 rows per face and one column.
    CheckWithPython(p, "QT-R9542CW", 7134, 1);
}

TEST_F(LineFiles, ModelNamesByCodePixelsProductAndSettings) {
    struct Case {
        int code, focus, pixels;
        const char* product;
        int resolution, gray, shading, lineMode;
        const char* name;
    };
    const Case cases[] = {
        {20, 1, 7134, "R955DC-X", 1, 0, 0, 0, "R955DC"},
        {20, 1, 7134, "YV-005", 1, 0, 0, 0, "YV_005"},
        {20, 0, 7488, "QT-R9562CW", 1, 0, 0, 0, "QT-R9562CW IMG_OUT"},
        {22, 0, 7488, "R6505", 1, 0, 0, 0, "R6505 IMG_OUT"},
        {13, 1, 7134, "YV-025", 1, 0, 0, 0, "YV_025"},
        {41, 0, 5184, "Lumifold 2992", 1, 0, 0, 0, "LF_2992 600DPI"},
        {41, 0, 2592, "QT-R7594C", 0, 0, 0, 0, "QT-R7594C 300DPI"},
        {42, 0, 5184, "", 1, 1, 1, 0, "QT-R7534C 600DPI GRAY SH"},
        {42, 0, 2592, "", 0, 1, 1, 0, "QT-R7534C 300DPI SH"},
        {43, 0, 5184, "", 1, 0, 0, 0, "QT-R7572C 600DPI"},
        {5, 1, 7120, "", 1, 0, 0, kLineModeWhite, "QT-R_TEST_MODEL_WHITE"},
        {18, 1, 1000, "", 1, 0, 0, kLineModeVmdk, "QT-R_TEST_MODEL_VDMA"},
    };
    // The one files object is reused, so every case sets all six inputs that the name is built
    // from, and no value carries over from the case before.
    for (const Case& c : cases) {
        Set(c.code, c.focus, c.pixels);
        files.product = c.product;
        files.resolution = c.resolution;
        files.gray = c.gray;
        files.shading = c.shading;
        files.lineMode = c.lineMode;
        // The code and the pixel count are printed with a failure, since several cases share a
        // code.
        EXPECT_EQ(files.ModelName(), c.name) << c.code << " " << c.pixels;
    }
}

// The file is written under one family name, and the settings are then put back to the other
// resolution without gray or shading. The read has to restore all four from the name alone.
TEST_F(LineFiles, Model42FileReadsBackIntoItsSettings) {
    Set(42, 0, 5184);
    files.resolution = 1;
    files.gray = 1;
    files.shading = 1;
    FillRamp(7);
    fs::path p = root_ / "I0000_600_GRAY.csv";
    ASSERT_EQ(files.WriteLineFile(p.string(), kCisSamples), 1);
    CheckWithPython(p, "QT-R7534C 600DPI GRAY SH", 5184, 3);

    // The written samples are kept in a copy. The buffers are then filled with 0xFF, so a sample
    // the read did not set shows up as 65535.
    auto copy = std::make_unique<CisLineBuffers>();
    std::memcpy(copy->samples, buffers->samples, sizeof copy->samples);
    std::memset(buffers->samples, 0xFF, sizeof buffers->samples);
    // These settings are wrong for the file on purpose. The read has to change every one of them.
    files.resolution = 0;
    files.pixelCount = 2592;
    files.gray = 0;
    files.shading = 0;
    // The second argument is 1, so errors would be shown in a box; the driver would then fail the
    // test on an unexpected box.
    ASSERT_EQ(files.ReadLineFile(p.string(), 1, kCisSamples), 1);
    EXPECT_EQ(files.resolution, 1);
    EXPECT_EQ(files.pixelCount, 5184);
    EXPECT_EQ(files.gray, 1);
    EXPECT_EQ(files.shading, 1);
    for (int l = 0; l < 6; ++l) {
        for (int i : {0, 1, 5183})
            EXPECT_EQ(buffers->samples[l][i], copy->samples[l][i]) << l << " " << i;
        // Sample 5184 is one past the file's rows and held 0xFFFF before the read. Zero there
        // shows that the destination is cleared before the rows are loaded.
        EXPECT_EQ(buffers->samples[l][5184], 0) << "cleared past the rows";
    }
}

TEST_F(LineFiles, DarkModeNameAddsItsSamplesOnceAndNeverPastTheBuffers) {
    Set(5, 1, 7120);
    // The dark mode is set before the write, so the file carries that mode's name.
    files.SetLineMode(kLineModeVmdk);
    fs::path p = root_ / "vdma.csv";
    ASSERT_EQ(files.WriteLineFile(p.string(), kCisSamples), 1);
    // Switching back to white has to take the pixel count back down to 7120, so the read below
    // starts from the plain line width.
    files.SetLineMode(kLineModeWhite);
    ASSERT_EQ(files.pixelCount, 7120);
    // The name puts the dark mode back on, and the count grows by the dark modes' 48 extra
    // samples: 7120 + 48 = 7168.
    ASSERT_EQ(files.ReadLineFile(p.string(), 1, kCisSamples), 1);
    EXPECT_EQ(files.lineMode, kLineModeVmdk);
    EXPECT_EQ(files.pixelCount, 7168);
    // Read again, and as a reference file: the mode is already on, the count stays.
    ASSERT_EQ(files.ReadLineFile(p.string(), 1, kCisSamples), 1);
    // A second read, and a read into the white references, both find the mode already on and do
    // not add 48 again. Had they added it, the count would be 7216.
    ASSERT_EQ(files.ReadLineFile(p.string(), 1, kCisWhite), 1);
    EXPECT_EQ(files.pixelCount, 7168);
    // Leaving the dark mode takes the 48 off again, giving 7120.
    files.SetLineMode(kLineModeWhite);
    EXPECT_EQ(files.pixelCount, 7120);
    files.pixelCount = 9990;
    // Entering a dark mode from 9990 would pass the buffer length, so the count is held at
    // kCisLineSamples.
    files.SetLineMode(kLineModeMeiko);
    EXPECT_EQ(files.pixelCount, kCisLineSamples);
}

// Every layout the writer makes reads back as it was saved: the lines the tool shows (channel
// 0 of focus-test lines, all three channels of reference lines), the pixel count, the line
// mode and the settings a family name carries. Lines of one column under a name that reads
// as three (the dark modes' +48 samples on 21, 23 and 32, a width no row names) once came
// back as their first sample and zeros.
TEST_F(LineFiles, EveryFileTheWriterMakesReadsBackAsSaved) {
    // One case per layout: the settings the file is written under, and the buffer set it is saved
    // from and read back into.
    struct Case {
        int code, focus, pixels, lineMode;
        int resolution, gray, shading;
        int source;
    };
    const int W = kLineModeWhite, M = kLineModeMtf, V = kLineModeVmdk, E = kLineModeMeiko;
    const int S = kCisSamples;
    const Case cases[] = {
        // One-column models in the dark modes.
        {21, 1, 7134, V, 1, 0, 0, S},
        {21, 1, 7134, E, 1, 0, 0, S},
        {23, 1, 7301, V, 1, 0, 0, S},
        {23, 1, 7301, E, 1, 0, 0, S},
        {32, 1, 7120, V, 1, 0, 0, S},
        {32, 1, 7120, E, 1, 0, 0, S},
        // Widths that are not the product's ([Debug] CISFocusWidth).
        {21, 1, 5000, W, 1, 0, 0, S},
        {32, 1, 6000, M, 1, 0, 0, S},
        {21, 1, 7488, W, 1, 0, 0, S},  // a three-column name over focus lines
        {21, 0, 7134, W, 1, 0, 0, S},  // a one-column name over reference lines
        {37, 1, 4000, W, 1, 0, 0, S},
        {42, 0, 3000, W, 0, 0, 1, S},  // a family at a width of neither resolution
        {40, 0, 5184, W, 0, 0, 0, S},  // 600 dpi's count at 300 dpi
        // The product's own layouts.
        {18, 1, 7134, W, 1, 0, 0, S},
        {18, 0, 7488, W, 1, 0, 0, S},
        {37, 1, 5400, M, 1, 0, 0, S},
        {40, 0, 2592, W, 0, 0, 0, S},
        {42, 0, 5184, W, 1, 1, 1, S},
        {5, 1, 7120, W, 1, 0, 0, S},
        // Reference and average files.
        {18, 1, 7134, W, 1, 0, 0, kCisWhite},
        {21, 1, 5000, M, 1, 0, 0, kCisBlack},
        {21, 0, 7134, W, 1, 0, 0, kCisWhite},
        {41, 0, 5184, W, 1, 0, 0, kCisBlack},
    };
    // reviseFolder points at an empty folder here, so the writes of the averaging and MTF paths
    // stay inside the test root.
    fs::create_directories(root_ / "rev");
    const fs::path p = root_ / "round.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "code " << c.code << " focus " << c.focus << " pixels " << c.pixels
                     << " mode " << c.lineMode << " source " << c.source);
        // A fresh file object per case keeps settings that a previous case's read changed out of
        // the next case.
        CCisLineFiles saved;
        saved.lines = buffers.get();
        saved.modelCode = c.code;
        saved.focusMode = c.focus;
        saved.pixelCount = c.pixels;
        saved.SetLineMode(c.lineMode);
        saved.resolution = c.resolution;
        saved.gray = c.gray;
        saved.shading = c.shading;
        // The revise folder path is given with a trailing slash, as every test here gives it.
        saved.reviseFolder = (root_ / "rev").string() + "/";
        for (int l = 0; l < 6; ++l) {
            for (int i = 0; i < kCisLineSamples; ++i) {
                buffers->samples[l][i] = static_cast<uint16_t>(1000 * l + i % 1000 + 1);
                buffers->white[l][i] = static_cast<uint8_t>(i * 3 + l * 7 + 1);
                buffers->black[l][i] = static_cast<uint8_t>(i * 5 + l * 11 + 2);
            }
        }
        ASSERT_EQ(saved.WriteLineFile(p.string(), c.source), 1);
        // A full copy of all buffer sets is taken before they are overwritten. It holds the values
        // each read has to bring back.
        auto before = std::make_unique<CisLineBuffers>(*buffers);
        // Samples and raw are overwritten with 0xEE bytes, like white and black below, so no
        // expected value is already sitting in the buffers when the read starts.
        for (auto* set : {&buffers->samples, &buffers->raw})
            std::memset(set, 0xEE, sizeof *set);
        std::memset(buffers->white, 0xEE, sizeof buffers->white);
        std::memset(buffers->black, 0xEE, sizeof buffers->black);

        // The loaded object starts as a copy of the saved one, with the same settings and buffers.
        // The checks that follow show that the read leaves those settings as the file's name gives
        // them.
        CCisLineFiles loaded = saved;
        ASSERT_EQ(loaded.ReadLineFile(p.string(), 1, c.source), 1);
        EXPECT_EQ(loaded.pixelCount, saved.pixelCount);
        EXPECT_EQ(loaded.lineMode, saved.lineMode);
        EXPECT_EQ(loaded.resolution, saved.resolution);
        EXPECT_EQ(loaded.gray, saved.gray);
        EXPECT_EQ(loaded.shading, saved.shading);
        // Only layouts that use reference lines store all three channels per face. The others
        // store channel 0, so only channel 0 is compared for them.
        const int channels = UsesReferenceLines(c.code, c.focus) ? 3 : 1;
        const int n = saved.pixelCount;
        for (int face = 0; face < 2; ++face) {
            for (int channel = 0; channel < channels; ++channel) {
                const int l = CisLineIndex(face, channel);
                // The first, second, middle and last sample of the saved count are compared. For
                // 5000 pixels that is samples 0, 1, 2500 and 4999.
                for (int i : {0, 1, n / 2, n - 1}) {
                    const int was = c.source == kCisSamples ? before->samples[l][i]
                                    : c.source == kCisWhite ? before->white[l][i]
                                                            : before->black[l][i];
                    const int now = c.source == kCisSamples ? buffers->samples[l][i]
                                    : c.source == kCisWhite ? buffers->white[l][i]
                                                            : buffers->black[l][i];
                    ASSERT_EQ(now, was) << "line " << l << " sample " << i;
                }
            }
        }
    }
}

// A file read under other settings than it was written with loads the rows it holds: a
// pixel count the name does not carry, larger or smaller than the file's. The destination
// is cleared first, so the rows past a shorter file are zero; a longer section is read up to
// the reader's rows.
TEST_F(LineFiles, AFileOfAnotherPixelCountLoadsTheRowsItHolds) {
    struct Case {
        int code, focus, written, read;
    };
    // The first two cases read a 7120-row file as 7000 and a 7000-row file as 7120. The third
    // reads one row fewer than 4000.
    const Case cases[] = {{5, 1, 7120, 7000}, {5, 1, 7000, 7120}, {37, 1, 4000, 3999}};
    const fs::path p = root_ / "other.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.written));
        Set(c.code, c.focus, c.written);
        FillRamp(1);
        ASSERT_EQ(files.WriteLineFile(p.string(), kCisSamples), 1);
        // 0xFF bytes beforehand make any sample the read does not set visible as 65535.
        std::memset(buffers->samples, 0xFF, sizeof buffers->samples);
        files.pixelCount = c.read;
        EXPECT_EQ(files.ReadLineFile(p.string(), 1, kCisSamples), 1);
        EXPECT_TRUE(driver.Boxes().empty());
        // held is the number of rows actually loaded, the smaller of the two counts. For 7120
        // written and 7000 read it is 7000.
        const int held = std::min(c.written, c.read);
        for (int l = 0; l < 6; ++l) {
            // FillRamp(1) put i + l at sample i, so the last loaded row of line l holds held − 1 +
            // l, and the row after it is cleared to 0.
            EXPECT_EQ(buffers->samples[l][held - 1], held - 1 + l) << l;
            EXPECT_EQ(buffers->samples[l][held], 0) << l;
        }
    }
}

// The dark modes read 48 samples more than the line, so their files, saved by other tools
// or earlier builds at the line's width, are 48 rows short: they load with their rows, the
// rest zero, into the sample lines whatever the destination.
TEST_F(LineFiles, ADarkModeFileLoadsItsRowsAndTheRestStaysZero) {
    // Both dark modes are tried, once into the samples and once into the white references. The
    // rows have to land in the sample lines either way.
    for (const int mode : {kLineModeVmdk, kLineModeMeiko}) {
        for (const int destination : {kCisSamples, kCisWhite}) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(destination));
            fs::path p = root_ / "dark.csv";
            std::string text =
                std::string("MODEL:") +
                (mode == kLineModeVmdk ? "QT-R_TEST_MODEL_VDMA" : "QT-R_TEST_MODEL_MEIKO") +
                "\r\nFRONT_DATA\r\n";
            std::string back = "BACK_DATA\r\n";
            for (int i = 0; i < 7120; ++i) {
                text += std::to_string(i) + "," + std::to_string(i + 2) + "," +
                        std::to_string(i + 4) + "\r\n";
                back += std::to_string(i + 1) + "," + std::to_string(i + 3) + "," +
                        std::to_string(i + 5) + "\r\n";
            }
            std::ofstream(p, std::ios::binary) << text << back;
            // The object starts in white mode at 7120, so it is the read that has to switch the
            // mode and raise the count to 7168.
            files.SetLineMode(kLineModeWhite);
            Set(5, 1, 7120);
            std::memset(buffers->samples, 0xFF, sizeof buffers->samples);
            ASSERT_EQ(files.ReadLineFile(p.string(), 1, destination), 1);
            EXPECT_TRUE(driver.Boxes().empty());
            EXPECT_EQ(files.lineMode, mode);
            EXPECT_EQ(files.pixelCount, 7168);
            for (int l = 0; l < 6; ++l) {
                // Sample 0 of each line equals l, and sample 7119 equals 7119 + l. That is the row
                // order built above, reaching the line that CisLineIndex gives.
                EXPECT_EQ(buffers->samples[l][0], l) << l;
                EXPECT_EQ(buffers->samples[l][7119], 7119 + l) << l;
                // Samples 7120 through 7167 are the 48 samples the short file does not hold, and
                // they stay cleared.
                EXPECT_EQ(buffers->samples[l][7120], 0) << l;
                EXPECT_EQ(buffers->samples[l][7167], 0) << l;
            }
        }
    }
}

// Sections of another length than the name gives, as hand edits and earlier builds leave
// them: each section keeps its own rows, a longer one is read up to the name's rows, and a
// one-column name takes its values field by field, across lines. A short front ends at the
// section line, whatever an editor made of its text.
TEST_F(LineFiles, SectionsOfAnotherLengthKeepTheirOwnRows) {
    // This front holds 7136 rows, 1 to 7136, which is two more than the name's 7134. A single back
    // row of 9 follows it.
    std::string longer = "MODEL:QT-R9542CW\r\nFRONT_DATA\r\n";
    for (int i = 0; i < 7136; ++i)
        longer += std::to_string(i + 1) + "\r\n";
    longer += "BACK_DATA\r\n9\r\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> front, back;  // channel 0 of each face, then zeros
        bool fullFront = false;        // the front holds the name's rows: no zeros follow
    };
    const Case cases[] = {
        {"a short one-column front",
         "MODEL:QT-R9542CW\r\nFRONT_DATA\r\n1\r\n2\r\nBACK_DATA\r\n3\r\n4\r\n5",
         {1, 2},
         {3, 4, 5}},
        {"an empty front", "MODEL:QT-R9542CW\r\nFRONT_DATA\r\nBACK_DATA\r\n3\r\n", {}, {3}},
        {"a one-column name over three columns",
         "MODEL:QT-R9542CW\r\nFRONT_DATA\r\n1,2,3\r\n4,5,6\r\nBACK_DATA\r\n7,8\r\n",
         {1, 2, 3, 4, 5, 6},
         {7, 8}},
        {"a short three-column front",
         "MODEL:QT-R7532C\r\nFRONT_DATA\r\n1,2,3\r\n\r\n4,5,6\r\nBACK_DATA\r\n7,8,9",
         {1, 4},
         {7}},
        {"a short one-column front up to a touched section line",
         "MODEL:QT-R9542CW\r\nFRONT_DATA\r\n1\r\n2\r\nback_data\r\n3\r\n4\r\n5",
         {1, 2},
         {3, 4, 5}},
        {"a short three-column front up to a touched section line",
         "MODEL:QT-R7532C\r\nFRONT_DATA\r\n1,2,3\r\nBACK_DATA \r\n7,8,9",
         {1},
         {7}},
        {"a short one-column front up to a section line given another word",
         "MODEL:QT-R9542CW\r\nFRONT_DATA\r\n1\r\n2\r\nREAR SIDE\r\n3\r\n4",
         {1, 2},
         {3, 4}},
        {"a short three-column front up to a section line given another word",
         "MODEL:QT-R7532C\r\nFRONT_DATA\r\n1,2,3\r\nREAR SIDE\r\n7,8,9",
         {1},
         {7}},
        {"a longer one-column front", longer, {1, 2, 3}, {9}, true},
    };
    const fs::path p = root_ / "edited.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is truncated on each pass, so no case reads text left over from a longer one.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << c.text;
        Set(18, 1, 7134);
        // Code 18, focus on, 7134 pixels. What each case then reads comes from its own name.
        std::memset(buffers->samples, 0xFF, sizeof buffers->samples);
        ASSERT_EQ(files.ReadLineFile(p.string(), 1, kCisSamples), 1);
        EXPECT_TRUE(driver.Boxes().empty());
        for (int face = 0; face < 2; ++face) {
            const std::vector<int>& want = face == 0 ? c.front : c.back;
            const uint16_t* line = buffers->samples[CisLineIndex(face, 0)];
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(line[i], want[i]) << "face " << face << " row " << i;
            // For the longer front, row 7134 is past the line and is not checked here. It is
            // checked after the loop instead.
            if (face == 1 || !c.fullFront) {
                EXPECT_EQ(line[want.size()], 0) << "face " << face;
            }
        }
    }
    // The last case's buffers are still in place. The front stops at the name's 7134 rows, so 7134
    // lands at index 7133 and 7135 is not read at index 7134.
    EXPECT_EQ(buffers->samples[0][7133], 7134) << "the longer front up to the name's rows";
    EXPECT_EQ(buffers->samples[0][7134], 0);
}

// The line between the sections is taken for what it stands for, whatever an editor made of
// its text: after a whole front the back is read behind it, in either layout.
TEST_F(LineFiles, ATouchedSectionLineStillLeadsToTheBack) {
    struct Layout {
        int code, pixels, channels;
    };
    // One layout with one column per face (code 17, 5262 rows), one with three (code 37, 5400
    // rows).
    const Layout layouts[] = {{17, 5262, 1}, {37, 5400, 3}};
    const char* const sectionLines[] = {"BACK_DATA ", "back_data", "BACK_DATA\t", "REAR SIDE"};
    const fs::path p = root_ / "touched.csv";
    for (const Layout& layout : layouts) {
        for (const char* sectionLine : sectionLines) {
            SCOPED_TRACE(std::to_string(layout.code) + " '" + sectionLine + "'");
            Set(layout.code, 1, layout.pixels);
            FillRamp();
            ASSERT_EQ(files.WriteLineFile(p.string(), kCisSamples), 1);
            std::string text = ReadAll(p);
            // The writer's own section line is located by its surrounding line ends, so the
            // front's numbers cannot match it.
            const size_t at = text.find("\r\nBACK_DATA\r\n");
            ASSERT_NE(at, std::string::npos);
            // The 9 characters of BACK_DATA after the leading "\r\n" are replaced with the edited
            // text. The line ends around it stay.
            text.replace(at + 2, 9, sectionLine);
            std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
            std::memset(buffers->samples, 0xFF, sizeof buffers->samples);
            ASSERT_EQ(files.ReadLineFile(p.string(), 1, kCisSamples), 1);
            EXPECT_TRUE(driver.Boxes().empty());
            const int last = layout.pixels - 1;
            for (int face = 0; face < 2; ++face) {
                for (int channel = 0; channel < layout.channels; ++channel) {
                    const int l = CisLineIndex(face, channel);
                    // FillRamp(1) gives line l the values l, l+1, …, so sample 0 equals l and the
                    // last sample equals last + l, on each face and channel.
                    EXPECT_EQ(buffers->samples[l][0], l) << "face " << face << " " << channel;
                    EXPECT_EQ(buffers->samples[l][last], last + l)
                        << "face " << face << " " << channel;
                }
            }
        }
    }
}

// A file that holds its section line, whatever fields follow the word, reads its back behind
// that line, and a row an editor left inside the front leaves the back where it was: a
// one-column front reads such a row as 0 and goes on, a three-column front ends at it. A
// file whose section line was emptied reads the rows after the front as the back.
TEST_F(LineFiles, AnEditedRowOrSectionLineKeepsEachFaceInItsPlace) {
    constexpr int kEditedRow = 100;
    enum Edit { FrontRow, SectionLine };
    struct Case {
        int code, pixels, destination;
        Edit edit;
        const char* text;  // what the edited line reads
    };
    const Case cases[] = {
        {18, 7134, kCisSamples, FrontRow, "-"},
        {18, 7134, kCisSamples, FrontRow, " "},
        {18, 7134, kCisSamples, FrontRow, "n/a"},
        {37, 5400, kCisSamples, FrontRow, ","},
        {37, 5400, kCisWhite, FrontRow, ","},
        {18, 7134, kCisSamples, SectionLine, "BACK_DATA,5"},
        {37, 5400, kCisSamples, SectionLine, "BACK_DATA,5"},
        {18, 7134, kCisSamples, SectionLine, "BACK_DATA,0,0"},
        {37, 5400, kCisBlack, SectionLine, "BACK_DATA,0,0"},
        {18, 7134, kCisSamples, SectionLine, ""},
        {37, 5400, kCisWhite, SectionLine, ""},
    };
    const fs::path p = root_ / "edited.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " destination " + std::to_string(c.destination) +
                     (c.edit == FrontRow ? " front row '" : " section line '") + c.text + "'");
        Set(c.code, 1, c.pixels);
        // White and black are byte lines, so their values wrap at 256. Samples wrap at 65536.
        const bool bytes = c.destination != kCisSamples;
        const int modulo = bytes ? 256 : 65536;
        const auto value = [&](int l, int i) { return (i + l) % modulo; };
        const auto at = [&](int l, int i) -> int {
            return c.destination == kCisSamples ? buffers->samples[l][i]
                   : c.destination == kCisWhite ? buffers->white[l][i]
                                                : buffers->black[l][i];
        };
        for (int l = 0; l < 6; ++l) {
            for (int i = 0; i < kCisLineSamples; ++i) {
                buffers->samples[l][i] = static_cast<uint16_t>(value(l, i));
                buffers->white[l][i] = buffers->black[l][i] = static_cast<uint8_t>(value(l, i));
            }
        }
        ASSERT_EQ(files.WriteLineFile(p.string(), c.destination), 1);
        // The file is split on "\r\n". Nothing follows the last line end, so no empty last line is
        // added.
        std::vector<std::string> lines;
        {
            const std::string whole = ReadAll(p);
            for (size_t from = 0, end; (end = whole.find("\r\n", from)) != std::string::npos;
                 from = end + 2)
                lines.push_back(whole.substr(from, end - from));
        }
        const size_t section = 2 + static_cast<size_t>(c.pixels);
        ASSERT_EQ(lines.at(section), "BACK_DATA");
        // Exactly one line is replaced: front row 100, or the section line.
        lines.at(c.edit == FrontRow ? 2 + kEditedRow : section) = c.text;
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            for (const std::string& line : lines)
                out << line << "\r\n";
        }

        // Focus is always on here, so three channels are checked only where that layout uses
        // reference lines.
        const int channels = UsesReferenceLines(c.code, 1) ? 3 : 1;
        const int last = c.pixels - 1;
        ASSERT_EQ(files.ReadLineFile(p.string(), 1, c.destination), 1);
        EXPECT_TRUE(driver.Boxes().empty());
        for (int channel = 0; channel < channels; ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const int front = CisLineIndex(0, channel), back = CisLineIndex(1, channel);
            EXPECT_EQ(at(front, 0), value(front, 0));
            if (c.edit == FrontRow) {
                EXPECT_EQ(at(front, kEditedRow - 1), value(front, kEditedRow - 1));
                // The edited row itself reads as 0 in both layouts.
                EXPECT_EQ(at(front, kEditedRow), 0);
                // The one-column front goes on after the row; the three-column one ends there.
                const bool goesOn = channels == 1;
                EXPECT_EQ(at(front, kEditedRow + 1), goesOn ? value(front, kEditedRow + 1) : 0);
                EXPECT_EQ(at(front, last), goesOn ? value(front, last) : 0);
            } else {
                // A section-line edit leaves the whole front as written, so its last row is
                // intact.
                EXPECT_EQ(at(front, last), value(front, last));
            }
            EXPECT_EQ(at(back, 0), value(back, 0));
            EXPECT_EQ(at(back, 1), value(back, 1));
            EXPECT_EQ(at(back, last), value(back, last));
        }
    }
}

// Files that end early, as old builds left them when a save was cut: the rows present are
// read, the rest stays zero, and nothing is shown. A last line without its line end is a
// line, whatever number it ends in.
TEST_F(LineFiles, FilesThatEndEarlyLoadTheRowsTheyHold) {
    struct Case {
        int code, pixels;
        const char* what;
        std::function<size_t(const std::string&)> keep;  // the bytes the shorter file keeps
        int front, back;                                 // the rows held of each section
        int lastBack;                                    // the last row's last channel in the back
    };
    // before(text) keeps the file up to where text starts. "\r\n0\r\n" begins right after
    // FRONT_DATA, so only the header stays.
    const auto before = [](const char* text) {
        return [text](const std::string& whole) { return whole.find(text); };
    };
    // lastLineMinus(bytes) drops the final "\r\n" and bytes more. For code 18 the last row is
    // "7134\r\n". With 4 it goes whole, and the back has 7133 rows ending in 7133. With 1, "713"
    // stays and is read as 713.
    const auto lastLineMinus = [](size_t bytes) {
        return [bytes](const std::string& whole) { return whole.size() - 2 - bytes; };
    };
    // For code 37 the last back row is "5400,5402,5404". Dropping 5 more leaves "5400,5402", so
    // channel 2 of that row is 0. Dropping 1 leaves 540.
    const Case cases[] = {
        {18, 7134, "three bytes", [](const std::string&) { return size_t{3}; }, 0, 0, 0},
        {18, 7134, "the header only", before("\r\n0\r\n"), 0, 0, 0},
        {18, 7134, "inside the front", before("\r\n100\r\n"), 100, 0, 0},
        {18, 7134, "before the back", before("BACK_DATA"), 7134, 0, 0},
        {18, 7134, "the last row", lastLineMinus(4), 7134, 7133, 7133},
        {18, 7134, "inside the last number", lastLineMinus(1), 7134, 7134, 713},
        {18, 7134, "the last line end", lastLineMinus(0), 7134, 7134, 7134},
        {37, 5400, "inside the front", before("\r\n7,9,11\r\n"), 7, 0, 0},
        {37, 5400, "inside the last row", lastLineMinus(5), 5400, 5400, 0},
        {37, 5400, "inside the last number", lastLineMinus(1), 5400, 5400, 540},
        {37, 5400, "the last line end", lastLineMinus(0), 5400, 5400, 5404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.what);
        Set(c.code, 1, c.pixels);
        FillRamp();
        fs::path p = root_ / "short.csv";
        ASSERT_EQ(files.WriteLineFile(p.string(), kCisSamples), 1);
        const std::string whole = ReadAll(p);
        // A cut at or past the end would leave the file as written and test nothing.
        ASSERT_LT(c.keep(whole), whole.size());
        fs::resize_file(p, c.keep(whole));
        std::memset(buffers->samples, 0xFF, sizeof buffers->samples);
        ASSERT_EQ(files.ReadLineFile(p.string(), 1, kCisSamples), 1);
        EXPECT_TRUE(driver.Boxes().empty());
        const uint16_t* front = buffers->samples[CisLineIndex(0, 0)];
        const uint16_t* back = buffers->samples[CisLineIndex(1, 0)];
        if (c.front > 0) {
            EXPECT_EQ(front[c.front - 1], c.front - 1);
        }
        if (c.front < c.pixels) {
            EXPECT_EQ(front[c.front], 0);
        }
        // The back's channel 0 holds i + 1. Row c.back - 2 is the last row that is whole in every
        // case, so it must hold c.back - 1. For 7133 back rows, index 7131 holds 7132.
        if (c.back > 1) {
            EXPECT_EQ(back[c.back - 2], c.back - 1);
        }
        if (c.back > 0) {
            const int channels = UsesReferenceLines(c.code, 1) ? 3 : 1;
            // The last channel of the last back row is the one the cut can shorten, so it is
            // compared with the case's lastBack (713, 540, 5404, …).
            EXPECT_EQ(buffers->samples[CisLineIndex(1, channels - 1)][c.back - 1], c.lastBack);
        }
        if (c.back < c.pixels) {
            EXPECT_EQ(back[c.back], 0);
        }
    }
}

TEST_F(LineFiles, BadValuesAreShownWithTheirLine) {
    Set(18, 1, 7134);
    fs::path big = root_ / "big.csv";
    std::ofstream(big, std::ios::binary) << "MODEL:QT-R9542CW\r\nFRONT_DATA\r\n5\r\n70000\r\n";
    driver.ExpectBox(big.string() + ", line 4: value 70000 out of range", ui::IDOK);
    EXPECT_EQ(files.ReadLineFile(big.string(), 1, kCisSamples), 0);
    // 70000 mod 65536 would be 4464. The sample reads 0 because the read is refused and leaves its
    // destination cleared.
    EXPECT_EQ(buffers->samples[0][1], 0) << "not wrapped";

    Set(40, 0, 5184);
    fs::path ref = root_ / "ref.csv";
    std::ofstream(ref, std::ios::binary)
        << "MODEL:QT-R7542C 600DPI\r\nFRONT_DATA\r\n1,2,3\r\n4,256,6\r\n";
    driver.ExpectBox(ref.string() + ", line 4: value 256 out of range", ui::IDOK);
    EXPECT_EQ(files.ReadLineFile(ref.string(), 1, kCisWhite), 0);
    EXPECT_EQ(files.pixelCount, 5184) << "a 40 name sets nothing on a reference read";

    // A folder is refused at the open, as a missing file is.
    fs::create_directories(root_ / "folder.csv");
    // showErrors is 0 for both reads below, so the number of boxes must not grow.
    size_t shown = driver.Boxes().size();
    EXPECT_EQ(files.ReadLineFile((root_ / "folder.csv").string(), 0, kCisSamples), 0);
    EXPECT_EQ(files.ReadLineFile((root_ / "missing.csv").string(), 0, kCisSamples), 0);
    EXPECT_EQ(driver.Boxes().size(), shown) << "the silent reads show nothing";
}

// A file that is refused, here for a value out of range in its back, changes nothing but its
// cleared destination: not the settings its name carries, not the other lines (the sample
// lines a dark-mode name fills from a reference read among them), not the average file that
// an MTF name writes again. Read with the value in range, the same file sets them.
TEST_F(LineFiles, ARefusedFileLeavesTheSettingsTheLinesAndTheFilesAsTheyWere) {
    const int W = kLineModeWhite, M = kLineModeMtf, V = kLineModeVmdk, E = kLineModeMeiko;
    struct Case {
        const char* name;
        int destination;
        const char* bad;           // a value out of range of the lines the file fills
        int resolution, lineMode;  // before the read
        // After the read with the value in range.
        int readResolution, readPixels, readGray, readShading, readMode;
    };
    const Case cases[] = {
        {"QT-R7542C 300DPI", kCisSamples, "70000", 1, W, 0, 2592, 0, 0, W},
        {"QT-R7542C 600DPI", kCisSamples, "70000", 0, W, 1, 5184, 0, 0, W},
        {"QT-R7594C 300DPI", kCisWhite, "256", 1, W, 0, 2592, 0, 0, W},
        {"QT-R7594C 600DPI", kCisSamples, "70000", 0, M, 1, 5184, 0, 0, M},
        {"QT-R7534C 600DPI GRAY SH", kCisSamples, "70000", 0, W, 1, 5184, 1, 1, W},
        {"QT-R7534C 300DPI SH", kCisBlack, "256", 1, W, 0, 2592, 0, 1, W},
        {"QT-R7572C 600DPI GRAY", kCisSamples, "70000", 0, W, 1, 5184, 1, 0, W},
        {"QT-R7572C 300DPI", kCisSamples, "70000", 1, W, 0, 2592, 0, 0, W},
        {"QT-R_TEST_MODEL_VDMA", kCisWhite, "70000", 1, W, 1, 3048, 0, 0, V},
        {"QT-R_TEST_MODEL_MEIKO", kCisSamples, "70000", 1, M, 1, 3048, 0, 0, E},
        {"QT-R_TEST_MODEL_WHITE", kCisSamples, "70000", 1, V, 1, 2952, 0, 0, W},
        {"QT-R_TEST_MODEL_MTF", kCisSamples, "70000", 1, E, 1, 2952, 0, 0, M},
    };
    // The two average files that an MTF name writes again. Fixed old contents let each case see
    // whether they were touched.
    const fs::path rev = root_ / "rev", average = rev / "_REVICE_AVE.csv",
                   blackAverage = rev / "_BLACK_REVICE_AVE.csv";
    fs::create_directories(rev);
    std::ofstream(rev / "R0000.csv", std::ios::binary)
        << "MODEL:QT-R_TEST_MODEL_WHITE\r\nFRONT_DATA\r\n10,20,30\r\nBACK_DATA\r\n40,50,60\r\n";
    std::ofstream(rev / "K0000.csv", std::ios::binary)
        << "MODEL:QT-R_TEST_MODEL_WHITE\r\nFRONT_DATA\r\n2,3,4\r\nBACK_DATA\r\n5,6,7\r\n";
    // The average files get these fixed texts before every case, and the R0000 and K0000 files are
    // the references the averaging reads.
    const std::string oldAverage = "MODEL:QT-R_TEST_MODEL_WHITE\r\nFRONT_DATA\r\n1,1,1\r\n";
    const std::string oldBlackAverage = "MODEL:QT-R_TEST_MODEL_WHITE\r\nFRONT_DATA\r\n0,0,0\r\n";
    const fs::path p = root_ / "refused.csv";
    int exchanges = 0;
    // The exchanges out, into the controls; the writer exchanges in before a family name.
    files.exchange = [&](bool saveAndValidate) { exchanges += saveAndValidate ? 0 : 1; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " into " + std::to_string(c.destination));
        // Two front rows and one back row. The value under test sits in the back's second field,
        // so the front is read in full before the refusal.
        const auto write = [&](const char* backValue) {
            std::ofstream(p, std::ios::binary | std::ios::trunc)
                << "MODEL:" << c.name << "\r\nFRONT_DATA\r\n1,2,3\r\n4,5,6\r\nBACK_DATA\r\n7,"
                << backValue << ",9\r\n";
        };
        std::ofstream(average, std::ios::binary | std::ios::trunc) << oldAverage;
        std::ofstream(blackAverage, std::ios::binary | std::ios::trunc) << oldBlackAverage;
        // 3000 is a count that no name here gives, so any change to pixelCount shows.
        Set(42, 0, 3000);
        files.resolution = c.resolution;
        files.gray = 0;
        files.shading = 0;
        files.lineMode = c.lineMode;
        // The revise range and the black flag are set to marker values that only the MTF averaging
        // should change.
        files.reviseStart = 5;
        files.reviseEnd = 7;
        files.blackReviseActive = 1;
        files.reviseFolder = rev.string() + "/";
        exchanges = 0;
        for (int l = 0; l < 6; ++l) {
            for (int i = 0; i < kCisLineSamples; ++i) {
                buffers->samples[l][i] = static_cast<uint16_t>(1000 + i + l);
                buffers->raw[l][i] = static_cast<uint16_t>(2000 + i + l);
                buffers->white[l][i] = static_cast<uint8_t>(i * 3 + l);
                buffers->black[l][i] = static_cast<uint8_t>(i * 5 + l);
            }
        }
        // A copy of every buffer set before the refused read, to compare with after it.
        const auto before = std::make_unique<CisLineBuffers>(*buffers);

        write(c.bad);
        ASSERT_EQ(files.ReadLineFile(p.string(), 0, c.destination), 0);
        EXPECT_EQ(files.resolution, c.resolution);
        EXPECT_EQ(files.pixelCount, 3000);
        EXPECT_EQ(files.gray, 0);
        EXPECT_EQ(files.shading, 0);
        EXPECT_EQ(files.lineMode, c.lineMode);
        EXPECT_EQ(files.reviseStart, 5);
        EXPECT_EQ(files.reviseEnd, 7);
        EXPECT_EQ(files.blackReviseActive, 1);
        EXPECT_EQ(exchanges, 0);
        EXPECT_EQ(ReadAll(average), oldAverage);
        EXPECT_EQ(ReadAll(blackAverage), oldBlackAverage);
        // now and was bind to whole arrays, so sizeof now covers the whole set, six lines of
        // samples.
        const auto same = [](const auto& now, const auto& was) {
            return std::memcmp(now, was, sizeof now) == 0;
        };
        const auto cleared = [](const auto& set) {
            for (const auto& line : set)
                for (const auto value : line)
                    if (value != 0)
                        return false;
            return true;
        };
        // raw is filled by neither read, so any change in it would come from the read writing
        // outside its destination.
        EXPECT_TRUE(same(buffers->raw, before->raw));  // lines no read fills, as a guard
        EXPECT_TRUE(c.destination == kCisSamples ? cleared(buffers->samples)
                                                 : same(buffers->samples, before->samples));
        EXPECT_TRUE(c.destination == kCisWhite ? cleared(buffers->white)
                                               : same(buffers->white, before->white));
        EXPECT_TRUE(c.destination == kCisBlack ? cleared(buffers->black)
                                               : same(buffers->black, before->black));

        // The same file with 8 in range. This time the read must succeed and apply everything the
        // name carries.
        write("8");
        ASSERT_EQ(files.ReadLineFile(p.string(), 1, c.destination), 1);
        EXPECT_EQ(files.resolution, c.readResolution);
        EXPECT_EQ(files.pixelCount, c.readPixels);
        EXPECT_EQ(files.gray, c.readGray);
        EXPECT_EQ(files.shading, c.readShading);
        EXPECT_EQ(files.lineMode, c.readMode);
        // Each of these names sets settings, which the controls then show; MTF averages
        // again.
        const bool mtf = c.readMode == M && c.lineMode != M;
        EXPECT_EQ(exchanges, 1);
        EXPECT_EQ(files.reviseStart, mtf ? 0 : 5);
        EXPECT_EQ(files.reviseEnd, mtf ? c.readPixels : 7);
        EXPECT_EQ(ReadAll(average) != oldAverage, mtf);
        EXPECT_EQ(ReadAll(blackAverage) != oldBlackAverage, mtf);
        const int back1 = CisLineIndex(1, 1);
        // The back's channel 1 holds the 8. It lands in the samples for a samples read, and for
        // the VDMA name even on a reference read.
        const bool samplesFilled = c.destination == kCisSamples || c.readMode == V;
        EXPECT_EQ(buffers->samples[back1][0], samplesFilled ? 8 : before->samples[back1][0]);
    }
    EXPECT_TRUE(driver.Boxes().empty());
}

// Memory running out while a line is read is no short file: the memory error is shown with
// the line it struck, nothing of the file stays, and the read fails, wherever the line lies.
TEST_F(LineFiles, MemoryRunningOutLoadsNothingAndShowsTheMemoryError) {
    // The allocation limit is 1 MiB, and each case carries 2 MiB of spaces on one line, so reading
    // that line has to allocate past the limit.
    constexpr size_t kLimit = 1 << 20;
    // The spaces follow the line's last number, so without the limit the line would read as the
    // same values.
    const std::string wide(2 * kLimit, ' ');  // after the last number, ignored by "%d"
    struct Case {
        const char* what;
        int code, pixels, destination;
        std::string text;
        // The line the box names counts from 1 at the model line. In the back case that is 6:
        // model, FRONT_DATA, one front row, BACK_DATA, "4,5,6", then the wide row.
        int line;  // the line the box names
    };
    const Case cases[] = {
        {"the model line", 37, 5400, kCisSamples, "MODEL:QT-R7532C" + wide + "\r\n", 1},
        {"a three-column front", 37, 5400, kCisSamples,
         "MODEL:QT-R7532C\r\nFRONT_DATA\r\n1,2,3\r\n4,5,6" + wide + "\r\n7,8,9\r\n", 4},
        {"a one-column front", 18, 7134, kCisWhite,
         "MODEL:QT-R9542CW\r\nFRONT_DATA\r\n1\r\n2\r\n3" + wide + "\r\n4\r\n", 5},
        {"the back", 37, 5400, kCisBlack,
         "MODEL:QT-R7532C\r\nFRONT_DATA\r\n1,2,3\r\nBACK_DATA\r\n4,5,6\r\n7,8,9" + wide, 6},
    };
    const fs::path p = root_ / "wide.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << c.text;
        // Each case is read once with errors shown (1), expecting a box, and once silent (0),
        // expecting none.
        for (const int showErrors : {1, 0}) {
            Set(c.code, 1, c.pixels);
            std::memset(buffers->samples, 0xFF, sizeof buffers->samples);
            std::memset(buffers->white, 0xFF, sizeof buffers->white);
            std::memset(buffers->black, 0xFF, sizeof buffers->black);
            const size_t shown = driver.Boxes().size();
            if (showErrors) {
                driver.ExpectBox(
                    p.string() + ", line " + std::to_string(c.line) + ": メモリ確保エラー",
                    ui::IDOK);
            }
            int read;
            size_t refused;
            {
                // The limit only applies inside this scope, so the checks and the test framework
                // below can allocate freely. refused counts the allocations it turned down.
                testsupport::ScopedAllocationLimit limit(kLimit);
                read = files.ReadLineFile(p.string(), showErrors, c.destination);
                refused = limit.Refused();
            }
            EXPECT_EQ(read, 0);
            // A refused count above zero shows that the failure came from the limit and not from
            // something else in the file.
            EXPECT_GT(refused, 0u);
            EXPECT_EQ(driver.Boxes().size(), shown + static_cast<size_t>(showErrors));
            // Sample 0 of every line of the destination is 0, after 0xFF bytes before, so nothing
            // of the rows read before the wide line stays.
            for (int l = 0; l < 6; ++l) {
                const int first = c.destination == kCisSamples ? buffers->samples[l][0]
                                  : c.destination == kCisWhite ? buffers->white[l][0]
                                                               : buffers->black[l][0];
                EXPECT_EQ(first, 0) << "line " << l << ", silent " << !showErrors;
            }
        }
    }
}

TEST_F(LineFiles, DataFileProposalsCountOn) {
    Set(18, 1, 7134);
    fs::create_directories(root_ / "data");
    struct Case {
        const char* last;
        const char* proposal;
    };
    // The number after F counts on by one, and 9999 wraps to 0000. A name without digits starts at
    // 0000.
    const Case cases[] = {
        {"F0041.csv", "F0042.csv"},
        {"F9999.csv", "F0000.csv"},
        {"Fabc.csv", "F0000.csv"},  // no number in the name
        {"F.csv", "F0000.csv"},
    };
    for (const Case& c : cases) {
        // The last data file decides the proposal's folder and number. The dialog is answered with
        // another name, typed.csv.
        files.lastDataFile = (root_ / "data" / c.last).string();
        auto [name, folder] = Proposal(false, 0, (root_ / "data" / "typed.csv").string());
        EXPECT_EQ(name, c.proposal) << c.last;
        EXPECT_EQ(folder, (root_ / "data").string()) << c.last;
        // lastDataFile ends up as the proposal, not the typed.csv the dialog returned.
        EXPECT_EQ(files.lastDataFile, (root_ / "data" / c.proposal).string());
    }
    // No known file: 0000 in the work folder, with the family's suffix.
    Set(42, 0, 5184);
    // With no last file, the proposal starts at 0000 in the work folder. The family name then
    // gives the prefix and suffixes.
    files.lastDataFile.clear();
    files.resolution = 1;
    files.gray = 1;
    // This proposal is accepted as it stands, so the next one counts on from I0000.
    auto [name, folder] = Proposal(false);
    EXPECT_EQ(name, "I0000_600_GRAY.csv");
    EXPECT_EQ(folder, work_.string());
    // The next one counts on from there without Gray's suffix.
    EXPECT_EQ(Proposal(false).first, "I0001_600.csv");
}

TEST_F(LineFiles, ReferenceProposalIsTheFirstFreeNumber) {
    fs::create_directories(root_ / "rev");
    for (const char* n : {"R0000.csv", "R0001.csv", "R0002.csv"})
        std::ofstream(root_ / "rev" / n) << "x";
    // R0000 to R0002 exist in this folder, so the first free white number is 0003.
    files.reviseFolder = (root_ / "rev").string() + "/";
    auto [name, folder] = Proposal(true, 0);
    EXPECT_EQ(name, "R0003.csv");
    // Black references are named K and counted separately. No K file exists, so K0000.
    EXPECT_EQ(Proposal(true, 1).first, "K0000.csv");
    // A revise folder that is gone: the work folder serves.
    files.reviseFolder = (root_ / "gone").string() + "/";
    // This folder comes back with its trailing slash, unlike the data folder in the proposals
    // test.
    EXPECT_EQ(Proposal(true, 0).second, work_.string() + "/");
}

TEST_F(LineFiles, AveragesOfWhiteAndSmoothedBlackReferences) {
    Set(40, 0, 5184);
    fs::create_directories(root_ / "rev");
    files.reviseFolder = (root_ / "rev").string() + "/";
    for (int k = 0; k < 2; ++k) {
        FillRamp(0);
        // (200 + 201) / 2 is 200 in integer division, the value checked below.
        buffers->samples[CisLineIndex(0, 0)][100] = static_cast<uint16_t>(200 + k);
        char name[16];
        std::snprintf(name, sizeof name, "R%04d.csv", k);
        ASSERT_EQ(files.WriteLineFile((root_ / "rev" / name).string(), kCisSamples), 1);
    }
    // One black line 10, 10, 40, 10, 10 and then zeros up to the line's end at 5184.
    FillRamp(0);
    for (int l = 0; l < 6; ++l)
        for (int i = 0; i < 5184; ++i)
            buffers->samples[l][i] = 0;
    uint16_t black[] = {10, 10, 40, 10, 10};
    std::copy(std::begin(black), std::end(black), buffers->samples[0]);
    // The line's last sample, 160, follows zeros. That tests how the smoothing treats the right
    // end.
    buffers->samples[0][5183] = 160;
    ASSERT_EQ(files.WriteLineFile((root_ / "rev" / "K0000.csv").string(), kCisSamples), 1);
    // An old average file has to be replaced by the new one.
    std::ofstream(root_ / "rev" / "_REVICE_AVE.csv") << "old";

    // AverageReferences reads the R files into white and the K file into black, smooths black, and
    // writes both average files. It returns 1 when it found reference files.
    ASSERT_EQ(files.AverageReferences(), 1);
    EXPECT_EQ(buffers->white[CisLineIndex(0, 0)][100], 200);
    // Sample 1 repeats x(0) for its missing left neighbour: (2·10 + 4·10 + 4·10 + 4·40 + 2·10) /
    // 16 = 280 / 16 = 17.
    EXPECT_EQ(buffers->black[0][2], 17);
    EXPECT_EQ(buffers->black[0][1], 17);
    // The last sample is smoothed with itself on the right; nothing spills past the line.
    EXPECT_EQ(buffers->black[0][5183], (2 * 0 + 4 * 0 + 4 * 160 + 4 * 160 + 2 * 160) / 16);
    // The sample before works out to (0 + 0 + 640 + 640 + 320) / 16 = 100. Sample 5184 is one past
    // the line and has to stay 0.
    EXPECT_EQ(buffers->black[0][5184], 0);
    CheckWithPython(root_ / "rev" / "_REVICE_AVE.csv", "QT-R7542C 600DPI", 5184, 3);
    CheckWithPython(root_ / "rev" / "_BLACK_REVICE_AVE.csv", "QT-R7542C 600DPI", 5184, 3);

    // No reference files: nothing read, nothing written.
    fs::remove_all(root_ / "rev");
    fs::create_directories(root_ / "rev");
    // With an empty revise folder it returns 0 and writes no average file.
    EXPECT_EQ(files.AverageReferences(), 0);
    EXPECT_FALSE(fs::exists(root_ / "rev" / "_REVICE_AVE.csv"));
}

// The averaging adds each file's lines up to the pixel count that its read left, which a
// family name sets, and each sample is the mean of the files that reached it: no sample
// keeps one file's values, and the average file has the rows the tool then shows. Black
// lines are smoothed over the same samples first. The files are made here, as another tool
// would leave them, and the expected lines are summed here from their values.
TEST_F(LineFiles, AveragesCoverThePixelCountEachReadLeaves) {
    struct File {
        const char* name;
        int rows;              // rows per face
        int pixels;            // the pixel count the read leaves
        bool refused = false;  // a value out of range in its back: not counted, nothing set
    };
    struct Case {
        const char* what;
        int black;
        int code, resolution, pixels;  // before the averaging
        std::vector<File> files;
        const char* averageName;
        int resolutionAfter;
    };
    const File at600 = {"QT-R7594C 600DPI", 5184, 5184};
    const File at300 = {"QT-R7594C 300DPI", 2592, 2592};
    // 5184 rows under a 300 dpi name. The read stops at the name's 2592, so only those rows enter
    // the average.
    const File at300Long = {"QT-R7594C 300DPI", 5184, 2592};  // rows past the name's count
    const File wide = {"QT-R7532C", 5400, 5000};
    // A refused file adds nothing to any sum or count, and it leaves no pixel count behind.
    const File refused300 = {"QT-R7594C 300DPI", 2592, 0, true};
    const Case cases[] = {
        {"600 dpi files at 300 dpi", 0, 41, 0, 2592, {at600, at600}, "QT-R7594C 600DPI", 1},
        {"600 dpi files at 300 dpi", 1, 41, 0, 2592, {at600, at600}, "QT-R7594C 600DPI", 1},
        {"300 dpi files at 600 dpi", 0, 41, 1, 5184, {at300Long, at300Long}, "QT-R7594C 300DPI", 0},
        {"300 dpi files at 600 dpi", 1, 41, 1, 5184, {at300, at300}, "QT-R7594C 300DPI", 0},
        {"a debug width below the rows", 0, 37, 1, 5000, {wide, wide}, "QT-R_TEST_MODEL_WHITE", 1},
        {"a debug width below the rows", 1, 37, 1, 5000, {wide, wide}, "QT-R_TEST_MODEL_WHITE", 1},
        {"files of two pixel counts", 0, 41, 0, 2592, {at600, at300, at600}, "QT-R7594C 600DPI", 1},
        {"files of two pixel counts", 1, 41, 1, 5184, {at300, at600, at300}, "QT-R7594C 300DPI", 0},
        {"a refused file among them", 0, 41, 0, 2592, {at600, refused300}, "QT-R7594C 600DPI", 1},
    };
    // Every file gets its own values, so an average that kept one file's values would differ from
    // the mean.
    const auto value = [](int file, int l, int i) {
        return (i * (file + 3) + l * 37 + file * 101) % 256;
    };
    // y(i) from the unchanged x over 0 .. n - 1, the ends repeating the end values.
    const auto smooth = [](std::vector<int>& x, int n) {
        // The smoothing reads from a copy, so each output comes from the unchanged neighbours.
        // Indices past 0 or n − 1 repeat the end values.
        const std::vector<int> was = x;
        const auto v = [&](int i) { return was[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] =
                (2 * v(i - 2) + 4 * v(i - 1) + 4 * v(i) + 4 * v(i + 1) + 2 * v(i + 2)) / 16;
    };
    const fs::path rev = root_ / "rev";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.black ? ", black" : ", white"));
        fs::remove_all(rev);
        fs::create_directories(rev);
        files.reviseFolder = rev.string() + "/";
        Set(c.code, 0, c.pixels);
        files.resolution = c.resolution;
        files.lineMode = kLineModeWhite;
        // Sums and counts are kept per sample, so samples that only some files reach are divided
        // by their own count.
        std::vector<std::vector<uint32_t>> sums(6, std::vector<uint32_t>(kCisLineSamples));
        std::vector<uint32_t> counts(kCisLineSamples);
        // pixels is the pixel count of the last file that was accepted. The file is expected to
        // leave its count behind, and the average file has that many rows.
        int pixels = 0;  // the count the last file read leaves
        for (size_t k = 0; k < c.files.size(); ++k) {
            const File& f = c.files[k];
            const int file = static_cast<int>(k);
            std::string text = std::string("MODEL:") + f.name + "\r\nFRONT_DATA\r\n";
            for (int face = 0; face < 2; ++face) {
                if (face == 1)
                    text += "BACK_DATA\r\n";
                for (int i = 0; i < f.rows; ++i) {
                    for (int channel = 0; channel < 3; ++channel) {
                        // Only the first back row's first field is 256. The box then names line
                        // rows + 4: model, FRONT_DATA, the front rows, BACK_DATA, that row.
                        const bool bad = f.refused && face == 1 && i == 0 && channel == 0;
                        text +=
                            (bad ? "256"
                                 : std::to_string(value(file, CisLineIndex(face, channel), i))) +
                            (channel < 2 ? "," : "\r\n");
                    }
                }
            }
            char name[16];
            std::snprintf(name, sizeof name, "%c%04d.csv", c.black ? 'K' : 'R', file);
            std::ofstream(rev / name, std::ios::binary) << text;
            // The box is expected and the file is skipped here. The refusal happens inside
            // AverageReferences.
            if (f.refused) {
                driver.ExpectBox((rev / name).string() + ", line " + std::to_string(f.rows + 4) +
                                     ": value 256 out of range",
                                 ui::IDOK);
                continue;
            }
            pixels = f.pixels;
            for (int l = 0; l < 6; ++l) {
                std::vector<int> line(kCisLineSamples);
                for (int i = 0; i < f.rows; ++i)
                    line[static_cast<size_t>(i)] = value(file, l, i);
                // A black file is smoothed over its own pixel count before it is added, as the
                // code under test has to do.
                if (c.black)
                    smooth(line, f.pixels);
                // Only the first f.pixels samples are summed. Rows past the name's count are not
                // counted.
                for (int i = 0; i < f.pixels; ++i)
                    sums[static_cast<size_t>(l)][static_cast<size_t>(i)] +=
                        static_cast<uint32_t>(line[static_cast<size_t>(i)]);
            }
            for (int i = 0; i < f.pixels; ++i)
                ++counts[static_cast<size_t>(i)];
        }
        // 0xEE bytes before make an unset sample show, in both the averaged kind and the other
        // kind, which must stay 0.
        std::memset(buffers->white, 0xEE, sizeof buffers->white);
        std::memset(buffers->black, 0xEE, sizeof buffers->black);

        ASSERT_EQ(files.AverageReferences(), 1);
        // AllMet holds only when the refused file's box was shown.
        EXPECT_TRUE(driver.AllMet());
        // For "files of two pixel counts" with 600, 300, 600 files, the last file leaves 5184.
        // Samples 0 to 2591 are then divided by 3 files and 2592 to 5183 by 2.
        EXPECT_EQ(files.pixelCount, pixels);
        EXPECT_EQ(files.resolution, c.resolutionAfter);
        const auto& averaged = c.black ? buffers->black : buffers->white;
        const auto& other = c.black ? buffers->white : buffers->black;
        // A sample no file reached averages to 0, as does the cleared rest of each line.
        const auto expected = [&](int l, int i) -> int {
            const uint32_t n = counts[static_cast<size_t>(i)];
            return n ? static_cast<int>(sums[static_cast<size_t>(l)][static_cast<size_t>(i)] / n)
                     : 0;
        };
        int wrong = 0;
        for (int l = 0; l < 6; ++l) {
            for (int i = 0; i < kCisLineSamples; ++i) {
                // Only the first three mismatches are reported, so a wrong line does not flood the
                // output. wrong still counts every one.
                if (averaged[l][i] != expected(l, i) && wrong++ < 3)
                    ADD_FAILURE() << "line " << l << " sample " << i << ": " << int{averaged[l][i]}
                                  << ", the average " << expected(l, i);
                // The average of white references leaves black at 0, and the average of black
                // leaves white at 0.
                if (other[l][i] != 0 && wrong++ < 3)
                    ADD_FAILURE() << "the other kind, line " << l << " sample " << i;
            }
        }
        EXPECT_EQ(wrong, 0);

        // The average file: its name, then every row of both faces.
        std::vector<std::string> rows;
        {
            const std::string whole =
                ReadAll(rev / (c.black ? "_BLACK_REVICE_AVE.csv" : "_REVICE_AVE.csv"));
            for (size_t from = 0, end; (end = whole.find("\r\n", from)) != std::string::npos;
                 from = end + 2)
                rows.push_back(whole.substr(from, end - from));
        }
        // The file holds the model line, FRONT_DATA, pixels rows, BACK_DATA and pixels rows: 3 +
        // 2·pixels lines in all.
        ASSERT_EQ(rows.size(), 3 + 2 * static_cast<size_t>(pixels));
        EXPECT_EQ(rows[0], std::string("MODEL:") + c.averageName);
        EXPECT_EQ(rows[1], "FRONT_DATA");
        EXPECT_EQ(rows[2 + static_cast<size_t>(pixels)], "BACK_DATA");
        wrong = 0;
        for (int face = 0; face < 2; ++face) {
            for (int i = 0; i < pixels; ++i) {
                std::string want;
                for (int channel = 0; channel < 3; ++channel)
                    want += std::to_string(expected(CisLineIndex(face, channel), i)) +
                            (channel < 2 ? "," : "");
                const std::string& row = rows[static_cast<size_t>(2 + face * (pixels + 1) + i)];
                if (row != want && wrong++ < 3)
                    ADD_FAILURE() << "face " << face << " row " << i << ": " << row << ", not "
                                  << want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(LineFiles, SmoothLine5AtTheEnds) {
    uint8_t line[] = {10, 10, 40, 10, 10};
    // The range is given as first and last index, 0 to 4, the whole five-sample line.
    SmoothLine5(line, 0, 4);
    EXPECT_EQ(line[2], 17);  // 280 / 16
    EXPECT_EQ(line[1], 17);  // x(0) for both left neighbours
    // At the left end v(−2) and v(−1) repeat x(0), giving 220 / 16 = 13.
    EXPECT_EQ(line[0], (2 * 10 + 4 * 10 + 4 * 10 + 4 * 10 + 2 * 40) / 16);
    // The right end mirrors it, with x(4) repeated for v(5) and v(6), and comes to 13 as well.
    EXPECT_EQ(line[4], (2 * 40 + 4 * 10 + 4 * 10 + 4 * 10 + 2 * 10) / 16);
}

TEST_F(LineFiles, ReviseAllClearEmptiesTheWorkFolderOnly) {
    fs::create_directories(root_ / "rev");
    for (const char* n :
         {"R0000.csv", "K0001.csv", "_REVICE_AVE.csv", "_BLACK_REVICE_AVE.csv", "F0000.csv"}) {
        std::ofstream(work_ / n) << "x";
        std::ofstream(root_ / "rev" / n) << "x";
    }
    // A folder whose name looks like a reference file must not be deleted.
    fs::create_directories(work_ / "R_folder.csv");
    files.reviseFolder = (root_ / "rev").string() + "/";
    buffers->white[3][7] = 9;
    files.blackReviseActive = 1;
    // ReviseAllClear works in the work folder. It removes the R and K references and both averages
    // there, leaves data files and folders, clears the white lines and turns off the black revise
    // flag.
    files.ReviseAllClear();
    EXPECT_FALSE(fs::exists(work_ / "R0000.csv"));
    EXPECT_FALSE(fs::exists(work_ / "K0001.csv"));
    EXPECT_FALSE(fs::exists(work_ / "_REVICE_AVE.csv"));
    EXPECT_FALSE(fs::exists(work_ / "_BLACK_REVICE_AVE.csv"));
    EXPECT_TRUE(fs::exists(work_ / "F0000.csv"));
    EXPECT_TRUE(fs::exists(work_ / "R_folder.csv"));
    // The revise folder's own files stay, even though reviseFolder is set.
    EXPECT_TRUE(fs::exists(root_ / "rev" / "_REVICE_AVE.csv"));
    EXPECT_EQ(buffers->white[3][7], 0);
    EXPECT_EQ(files.blackReviseActive, 0);
}

TEST_F(LineFiles, TimedSaveNamesCarryTheUnsignedTick) {
    files.lastDataFile = (root_ / "F0001.csv").string();
    // Advancing 122456 brings the tick to 123456, which the name shows as ten digits.
    clock->Advance(123456 - 1000);
    EXPECT_EQ(files.MakeTimedSaveName(), (root_ / "FCS0000123456.csv").string());
    // The tick now stands at 0xFFFFFFF0. Printed unsigned it is 4294967280; read as a signed
    // 32-bit value it would be negative.
    clock->Advance(0xFFFFFFF0u - 123456);
    EXPECT_EQ(files.MakeTimedSaveName(), (root_ / "FCS4294967280.csv").string());
    files.lastDataFile.clear();
    // Without a last data file, the timed name goes into the work folder.
    EXPECT_EQ(fs::path(files.MakeTimedSaveName()).parent_path(), work_);
}

TEST_F(LineFiles, Corrections) {
    files.pixelCount = 100;
    // Dark offset: samples 9 .. 31 average 20.9.
    for (int i = 0; i < 100; ++i)
        buffers->samples[0][i] = 20;
    // Samples 9 to 29 hold 21, and 30 and 31 hold 20: (21·21 + 2·20) / 23 = 481 / 23 ≈ 20.9 over
    // samples 9 to 31.
    for (int i = 9; i < 9 + 21; ++i)
        buffers->samples[0][i] = 21;
    // 19 lies below the offset and 100 above it. These two show the clamping and the subtraction.
    buffers->samples[0][50] = 19;
    buffers->samples[0][60] = 100;
    files.SubtractDarkOffset();
    // 100 drops to 80, so 20 is subtracted. 19 − 20 comes out as 0, not as a wrapped 16-bit value.
    EXPECT_EQ(buffers->samples[0][60], 80);
    EXPECT_EQ(buffers->samples[0][50], 0);

    // Normalisation with white 200 and black 40.
    buffers->samples[1][5] = 120;
    buffers->samples[1][6] = 30;
    buffers->samples[1][7] = 120;
    buffers->white[1][5] = buffers->white[1][6] = 200;
    buffers->black[1][5] = buffers->black[1][6] = 40;
    buffers->white[1][7] = 40;
    buffers->black[1][7] = 40;
    files.Normalise(0, 100);
    // (120 − 40) / (200 − 40) is one half of 255, which comes out as 127.
    EXPECT_EQ(buffers->samples[1][5], 127);
    EXPECT_EQ(buffers->samples[1][6], 0);
    // White equal to black gives nothing to scale by, and the sample stays 120.
    EXPECT_EQ(buffers->samples[1][7], 120);
    // RestoreRaw puts back the values from before Normalise, so sample 5 is 120 again.
    files.RestoreRaw();
    EXPECT_EQ(buffers->samples[1][5], 120);

    // SubtractBlack takes the black line off. 120 − 40 = 80, and 30 − 40 stops at 0.
    files.SubtractBlack(0, 100);
    EXPECT_EQ(buffers->samples[1][5], 80);
    EXPECT_EQ(buffers->samples[1][6], 0);
}

// Saves go whole or not at all: killed at any moment, on a full disk, at a link.
TEST_F(LineFiles, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
    Set(37, 1, 5400);
    const std::string path = (root_ / "F0000.csv").string();
    // Each attempt writes a different ramp, scale i + 1, so the old and new files differ. The
    // helper checks that the file is always one of them whole.
    testsupport::ExpectWholeAfterKills(path, [&](int i) {
        FillRamp(i + 1);
        files.WriteLineFile(path, kCisSamples);
    });
}

TEST_F(LineFiles, AFullDiskKeepsTheOldFileAndSaysWhy) {
    const fs::path disk = root_ / "disk", path = disk / "F0000.csv";
    fs::create_directory(disk);
    // The 100-pixel file is written while space is left, then the file system is filled, and the
    // 5400-pixel save has to fail.
    const int status = testsupport::WithSmallFileSystem(disk.string(), 64 * 1024, [&] {
        Set(18, 1, 100);
        FillRamp();
        EXPECT_EQ(files.WriteLineFile(path.string(), kCisSamples), 1);
        const std::string old = ReadAll(path);
        // Once the file system is full, the old file is the only copy, and it must come through
        // unchanged.
        testsupport::FillFileSystem(disk.string());
        Set(37, 1, 5400);
        driver.ExpectBox(path.string() + ": cannot write: " + std::strerror(ENOSPC), ui::IDOK);
        // The box gives the path and the system's text for ENOSPC, and the write returns 0.
        EXPECT_EQ(files.WriteLineFile(path.string(), kCisSamples), 0);
        EXPECT_EQ(ReadAll(path), old);
        EXPECT_TRUE(driver.AllMet());
        // The lambda's result, true when no expectation failed, becomes the status checked below.
        return !HasFailure();
    });
    // Where no small file system can be mounted, the test is skipped rather than failed.
    if (status == testsupport::kChildCannotSetUp)
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    EXPECT_EQ(status, 0);
}

TEST_F(LineFiles, ALinkAtTheNameIsRefusedAndItsTargetKept) {
    const fs::path outside = root_ / "outside.txt", link = root_ / "F0000.csv";
    std::ofstream(outside) << "not a line file";
    // The link sits at the name the save would replace. Its target is a file outside the line
    // files.
    fs::create_symlink(outside, link);
    Set(18, 1, 100);
    driver.ExpectBox(link.string() + ": is a symbolic link, which is not followed here", ui::IDOK);
    // The save is refused with a box. The link stays a link, and its target keeps its text.
    EXPECT_EQ(files.WriteLineFile(link.string(), kCisSamples), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(outside), "not a line file");
}

TEST_F(LineFiles, AFifoInPlaceOfALineFileIsRefusedWithoutWaiting) {
    const fs::path fifo = root_ / "F0000.csv";
    // Opening a FIFO for reading blocks until a writer appears. The read has to refuse it as not a
    // regular file and return at once with 0.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    driver.ExpectBox(fifo.string() + ": not a regular file", ui::IDOK);
    EXPECT_EQ(files.ReadLineFile(fifo.string(), 1, kCisSamples), 0);
}
