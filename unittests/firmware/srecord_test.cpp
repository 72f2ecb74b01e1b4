// Loading firmware files: outside tools' S-record and raw files byte for byte, and every
// malformed file refused with its box.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <random>

#include "unittests/firmware/firmware_fixture.h"

namespace {

using fwtest::Bytes;
using fwtest::FirmwareTest;
using fwtest::kWarning;

// Random images that identify as an imprinter unit (no checksum: the image is sent whole),
// converted once per suite by srec_cat and objcopy.
class OutsideToolFiles : public FirmwareTest {
protected:
    // Draws three images of 64 KiB, 1 MiB and 2 MiB from one generator with a fixed seed, so every
    // run gets the same bytes and a failure repeats. Each image goes to disk as "<size>-image.bin"
    // for the tools to read, and stays in images_ so ExpectImage can compare against it.
    static void SetUpTestSuite() {
        // The folder lives for the whole suite because every test converts the same three files;
        // TearDownTestSuite deletes it.
        tools_ = new TempFolder;
        std::mt19937 random(12);
        for (size_t size : {size_t{0x10000}, size_t{0x100000}, size_t{0x200000}}) {
            Bytes image(size);
            for (uint8_t& b : image)
                b = static_cast<uint8_t>(random());
            // Written after the random fill so the model and unit text overwrite random bytes and
            // the loader identifies the image as an imprinter.
            fwtest::Put(image, 0, "QT-RR052");
            fwtest::Put(image, 16, "UNIT = IMPRINTER    ");
            const std::string bin = Path(size, "image.bin");
            // Write takes a name relative to the folder, so the folder path and the one separator
            // after it are cut from the full path that Path built.
            tools_->Write(bin.substr(tools_->path().size() + 1),
                          std::string(image.begin(), image.end()));
            images_[size] = std::move(image);
        }
    }
    // Resets the statics so a later suite in the same process starts from a null folder and an
    // empty map.
    static void TearDownTestSuite() {
        delete tools_;
        tools_ = nullptr;
        images_.clear();
    }
    // The size prefix keeps the three images' outputs apart in the one shared folder, e.g.
    // "65536-image.mot" and "1048576-image.mot".
    static std::string Path(size_t size, const std::string& name) {
        return tools_->File(std::to_string(size) + "-" + name);
    }
    // srec_cat of the image (after `filter`) into S-records or binary, as the system reads
    // them: CR LF, no data count record, an end record.
    static std::string SrecCat(size_t size, std::vector<std::string> filter,
                               const std::string& output, int addressLength) {
        // The filter sits between the input and -o, so srec_cat applies it to the input image
        // before writing.
        std::vector<std::string> args = {"srec_cat", Path(size, "image.bin"), "-binary"};
        args.insert(args.end(), filter.begin(), filter.end());
        args.insert(args.end(), {"-o", Path(size, output)});
        // An address length of 0 asks for raw binary output, which the raw lane files .bin1 and
        // .bin2 need.
        if (addressLength == 0) {
            args.push_back("-binary");
        } else {
            // srec_cat's address length picks the record type: 2 gives S1, 3 gives S2 and 4 gives
            // S3, matching the "S" label in the trace.
            args.insert(args.end(), {"-address-length=" + std::to_string(addressLength),
                                     "-line-termination=crlf", "-disable=data-count",
                                     "-execution-start-address=0"});
        }
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
        // returning void. A failed run still returns the path, and the load of that path then
        // fails.
        EXPECT_EQ(fwtest::Run(args), 0) << "srec_cat " << output;
        return Path(size, output);
    }
    // Without --srec-forceS3, objcopy chooses the record type itself.
    static std::string Objcopy(size_t size, bool forceS3, const std::string& output) {
        std::vector<std::string> args = {"objcopy", "-I", "binary", "-O", "srec"};
        if (forceS3)
            args.push_back("--srec-forceS3");
        args.insert(args.end(), {Path(size, "image.bin"), Path(size, output)});
        EXPECT_EQ(fwtest::Run(args), 0) << "objcopy " << output;
        return Path(size, output);
    }

