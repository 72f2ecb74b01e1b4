// BMP files: what loading refuses, dumps that ImageMagick reads with the oracle's colours,
// timestamped names, and the simulated scanner's dummy images.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "unittests/imaging/scan_fixture.h"
#include "unittests/os/child_process.h"
#include "unittests/support/child_start.h"
#include "unittests/support/shell.h"

namespace imagingtest {
namespace {

// ImageMagick's tools on files of the test's own folder, their complaints included.
std::string Shell(const std::string& command) {
    // stderr goes into the result too, so a failing tool's message appears in the failed
    // comparison.
    return testsupport::Shell(command + " 2>&1");
}

// The colour ImageMagick reads at (x, y), as "#RRGGBB".
std::string PixelAt(const std::string& path, uint32_t x, uint32_t y) {
    // Crops the single pixel and prints it as text with 8-bit channels.
    const std::string out = Shell("convert '" + path + "' -crop 1x1+" + std::to_string(x) + "+" +
                                  std::to_string(y) + " -depth 8 -type TrueColor txt:-");
    // After the enumeration's header line: "0,0: (r,g,b)  #RRGGBB  srgb(...)".
    const size_t hash = out.find('#', out.find('\n'));
    // Without a '#' the whole output comes back, so a failure shows what the tool said; otherwise
    // the result is the seven characters #RRGGBB.
    return hash == std::string::npos ? out : out.substr(hash, 7);
}

// Upper-case hex, to match PixelAt; eight chars hold the seven characters plus the terminator.
std::string Hex(const emu::Rgb& p) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p[0], p[1], p[2]);
    return text;
}

class BitmapTest : public ScanTest {};

TEST_F(BitmapTest, LoadingRefusesWhatTheHeaderCannotBack) {
    const Bytes good = MakeImage(33, 5, 8, [](uint32_t x, uint32_t) { return x; });
    const std::string goodPath = SaveImage(work, "good.bmp", good);
    std::string bytes = work.Read("good.bmp");
    uint32_t x = 0, y = 0;
    // The helper's file loads with 600 dpi on both axes.
    ASSERT_EQ(reader.LoadBitmapFile(goodPath, &x, &y, 1), 1);
    EXPECT_EQ(x, 600u);
    EXPECT_EQ(y, 600u);
    // A copy to prove that every refused load below leaves the front image as it was.
    const Bytes before(reader.FrontImage().begin(), reader.FrontImage().end());
    EXPECT_EQ(before, good);

    // Returns a changed copy with v written little-endian at `at`, as BMP stores its fields; for
    // example, put32(bytes, h + 4, 0) zeroes the width.
    auto put32 = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    auto put16 = [](std::string s, size_t at, uint16_t v) {
        s[at] = static_cast<char>(v);
        s[at + 1] = static_cast<char>(v >> 8);
        return s;
    };
    // The 14-byte file header comes first, so each information header field sits at h plus its
    // offset: size 0, width 4, height 8, planes 12, bits 14, compression 16, horizontal resolution
    // 24, colours used 32.
    const size_t h = 14;  // the information header
    // Each case breaks one field or the length: 108 is a header size other than the one written,
    // 0xFFFFFFFB is a height of -5 rows stored top-down, 257 colours exceed an 8-bit palette, and
    // cutting one byte leaves the last row short.
    const struct {
        const char* name;
        std::string file;
    } bad[] = {
        {"header size", put32(bytes, h + 0, 108)},
        {"planes", put16(bytes, h + 12, 2)},
        {"16 bits", put16(bytes, h + 14, 16)},
        {"compressed", put32(bytes, h + 16, 1)},
        {"zero width", put32(bytes, h + 4, 0)},
        {"huge width", put32(bytes, h + 4, 70000)},
        {"top-down height", put32(bytes, h + 8, 0xFFFFFFFBu)},
        {"huge height", put32(bytes, h + 8, 0x7FFFFFFF)},
        {"too many colours", put32(bytes, h + 32, 257)},
        {"rows past the end", bytes.substr(0, bytes.size() - 1)},
        {"only the file header", bytes.substr(0, 20)},
        {"empty", std::string()},
    };
    for (const auto& c : bad) {
        work.Write("bad.bmp", c.file);
        EXPECT_EQ(reader.LoadBitmapFile(work.File("bad.bmp"), &x, &y, 1), 0) << c.name;
        EXPECT_EQ(Bytes(reader.FrontImage().begin(), reader.FrontImage().end()), before) << c.name;
    }
    // A missing file is refused too.
    EXPECT_EQ(reader.LoadBitmapFile(work.File("missing.bmp"), &x, &y, 0), 0);
    // What is no regular file is refused at once: a FIFO without a writer would never end.
    ASSERT_EQ(::mkfifo(work.File("fifo.bmp").c_str(), 0600), 0);
    EXPECT_EQ(reader.LoadBitmapFile(work.File("fifo.bmp"), &x, &y, 1), 0);
    // A folder at the name is refused, like the FIFO.
    std::filesystem::create_directory(work.File("folder.bmp"));
    EXPECT_EQ(reader.LoadBitmapFile(work.File("folder.bmp"), &x, &y, 1), 0);
    EXPECT_EQ(Bytes(reader.FrontImage().begin(), reader.FrontImage().end()), before);
    // No refused load put anything in the back image.
    EXPECT_TRUE(reader.BackImage().empty());
    // No resolution in the file: 72 dpi.
    work.Write("nodpi.bmp", put32(bytes, h + 24, 0));
    ASSERT_EQ(reader.LoadBitmapFile(work.File("nodpi.bmp"), &x, &y, 0), 1);
    EXPECT_EQ(x, 72u);
    EXPECT_EQ(y, 72u);
}