    // The image holds the input and 0xFF after it, and is identified and summed whole.
    void ExpectImage(size_t size) {
        const Bytes& input = images_.at(size);
        ASSERT_EQ(loader.loadState, CFirmwareDownloader::kLoaded);
        // Checked first and fatally, because the std::equal below reads `size` bytes of
        // loader.image.
        ASSERT_EQ(loader.image.size(), kFirmwareImageSize);
        EXPECT_TRUE(std::equal(input.begin(), input.end(), loader.image.begin()));
        EXPECT_TRUE(std::all_of(loader.image.begin() + static_cast<long>(size), loader.image.end(),
                                [](uint8_t b) { return b == 0xFF; }));
        // For the 64 KiB image, lastIndex and slot are both 0xFFFF.
        EXPECT_EQ(loader.lastIndex, static_cast<int>(size - 1));
        EXPECT_EQ(loader.unitCode, 18);
        EXPECT_EQ(loader.slot, static_cast<int>(size - 1));
        // The sum covers only the input bytes, not the 0xFF fill, truncated to 16 bits.
        EXPECT_EQ(loader.sum16, static_cast<uint16_t>(fwtest::SumOf(input, 0, size)));
    }

    // Static because SetUpTestSuite and TearDownTestSuite are static and the files are shared by
    // every test of the suite.
    static TempFolder* tools_;
    static std::map<size_t, Bytes> images_;
};

// Defined out of class, since the declarations are not inline.
TempFolder* OutsideToolFiles::tools_ = nullptr;
std::map<size_t, Bytes> OutsideToolFiles::images_;

TEST_F(OutsideToolFiles, SRecordsOfEveryAddressLengthLoadByteExact) {
    struct Case {
        size_t size;
        const char* tool;
        int addressLength;  // srec_cat; objcopy: 4 forces S3, 0 its own choice
    };
    // S1 addresses reach only 0x10000 bytes, so address length 2 appears only with the 64 KiB
    // image. The 1 MiB and 2 MiB images need S2 or S3.
    const Case cases[] = {
        {0x10000, "srec_cat", 2},  {0x10000, "srec_cat", 3}, {0x10000, "srec_cat", 4},
        {0x10000, "objcopy", 0},   {0x10000, "objcopy", 4},  {0x100000, "srec_cat", 3},
        {0x100000, "srec_cat", 4}, {0x100000, "objcopy", 0}, {0x200000, "srec_cat", 3},
        {0x200000, "srec_cat", 4}, {0x200000, "objcopy", 4},
    };
    for (const Case& c : cases) {
        // For objcopy's own choice (length 0), the label reads "S-1".
        SCOPED_TRACE(std::string(c.tool) + " " + std::to_string(c.size) + " S" +
                     std::to_string(c.addressLength - 1));
        // The name holds tool and address length, so each case writes its own file. The .sum
        // extension makes the loader read it as S-records.
        const std::string name = std::string(c.tool) + std::to_string(c.addressLength) + ".sum";
        const std::string path = std::string(c.tool) == "objcopy"
                                     ? Objcopy(c.size, c.addressLength == 4, name)
                                     : SrecCat(c.size, {}, name, c.addressLength);
        ASSERT_EQ(loader.LoadFile(path.c_str()), 1);
        ExpectImage(c.size);
    }
}

TEST_F(OutsideToolFiles, EveryKindGivesTheInputImage) {
    for (size_t size : {size_t{0x10000}, size_t{0x100000}, size_t{0x200000}}) {
        SCOPED_TRACE(size);
        // A single S-record file; checksums would be inserted, but this unit has none.
        ASSERT_EQ(loader.LoadFile(SrecCat(size, {}, "image.mot", 4).c_str()), 1);
        ExpectImage(size);
        // The pairs swapped by the outside tool are swapped back.
        ASSERT_EQ(loader.LoadFile(SrecCat(size, {"-byte-swap", "2"}, "image.swp", 4).c_str()), 1);
        ExpectImage(size);
        // The raw file the tools read is itself loaded as a .bin file.
        ASSERT_EQ(loader.LoadFile(Path(size, "image.bin").c_str()), 1);
        ExpectImage(size);
        // Two lanes: even bytes, then odd bytes, as S-records and raw.
        for (auto [even, odd, length] :
             {std::tuple{"lane.sum1", "lane.sum2", 4}, std::tuple{"lane.bin1", "lane.bin2", 0}}) {
            ASSERT_EQ(loader.LoadFile(SrecCat(size, {"-split", "2", "0"}, even, length).c_str()),
                      1);
            // After the even lane alone the image is incomplete: openMask bit 1 marks that lane as
            // read.
            EXPECT_EQ(loader.loadState, CFirmwareDownloader::kOneLaneLoaded);
            EXPECT_EQ(loader.openMask, 1);
            ASSERT_EQ(loader.LoadFile(SrecCat(size, {"-split", "2", "1"}, odd, length).c_str()), 1);
            ExpectImage(size);
        }
    }
}

TEST_F(OutsideToolFiles, SrecCatDefaultOutputIsRefusedAtLineOne) {
    // Line feeds only, a data count record and no end record.
    const std::string path = Path(0x10000, "default.sum");
    ASSERT_EQ(fwtest::Run({"srec_cat", Path(0x10000, "image.bin"), "-binary", "-o", path}), 0);
    driver.ExpectBox(
        "Length Code is bad value!\n\nLine 1: the line ends in a line feed without a carriage "
        "return (CR LF expected)",
        kWarning, ui::IDOK);
    EXPECT_EQ(loader.LoadFile(path.c_str()), 0);
    EXPECT_EQ(loader.loadState, 0);
}

// --- malformed files ---------------------------------------------------------------------

struct Malformed {
    // Used as the trace label; one case is also looked up by this text in the test below.
    const char* what;
    // The extension picks how the file is read and which checks apply.
    const char* name;
    std::string bytes;
    // Either the line-error caption or the open-error caption below.
    const char* caption;
    std::string box;
};

std::vector<Malformed> MalformedCases() {
    using fwtest::Record;
    // Eight data bytes, two address bytes and one checksum byte give count 0B, followed by 22
    // digits. Columns 0–1 hold "S1", 2–3 the count, 4–7 the address and the data starts at 8.
    const std::string good = Record('1', 0x0000, "QT-RR052");  // S1 0B 0000 ... checksum
    const std::string end = Record('9', 0);
    auto replaced = [&](size_t at, char c) {
        std::string line = good;
        line[at] = c;
        return line;
    };
    // The 22 digits need count 0B; 0C would need 24 and 0A would need 20.
    std::string countHigh = good;
    countHigh.replace(2, 2, "0C");
    std::string countLow = good;
    countLow.replace(2, 2, "0A");
    // The last two characters are CR LF; they are replaced by LF alone.
    std::string lineFeedOnly = good.substr(0, good.size() - 2) + "\n";
    // One digit more after the count makes 23, an odd count of digits.
    std::string stray = good.substr(0, good.size() - 2) + "0\r\n";
    std::string badSum = good;
    // The checksum digits sit just before CR LF, at size-4 and size-3. The low digit is flipped
    // between '0' and '1' so it always differs from the right value.
    badSum[good.size() - 3] = badSum[good.size() - 3] == '0' ? '1' : '0';
    // "S1" plus 1021 digits plus CR LF makes 1025 characters, one past the 1024 allowed.
    std::string tooLong = "S1" + std::string(1021, '0') + "\r\n";  // 1025 with CR LF
    const char* line = "LineRead Error";
    const char* open = "File_Open Error";
    // In the "bad checksum" box, the expected text rebuilds the wrong checksum from the good one's
    // two digits with the second replaced by the flipped digit.
    return {
        {"not S", "a.sum", replaced(0, 'X') + end, line, "First Char is not 'S'!\n\nLine 1: \"X\""},
        {"count high", "a.sum", countHigh + end, line,
         "Length Code is bad value!\n\nLine 1: count 0C, 22 digits follow it"},
        {"count low", "a.sum", countLow + end, line,
         "Length Code is bad value!\n\nLine 1: count 0A, 22 digits follow it"},
        {"line feed only", "a.sum", lineFeedOnly + end, line,
         "Length Code is bad value!\n\nLine 1: the line ends in a line feed without a carriage "
         "return (CR LF expected)"},
        {"stray character", "a.sum", stray + end, line,
         "Length Code is bad value!\n\nLine 1: count 0B, 23 digits follow it"},
        {"non-hex digit", "a.sum", good + replaced(9, 'G') + end, line,
         "Hex Code is bad value!\n\nLine 2: \"G\" at column 10"},
        {"bad checksum", "a.sum", badSum + end, line,
         "Check Sum is bad value!\n\nLine 1: checksum " +
             good.substr(good.size() - 4, 2).replace(1, 1, 1, badSum[good.size() - 3]) +
             ", the record needs " + good.substr(good.size() - 4, 2)},
        {"S4", "a.sum", replaced(1, '4') + end, line,
         "Address Type Code is bad value!\n\nLine 1: type \"S4\""},
        {"S5", "a.sum", Record('1', 0, "ab") + "S5030001FB\r\n" + end, line,
         "Address Type Code is bad value!\n\nLine 2: type \"S5\""},
        {"S6", "a.sum", replaced(1, '6') + end, line,
         "Address Type Code is bad value!\n\nLine 1: type \"S6\""},
        {"short count", "a.sum", "S1020000\r\n" + end, line,
         "Length Code is bad value!\n\nLine 1: count 02 leaves no room for a 2-byte address and "
         "the checksum"},
        {"no final line feed", "a.sum", good + end.substr(0, end.size() - 1), line,
         "Line Feed is not found!\n\nLine 2: the file ends within the line"},
        {"1025 characters", "a.sum", tooLong + end, line,
         "Line is too long!\n\nLine 1: no line feed within 1024 characters"},
        {"high S3 address", "a.sum",
         good + Record('3', 0xFFFFFFF0, std::string(32, 'x')) + Record('7', 0), line,
         "Address is out of image!\n\nLine 2: 32 bytes at address FFFFFFF0"},
        {"S3 address past the image", "a.mot",
         Record('3', 0x1FFFF0, std::string(17, 'x')) + Record('7', 0), line,
         "Address is out of image!\n\nLine 1: 17 bytes at address 001FFFF0"},
        {"high S3 address, lane", "a.sum1", Record('3', 0x80000000, "xy") + Record('7', 0), line,
         "Address is out of image!\n\nLine 1: 2 bytes at address 80000000"},
        {"lane past the image", "a.sum2", Record('3', 0xFFFFF, "xy") + Record('7', 0), line,
         "Address is out of image!\n\nLine 1: 2 bytes at address 000FFFFF"},
        {"no end record", "a.mot", Record('0', 0, "hdr") + good, line,
         "End Record is not found!\n\nLine 2: the file ends without an S7, S8 or S9 record"},
        {"oversized raw file", "a.bin", std::string(kFirmwareImageSize + 1, 'x'), open,
         "File is too large!!"},
        {"oversized lane file", "a.bin2", std::string(kFirmwareImageSize / 2 + 1, 'x'), open,
         "File is too large!!"},
        {"empty file", "a.sum", "", open, "File is empty!!"},
        {"unknown extension", "a.hex", good + end, open,
         "File Attribute is not .mot, .sum or .bin !!"},
        {"extension of the folder only", "a.sum", good + end, open,
         "File Attribute is not .mot, .sum or .bin !!"},
    };
}

// The folder "dir.sum" lets one case use a path whose only extension belongs to the folder.
TEST_F(FirmwareTest, MalformedFilesAreRefusedWithTheirBox) {
    std::filesystem::create_directories(folder.File("dir.sum"));
    for (Malformed& c : MalformedCases()) {
        SCOPED_TRACE(c.what);
        const std::string name =
            std::string(c.what) == "extension of the folder only" ? "dir.sum/firmware" : c.name;
        // A loaded lane first: a refused file must not leave it pending.
        ASSERT_EQ(Load("first.sum1", fwtest::Record('3', 0, "x") + fwtest::Record('7', 0)), 1);
        driver.ExpectBox(c.box, kWarning, ui::IDOK);
        EXPECT_EQ(Load(name, c.bytes), 0);
        EXPECT_EQ(loader.loadState, 0);
        EXPECT_EQ(loader.openMask, 0);
        // Checked fatally because back() on an empty vector is undefined.
        ASSERT_FALSE(driver.Boxes().empty());
        EXPECT_EQ(driver.Boxes().back().caption, c.caption);
        // Item 1008 shows the file name even when the file is refused.
        EXPECT_EQ(owner->GetDlgItemText(1008), std::filesystem::path(name).filename().string());
    }
}

TEST_F(FirmwareTest, SRecordTextOver64MiBIsRefusedUnread) {
    const std::string path = folder.File("huge.mot");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // (64 << 20) + 1 is 67108865 bytes, one past 64 MiB. The file is sparse, so the test uses no
    // real disk space, and the size alone must refuse it.
    ASSERT_EQ(::ftruncate(fd, (64 << 20) + 1), 0);  // sparse: nothing to write
    ::close(fd);
    driver.ExpectBox("File is too large!!", kWarning, ui::IDOK);
    EXPECT_EQ(loader.LoadFile(path.c_str()), 0);
    EXPECT_EQ(loader.loadState, 0);
}

// With no owner, the load still fails on the record "S1" but reports nothing.
TEST_F(FirmwareTest, WithoutAnOwnerNoBoxIsShown) {
    loader.owner = nullptr;
    EXPECT_EQ(Load("a.sum", "S1\r\n"), 0);  // any box would fail the test
    EXPECT_EQ(loader.loadState, 0);
}

// No box is expected here, so the missing file and a folder named like a firmware file must both
// fail without one.
TEST_F(FirmwareTest, AFileThatCannotBeOpenedFailsSilently) {
    EXPECT_EQ(loader.LoadFile(folder.File("missing.mot").c_str()), 0);
    std::filesystem::create_directories(folder.File("folder.mot"));
    EXPECT_EQ(loader.LoadFile(folder.File("folder.mot").c_str()), 0);
    EXPECT_EQ(loader.loadState, 0);
}

// '/' and ':' are the ASCII neighbours of '0' and '9', and 'g'/'G' follow 'f'/'F', so the edges of
// each range are tested.
TEST(HexDigitValue, ReadsUpperAndLowerCaseAndFifteenForTheRest) {
    const std::string digits = "0123456789abcdefABCDEF";
    const int values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                          11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(HexDigitValue(digits[i]), values[i]) << digits[i];
    for (char c : {'g', 'G', ' ', '\r', '\0', '/', ':'})
        EXPECT_EQ(HexDigitValue(c), 15) << int(c);
}

TEST(ParseSRecordLine, DecodesKindAddressAndDataOfEachRecordType) {
    CFirmwareDownloader loader;
    struct Case {
        char type;
        uint32_t address;
        uint8_t kind;
    };
    for (Case c : {Case{'0', 0x0000, 0}, Case{'1', 0xBEEF, 1}, Case{'2', 0xABCDEF, 2},
                   Case{'3', 0x12345678, 3}, Case{'7', 0x1000, 7}, Case{'8', 0x020000, 8},
                   Case{'9', 0x0100, 9}}) {
        SCOPED_TRACE(c.type);
        const std::string line = fwtest::Record(c.type, c.address, c.kind < 4 ? "data" : "");
        // A second record follows the first, so the returned length shows the parse stops at the
        // end of the first line.
        const std::string text = line + "S9030000FC\r\n";
        uint8_t data[256];
        // Starts at 99, so the S7, S8 and S9 cases prove that the count is set to 0, not left
        // alone.
        size_t count = 99;
        EXPECT_EQ(loader.ParseSRecordLine(text, 1, data, count), static_cast<int>(line.size()));
        EXPECT_EQ(loader.recordKind, c.kind);
        EXPECT_EQ(loader.recordAddress, c.address);
        ASSERT_EQ(count, c.kind < 4 ? 4u : 0u);
        if (count) {
            EXPECT_EQ(std::string(data, data + 4), "data");
        }
    }
    // Count 07, address 0060 and data BF AA BB 61 sum to 0x2EC. The low byte EC, complemented, is
    // the checksum 13.
    uint8_t data[256];
    size_t count = 0;
    const std::string lower = "S1070060bfaabb6113\r\n";  // lower-case digits as well
    EXPECT_EQ(loader.ParseSRecordLine(lower, 1, data, count), static_cast<int>(lower.size()));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(data[0], 0xBF);
}

}  // namespace