// The bits scanned and the depth identify reports; 24-bit colour reports 8, its bits per channel.
struct DumpCase {
    int bits;
    const char* depth;
};

class DumpTest : public ScanTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(DumpTest, ImageMagickReadsTheSizeDepthAndColours) {
    const DumpCase& c = GetParam();
    Use(44);
    // With saving on, the scan writes its file into work and names it in lastSavedFile.
    reader.saveImage = 1;
    reader.saveFolder = work.path();
    ASSERT_EQ(reader.ScanImage(100, 100, 2400, 3600, c.bits), 1);
    ASSERT_FALSE(reader.lastSavedFile.empty());
    const std::string path = work.File(reader.lastSavedFile);
    const emu::ScanWindow w = Window();
    // identify prints width, height and depth, which must match the scan window's pixels and
    // lines.
    EXPECT_EQ(Shell("identify -format '%w %h %z' '" + path + "'"),
              std::to_string(w.Pixels()) + " " + std::to_string(w.Lines()) + " " + c.depth);
    // The file shows the sheet upright: its top row is the scan's first line.
    const emu::Sheet sheet = LastSheet();
    // Three points spread over the image, each compared with the emulated sheet's pixel.
    for (const auto& [x, y] : {std::pair{2u, 5u}, std::pair{100u, 30u}, std::pair{150u, 118u}}) {
        emu::Rgb p = emu::SheetPixel(sheet, w, false, x, y);
        if (c.bits != 24)  // 8 bits carry green; 1 bit is black below 128
            p = c.bits == 8 ? emu::Rgb{p[1], p[1], p[1]}
                            : (p[1] < 128 ? emu::Rgb{0, 0, 0} : emu::Rgb{255, 255, 255});
        EXPECT_EQ(PixelAt(path, x, y), Hex(p)) << x << "," << y;
    }
}

// Test names such as 24Bits come from the bit count.
INSTANTIATE_TEST_SUITE_P(Depths, DumpTest,
                         ::testing::Values(DumpCase{1, "1"}, DumpCase{8, "8"}, DumpCase{24, "8"}),
                         [](const auto& info) { return std::to_string(info.param.bits) + "Bits"; });

TEST_F(BitmapTest, OneBitRowsThatAreNoWholeBytesAreNotSheared) {
    // 1001 pixels: 126 bytes of pixels in rows of 128, in memory and in the file alike.
    EXPECT_EQ(imaging::RowStride(1001, 1), 128u);
    EXPECT_EQ(imaging::RowStride(1001, 4), 504u);
    const Bytes image =
        MakeImage(1001, 4, 1, [](uint32_t x, uint32_t y) { return x == 1000 || y == 3; });
    const std::string path = SaveImage(work, "odd.bmp", image);
    EXPECT_EQ(Shell("identify -format '%w %h' '" + path + "'"), "1001 4");
    // BMP rows run bottom-up: memory row 0 is the file's last row.
    EXPECT_EQ(PixelAt(path, 1000, 3), "#000000");
    EXPECT_EQ(PixelAt(path, 999, 3), "#FFFFFF");
    EXPECT_EQ(PixelAt(path, 999, 0), "#000000");
    EXPECT_EQ(PixelAt(path, 1000, 1), "#000000");
}

TEST_F(BitmapTest, SizesWhoseArithmeticWouldWrapAreRefused) {
    // 24 x 0xAAAAAAAB bits: 4 bytes once cut to 32 bits.
    EXPECT_EQ(imaging::RowStride(0xAAAAAAABu, 24), 0x200000004u);
    // Bytes include the 40-byte header and, for 8 bits, 256 four-byte palette entries: 1024 x
    // 1048574 gives 1073740840 bytes, while one row more, 1073741864, is refused.
    const struct {
        uint32_t width, height, bits;
        size_t bytes;  // 0: refused
    } cases[] = {
        {0xAAAAAAABu, 1, 24, 0},
        {1, 0xFFFFFFFFu, 24, 0},
        {0x80000000u, 1, 1, 0},  // beyond the header's signed width
        {0, 10, 8, 0},
        {10, 0, 8, 0},
        // The largest 8-bit block of 1024 columns, and one row more.
        {1024, 1048574, 8, 40 + 1024 + size_t{1048574} * 1024},
        {1024, 1048575, 8, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imaging::ImageBlockBytes(c.width, c.height, c.bits), c.bytes)
            << c.width << " x " << c.height << " x " << c.bits;
    }
    // A header whose 24-bit rows of 0x55555556 pixels would wrap to 4 bytes, over a block
    // that holds 4 bytes of pixels: no image.
    Bytes block(imaging::kInfoHeaderSize + 4, 0);
    imaging::BitmapInfo info;
    info.width = 0x55555556;
    info.height = 1;
    info.bitCount = 24;
    imaging::EncodeInfo(info, block);
    EXPECT_FALSE(imaging::ImageView(block).Valid());
}

// Each resolution field of an image's header, and of its BMP file, tells its own axis.
TEST_F(BitmapTest, TheHeaderKeepsEachAxisResolution) {
    const struct {
        const char* name;
        uint8_t model;
        uint8_t sides;
        // Returns the scan's result, 1 on success.
        std::function<int(CUScanRead&)> scan;
        uint32_t x, y;
    } cases[] = {
        {"free-form", 44, 1, [](CUScanRead& r) { return r.ScanImage(200, 100, 2400, 2400, 8); },
         200, 100},
        {"colour, divisor 2", 13, 1,
         [](CUScanRead& r) {
             // Divisor 2 halves the vertical resolution, so 200 dpi becomes 100.
             r.subScanDivisor = 2;
             return r.ScanColorAndMeasure(200);
         },
         200, 100},
        {"gray, large blocks", 43, 2, [](CUScanRead& r) { return r.ScanGrayAndMeasure(200); }, 200,
         250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.model);
        context.numberOfSides = c.sides;
        reader.saveFolder = work.path();
        ASSERT_EQ(c.scan(reader), 1);
        // The resolutions in the image block's own header.
        const imaging::BitmapInfo info = imaging::DecodeInfo(reader.FrontImage());
        EXPECT_EQ(info.xPelsPerMeter, imaging::DpiToPelsPerMeter(c.x));
        EXPECT_EQ(info.yPelsPerMeter, imaging::DpiToPelsPerMeter(c.y));
        // Writes testFront.bmp into saveFolder; a fresh reader then loads it, so the values come
        // from the file alone.
        ASSERT_EQ(reader.SaveBitmapFiles(1, 0), 1);
        CUScanRead check;
        uint32_t x = 0, y = 0;
        ASSERT_EQ(check.LoadBitmapFile(work.File("testFront.bmp"), &x, &y, 1), 1);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        // Each case closes its emulated scanner before the next Use, and clears attached_ to
        // match.
        testsupport::CloseEmulated();
        attached_ = false;
    }
}

TEST_F(BitmapTest, TimestampedSavesWithinOneSecondKeepBothFiles) {
    Use(44);
    reader.saveImage = 1;
    reader.saveFolder = work.path();
    ASSERT_EQ(reader.ScanImage(100, 100, 1200, 1200, 8), 1);
    const std::string first = reader.lastSavedFile;
    ASSERT_EQ(reader.ScanImage(100, 100, 1200, 1200, 8), 1);
    const std::string second = reader.lastSavedFile;
    // "F", fourteen digits of local time, ".bmp"; the second gets "_2".
    ASSERT_EQ(first.size(), 19u);
    EXPECT_EQ(first[0], 'F');
    EXPECT_EQ(first.find_first_not_of("0123456789", 1), 15u);
    // Both scans finish within one second, so the second name takes the same stamp plus _2 and
    // does not replace the first.
    EXPECT_EQ(second, first.substr(0, 15) + "_2.bmp");
    EXPECT_TRUE(std::filesystem::exists(work.File(first)));
    EXPECT_TRUE(std::filesystem::exists(work.File(second)));
}

TEST_F(BitmapTest, DebugDumpsGoToTheScanLogFolder) {
    Use(41);
    reader.debug = 1;
    AnswerOk(2);  // the margins of both sides
    ASSERT_EQ(reader.ScanGrayAndMeasure(100), 1);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    // The first box starts with its fixed prefix.
    EXPECT_EQ(shown[0].text.rfind("表面上余白:", 0), 0u);
    std::string folder;
    ASSERT_EQ(CUScanRead::GetScanLogFolder(folder), 1);
    // The log folder lies under work and is named ScanLog.
    EXPECT_EQ(folder.rfind(work.path(), 0), 0u);
    EXPECT_EQ(std::filesystem::path(folder).filename(), "ScanLog");
    // Both sides were dumped there as files that load.
    for (const char* name : {"testFront.bmp", "testBak.bmp"}) {
        uint32_t x = 0, y = 0;
        CUScanRead check;
        EXPECT_EQ(check.LoadBitmapFile(folder + "/" + name, &x, &y, 1), 1) << name;
    }
}

class BitmapSaveTest : public ScanTest {
protected:
    // The reader's front image: `width` x 100 8-bit pixels, a level of its own.
    void Front(uint32_t width) {
        // The level depends on the width, so images of different widths also differ in their
        // pixels.
        const Bytes image =
            MakeImage(width, 100, 8, [width](uint32_t x, uint32_t) { return (x + width) % 251; });
        uint32_t x = 0, y = 0;
        ASSERT_EQ(reader.LoadBitmapFile(SaveImage(work, "source.bmp", image), &x, &y, 1), 1);
    }
    // The one box of a failed save: its text, the reason after the fixed first line.
    std::string FailureText() {
        const auto shown = Shown();
        EXPECT_EQ(shown.size(), 1u);
        // With no box, an empty text is returned, so the callers' searches fail instead of reading
        // past the list.
        if (shown.empty()) {
            return {};
        }
        EXPECT_EQ(shown[0].text.rfind("Failed to create file !\n", 0), 0u) << shown[0].text;
        return shown[0].text;
    }
};

// A child saves two images in turn, over and over, and is killed at a random moment: the
// file holds one of them whole every time.
TEST_F(BitmapSaveTest, AKilledSaveLeavesTheOldFileOrTheNewWhole) {
    const Bytes images[2] = {
        MakeImage(900, 600, 24,
                  [](uint32_t x, uint32_t y) { return (x * 7 + y) % 256 * 0x10101u; }),
        MakeImage(900, 600, 24,
                  [](uint32_t x, uint32_t y) { return (x + y * 5) % 256 * 0x10001u; }),
    };
    std::string files[2];
    // The bytes of each image saved normally: the only two contents allowed after a kill.
    for (int i = 0; i < 2; ++i) {
        files[i] = work.Read(
            std::filesystem::path(SaveImage(work, "image" + std::to_string(i) + ".bmp", images[i]))
                .filename());
    }
    // They must differ, or the check could not tell which one the file holds.
    ASSERT_NE(files[0], files[1]);
    // The file starts as image 0, so a kill before the first write still finds a whole file.
    const std::string path = SaveImage(work, "testFront.bmp", images[0]);
    // A fixed seed repeats the same kill delays on every run.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<useconds_t> delay(0, 30000);
    for (int round = 0; round < 30; ++round) {
        const pid_t child = testsupport::ForkChild();
        ASSERT_GE(child, 0);
        // The child saves images 1, 0, 1 and so on, and never returns; only the kill ends it.
        if (child == 0) {
            for (int i = 1;; ++i) {
                imaging::WriteBitmapFile(path, images[i % 2]);
            }
        }
        usleep(delay(random));
        kill(child, SIGKILL);
        // Reaped before reading, so no write is still under way.
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        const std::string now = work.Read("testFront.bmp");
        EXPECT_TRUE(now == files[0] || now == files[1])
            << "round " << round << ": " << now.size() << " bytes";
    }
}

// A second save too large for a 64 KiB disk: the first file stays, and the box says why.
TEST_F(BitmapSaveTest, AFullDiskKeepsTheOldFileAndSaysWhy) {
    TempFolder disk;
    // The lambda runs with a 64 KiB file system at disk's path; kChildCannotSetUp means that could
    // not be set up.
    const int status = testsupport::WithSmallFileSystem(disk.path(), 64 * 1024, [&] {
        reader.saveFolder = disk.path();
        // 64 x 100 8-bit pixels fit on the small disk.
        Front(64);
        if (reader.SaveBitmapFiles(0, 0) != 1) {
            return false;
        }
        const std::string old = disk.Read("testFront.bmp");
        // About 100 KB, more than the disk holds.
        Front(1000);  // 100 KB
        AnswerOk(1);
        const bool refused = reader.SaveBitmapFiles(0, 0) == 0;
        // The box gives the system's text for ENOSPC.
        const bool said = FailureText().find(std::strerror(ENOSPC)) != std::string::npos;
        // The refused save leaves the first file unchanged, byte for byte.
        return refused && said && disk.Read("testFront.bmp") == old;
    });
    if (status == testsupport::kChildCannotSetUp) {
        GTEST_SKIP() << "a small tmpfs can't be mounted here";
    }
    EXPECT_EQ(status, 0);
}

TEST_F(BitmapSaveTest, ALinkAtTheFileIsRefusedAndItsTargetKept) {
    TempFolder outside;
    outside.Write("target", "keep");
    // A link at the save name, pointing outside the save folder.
    std::filesystem::create_symlink(outside.File("target"), work.File("testFront.bmp"));
    Front(64);
    reader.saveFolder = work.path();
    AnswerOk(1);
    // The save is refused: the box names the link's path, the link stays, and its target is
    // untouched.
    EXPECT_EQ(reader.SaveBitmapFiles(0, 0), 0);
    EXPECT_NE(FailureText().find(work.File("testFront.bmp")), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(work.File("testFront.bmp")));
    EXPECT_EQ(outside.Read("target"), "keep");
}

TEST_F(BitmapSaveTest, ADanglingLinkAtATimestampedNameIsNoFreeName) {
    Front(64);
    reader.saveFolder = work.path();
    ASSERT_EQ(reader.SaveBitmapFiles(0, 1), 1);
    const std::string first = reader.lastSavedFile;
    ASSERT_EQ(first.size(), 19u);
    std::filesystem::remove(work.File(first));
    // A dangling link at the first timestamped name.
    std::filesystem::create_symlink(work.File("nowhere.bmp"), work.File(first));
    // The link counts as a taken name: the save goes to _2 and does not write through the link, so
    // nowhere.bmp stays absent.
    ASSERT_EQ(reader.SaveBitmapFiles(0, 1), 1);
    EXPECT_EQ(reader.lastSavedFile, first.substr(0, 15) + "_2.bmp");
    EXPECT_TRUE(std::filesystem::is_symlink(work.File(first)));
    EXPECT_FALSE(std::filesystem::exists(work.File("nowhere.bmp")));
    EXPECT_TRUE(Shown().empty());
}

class SimulationTest : public ScanTest {
protected:
    // With the dummy device flag set, model 41 and two sides, scans read their images from
    // testFront2.bmp and testBak2.bmp in the scan log folder.
    void SetUp() override {
        ScanTest::SetUp();
        g_bDummyDevice = 1;
        context.modelCode = 41;
        context.numberOfSides = 2;
        reader.Init(&context, nullptr);
        ASSERT_EQ(CUScanRead::GetScanLogFolder(folder), 1);
    }
    // A 24-bit sheet of the simulated size with dark borders.
    static Bytes Dummy(uint8_t level) {
        // 2492 x 1744 grey pixels: 100 columns on the left and 60 on the right are dark at level
        // 18, the rest are at `level`, with the same value in all three channels.
        return MakeImage(2492, 1744, 24, [level](uint32_t x, uint32_t) -> uint32_t {
            const uint32_t v = x < 100 || x >= 2492 - 60 ? 18 : level;
            return v << 16 | v << 8 | v;
        });
    }
    void Write(const std::string& name, const Bytes& block) {
        ASSERT_TRUE(imaging::WriteBitmapFile(folder + "/" + name, block));
    }
    // Checks only the pixel bytes, skipping the header and palette.
    static bool AllZero(std::span<const uint8_t> block) {
        const imaging::ImageView v(block);
        for (size_t i = v.PixelOffset(); i < block.size(); ++i)
            if (block[i] != 0)
                return false;
        return true;
    }
    std::string folder;
};

TEST_F(SimulationTest, ImagesComeFromTheDummyFiles) {
    const Bytes front = Dummy(230);
    const Bytes back = Dummy(220);
    Write("testFront2.bmp", front);
    Write("testBak2.bmp", back);
    ASSERT_EQ(reader.ScanColorAndMeasure(300), 1);
    // The line width and the line count come from the files.
    EXPECT_EQ(reader.GetPixelsPerLine(), 2492u);
    EXPECT_EQ(reader.GetLineCount(), 1744u);
    EXPECT_EQ(Bytes(reader.FrontImage().begin(), reader.FrontImage().end()), front);
    EXPECT_EQ(Bytes(reader.BackImage().begin(), reader.BackImage().end()), back);
    EXPECT_EQ(reader.frontMargins.left, 109u);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(SimulationTest, MissingShortAndMismatchedFilesLeaveTheAnnouncedBlock) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool frontFromFile;
    };
    const Bytes front = Dummy(230);
    // In each case one side falls back to a zeroed block of the announced 2492 x 1744;
    // frontFromFile tells whether the front still came from its file.
    const Case cases[] = {
        {"back missing", [&] { Write("testFront2.bmp", front); }, true},
        {"front short",
         [&] {
             Write("testBak2.bmp", Dummy(220));
             Write("testFront2.bmp", front);
             // Cut to 5000 bytes, so the front file is refused and the front block stays zeroed.
             std::filesystem::resize_file(folder + "/testFront2.bmp", 5000);
         },
         false},
        {"back of another size",
         [&] {
             Write("testFront2.bmp", front);
             // A 100 x 100 back does not match the front's size, so the back block is zeroed.
             Write("testBak2.bmp",
                   MakeImage(100, 100, 24, [](uint32_t, uint32_t) { return 0xFFFFFFu; }));
         },
         true},
    };
    for (const Case& c : cases) {
        // Both files are removed first, so no case sees another's files.
        std::filesystem::remove(folder + "/testFront2.bmp");
        std::filesystem::remove(folder + "/testBak2.bmp");
        c.arrange();
        // Its result is not checked; only the blocks left behind are.
        reader.ScanColorAndMeasure(300);
        const auto kept = c.frontFromFile ? reader.BackImage() : reader.FrontImage();
        const imaging::ImageView v(kept);
        ASSERT_TRUE(v.Valid()) << c.name;
        EXPECT_EQ(v.Width(), 2492u) << c.name;
        EXPECT_EQ(v.Height(), 1744u) << c.name;
        EXPECT_TRUE(AllZero(kept)) << c.name;
        if (c.frontFromFile) {
            EXPECT_EQ(Bytes(reader.FrontImage().begin(), reader.FrontImage().end()), front);
        }
        EXPECT_TRUE(Shown().empty()) << c.name;
    }
}

}  // namespace
}  // namespace imagingtest
