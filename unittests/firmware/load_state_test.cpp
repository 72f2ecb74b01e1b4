// What a load leaves behind: the load state and lanes, images that add to the one before,
// the open dialog and BRASKO.INI, the temporary copy.
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "platform/os/ini.h"
#include "unittests/firmware/firmware_fixture.h"

namespace {

using fwtest::Blank;
using fwtest::Bytes;
using fwtest::FirmwareTest;
using fwtest::kWarning;
using fwtest::Put;
using fwtest::Record;
using fwtest::SparseSRecords;
using fwtest::SumOf;
using fwtest::TwoAreaImage;

// An imprinter image (no checksum) of 0x40 bytes with `tag` at 0x30.
Bytes Imprinter(std::string_view tag) {
    Bytes image = Blank();
    Put(image, 0, "QT-RR052");
    Put(image, 0x10, "UNIT = IMPRINTER");
    Put(image, 0x30, tag);
    return image;
}

// Even or odd bytes of the image's first `length` bytes as S3 records.
std::string Lane(const Bytes& image, size_t length, int odd) {
    std::string bytes;
    for (size_t i = static_cast<size_t>(odd); i < length; i += 2)
        bytes.push_back(static_cast<char>(image[i]));
    return Record('3', 0, bytes) + Record('7', 0);
}

TEST_F(FirmwareTest, LanesCompleteEachOtherUnlessALoadFailsBetween) {
    const Bytes image = Imprinter("lanes!");
    ASSERT_EQ(Load("a.sum1", Lane(image, 0x40, 0)), 1);
    EXPECT_EQ(loader.loadState, CFirmwareDownloader::kOneLaneLoaded);
    EXPECT_EQ(loader.openMask, 1);
    EXPECT_EQ(loader.lane, 1);
    ASSERT_EQ(Load("a.sum2", Lane(image, 0x40, 1)), 1);
    EXPECT_EQ(loader.loadState, CFirmwareDownloader::kLoaded);
    EXPECT_EQ(loader.openMask, 0);
    EXPECT_EQ(loader.lane, 0);
    EXPECT_TRUE(loader.image == image);
    EXPECT_EQ(loader.lastIndex, 0x3F);

    // The odd lane first, then a bad even file: the next even file starts anew.
    ASSERT_EQ(Load("b.SUM2", Lane(image, 0x40, 1)), 1);
    EXPECT_EQ(loader.openMask, 2);
    driver.ExpectBox("Check Sum is bad value!\n\nLine 1: checksum 00, the record needs FC",
                     kWarning, ui::IDOK);
    EXPECT_EQ(Load("b.sum1",
                   "S1030000"
                   "00\r\n"),
              0);
    EXPECT_EQ(loader.openMask, 0);
    ASSERT_EQ(Load("c.sum1", Lane(image, 0x40, 0)), 1);
    EXPECT_EQ(loader.loadState, CFirmwareDownloader::kOneLaneLoaded);
    EXPECT_EQ(loader.openMask, 1);
    EXPECT_EQ(loader.image[1], 0xFF);  // the odd lane read before is gone

    // A single file while a lane is pending starts anew too.
    const Bytes other = Imprinter("single");
    ASSERT_EQ(Load("d.mot", SparseSRecords(other, 0x3F)), 1);
    EXPECT_EQ(loader.loadState, CFirmwareDownloader::kLoaded);
    EXPECT_TRUE(loader.image == other);
}

TEST_F(FirmwareTest, RawLanesTakeTheHighestIndexOfBothFiles) {
    const Bytes image = Imprinter("raw");
    std::string even, odd;
    for (size_t i = 0; i < 0x40; i += 2) {
        even.push_back(static_cast<char>(image[i]));
        odd.push_back(static_cast<char>(image[i + 1]));
    }
    ASSERT_EQ(Load("x.bin2", odd + "\xFF\xFF"), 1);  // two more bytes than the even lane
    EXPECT_EQ(loader.lastIndex, 0x43);
    ASSERT_EQ(Load("x.bin1", even), 1);
    EXPECT_EQ(loader.lastIndex, 0x43);
    EXPECT_EQ(loader.slot, 0x43);
    EXPECT_TRUE(loader.image == image);
}

// A boot area (unit 22) loaded first; the main area then adds to it. Built once.
class SplitImage : public FirmwareTest {
protected:
    static void SetUpTestSuite() {
        // The areas fill the first 0xC0000 bytes of the 2 MB image.
        full = Blank();
        const Bytes areas = TwoAreaImage("QT-R1542", "B100", "M200");
        std::copy(areas.begin(), areas.end(), full.begin());
        Bytes boot = full;
        boot[0x1FFFF] = 0xFF;  // inserted by the load
        bootFile = SparseSRecords(boot, 0x1FFFF);
        Bytes main = Blank();
        std::copy(full.begin() + 0x20000, full.begin() + 0xC0000, main.begin() + 0x20000);
        mainFile = MainRecords(main);
        // The main area as an image of its own: its sum leaves the boot area out.
        main[0xBFFFF] = 0xFF;
        main[0xBFFFF] = static_cast<uint8_t>(SumOf(main, 0, 0xBFFFF) + 0xFF);
        mainAloneFile = MainRecords(main);
    }
    static std::string MainRecords(const Bytes& main) {
        std::string text;
        for (size_t at = 0x20000; at < 0xC0000; at += 32)
            text += Record('3', static_cast<uint32_t>(at), main.data() + at, 32);
        return text + Record('7', 0);
    }
    static inline Bytes full;
    static inline std::string bootFile;
    static inline std::string mainFile;
    static inline std::string mainAloneFile;
};

TEST_F(SplitImage, TheMainAreaAddsToALoadedBootArea) {
    ASSERT_EQ(Load("boot.mot", bootFile), 1);
    EXPECT_EQ(loader.downloadArea, 3);
    EXPECT_EQ(loader.slot, 0x1FFFF);
    ASSERT_EQ(Load("main.sum", mainFile), 1);
    EXPECT_EQ(loader.downloadArea, 5);
    EXPECT_EQ(loader.bootVersion, "B100");
    EXPECT_EQ(loader.mainVersion, "M200");
    EXPECT_EQ(loader.slot, 0xBFFFF);
    EXPECT_TRUE(loader.image == full);
}

TEST_F(SplitImage, SwappedMainAreaSwapsOnlyItsOwnBytes) {
    ASSERT_EQ(Load("boot.mot", bootFile), 1);
    Bytes swapped = full;
    CFirmwareDownloader::SwapBytePairs(swapped.data() + 0x20000, 0xA0000);
    ASSERT_EQ(Load("main.swp", MainRecords(swapped)), 1);
    EXPECT_TRUE(loader.image == full);
}

TEST_F(SplitImage, AfterAFailedOrCancelledLoadTheNextStartsClean) {
    struct Case {
        const char* what;
        std::function<void()> between;
    };
    const Case cases[] = {
        {"refused file",
         [&] {
             driver.ExpectBox("First Char is not 'S'!\n\nLine 1: \"x\"", kWarning, ui::IDOK);
             EXPECT_EQ(Load("bad.sum", "x\r\n"), 0);
         }},
        {"cancelled dialog",
         [&] {
             driver.ExpectFileDialog(
                 [](const ui::FileDialogRequest&, std::string&) { return false; });
             EXPECT_EQ(loader.LoadFile(), 0);
             EXPECT_EQ(loader.loadState, CFirmwareDownloader::kCancelled);
         }},
        {"identification failed",
         [&] { EXPECT_EQ(Load("blank.sum", Record('1', 0, "no model") + Record('9', 0)), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Load("boot.mot", bootFile), 1);
        c.between();
        // Only the main area, its first byte blank, summed on its own.
        ASSERT_EQ(Load("main.sum", mainAloneFile), 1);
        EXPECT_EQ(loader.downloadArea, 4);
        EXPECT_EQ(loader.image[0x100], 0xFF);
        EXPECT_EQ(loader.bootVersion, "");
    }
}

TEST_F(FirmwareTest, FailedIdentificationOrChecksLeaveNothingLoaded) {
    ASSERT_EQ(Load("good.mot", SparseSRecords(Imprinter("ok"), 0x3F)), 1);
    EXPECT_EQ(Load("nomodel.sum", Record('1', 0, "no model") + Record('9', 0)), 0);
    EXPECT_EQ(loader.loadState, 0);
    EXPECT_EQ(loader.modelText, "I don't know.");
    EXPECT_EQ(loader.slot, 0);
}

// A start folder that is gone gives way to the nearest folder above it, so that the dialog
// never proposes the missing folder's name as the file to open.
TEST_F(FirmwareTest, TheOpenDialogStartsInAFolderThatExists) {
    const struct {
        const char* what;
        const char* stored;  // [Open File] Directory; none: "None", the documents folder
        bool documentsThere;
        std::string expected;
    } cases[] = {
        {"documents folder missing", nullptr, false, folder.path()},
        {"stored folder missing", "fw/old/deeper", true, folder.File("fw")},
        {"stored folder there", "fw", true, folder.File("fw")},
    };
    std::filesystem::create_directories(folder.File("fw"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.documentsThere)
            std::filesystem::create_directories(folder.File("documents"));
        else
            std::filesystem::remove_all(folder.File("documents"));
        os::WritePrivateProfileString("Open File", "Directory",
                                      c.stored ? folder.File(c.stored).c_str() : "None",
                                      Ini().c_str());
        driver.ExpectFileDialog([&](const ui::FileDialogRequest& r, std::string&) {
            EXPECT_EQ(r.folder, c.expected);
            return false;
        });
        EXPECT_EQ(loader.LoadFile(), 0);
    }
}

TEST_F(FirmwareTest, TheOpenDialogStartsFromTheSettingsAndTheLoadWritesThemBack) {
    // Nothing stored: the documents folder and no name.
    const std::string path = folder.File("fw/main.mot");
    std::filesystem::create_directories(folder.File("fw"));
    folder.Write("fw/main.mot", SparseSRecords(Imprinter("dialog"), 0x3F));
    driver.ExpectFileDialog([&](const ui::FileDialogRequest& r, std::string& chosen) {
        EXPECT_TRUE(r.open);
        EXPECT_TRUE(r.fileMustExist);
        EXPECT_EQ(r.filter,
                  "Sum Files(*.sum)|*.sum|Sform Files(*.mot)|*.mot|Swp Files(*.swp)|*.swp|"
                  "Binary Files(*.bin)|*.bin|Sum Files(*.sum1;*.sum2)|*.sum1;*.sum2|"
                  "Binary Files(*.bin1;*.bin2)|*.bin1;*.bin2||");
        EXPECT_EQ(r.folder, folder.File("documents"));
        EXPECT_EQ(r.fileName, "");
        chosen = path;
        return true;
    });
    ASSERT_EQ(loader.LoadFile(), 1);
    EXPECT_EQ(owner->GetDlgItemText(1008), "main.mot");
    const std::string ini = Ini();
    EXPECT_EQ(os::GetPrivateProfileString("Inifile", "Name", "", ini.c_str()), "BRASKO.INI");
    EXPECT_EQ(os::GetPrivateProfileString("Open File", "Directory", "", ini.c_str()),
              folder.File("fw"));
    EXPECT_EQ(os::GetPrivateProfileString("Open File", "File Name", "", ini.c_str()), "main.mot");

    // The next dialog starts where the last file was.
    driver.ExpectFileDialog([&](const ui::FileDialogRequest& r, std::string&) {
        EXPECT_EQ(r.folder, folder.File("fw"));
        EXPECT_EQ(r.fileName, "main.mot");
        return false;
    });
    EXPECT_EQ(loader.LoadFile(), 0);
    EXPECT_EQ(loader.loadState, CFirmwareDownloader::kCancelled);
}

TEST_F(FirmwareTest, TempOnRewritesOnePrivateCopyAndRefusesALink) {
    ASSERT_TRUE(os::WritePrivateProfileString("Option", "Temp", "ON", Ini().c_str()));
    const std::string scanLog = folder.File("state") + "/ombrelay/ScanLog";
    std::filesystem::create_directories(scanLog);
    ::chmod((folder.File("state") + "/ombrelay").c_str(), 0700);
    ::chmod(scanLog.c_str(), 0700);
    folder.Write("victim", "keep");
    std::filesystem::create_symlink(folder.File("victim"), scanLog + "/dlp1.tmp");
    // A link in the work folder is refused, not followed; the load goes on.
    driver.ExpectBox("Temp File Open failed!!", kWarning, ui::IDOK);
    ASSERT_EQ(Load("t.mot", SparseSRecords(Imprinter("linked"), 0x3F)), 1);
    EXPECT_EQ(folder.Read("victim"), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(scanLog + "/dlp1.tmp"));
    std::filesystem::remove(scanLog + "/dlp1.tmp");

    for (const char* tag : {"first", "second"}) {
        SCOPED_TRACE(tag);
        const Bytes image = Imprinter(tag);
        ASSERT_EQ(Load("t.mot", SparseSRecords(image, 0x3F)), 1);
        EXPECT_FALSE(std::filesystem::is_symlink(scanLog + "/dlp1.tmp"));
        std::ifstream in(scanLog + "/dlp1.tmp", std::ios::binary);
        const std::string copy((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(copy == std::string(image.begin(), image.end()));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scanLog), {}), 1);
    }

    // A copy that cannot be written is reported; the load goes on.
    std::filesystem::remove(scanLog + "/dlp1.tmp");
    std::filesystem::create_directory(scanLog + "/dlp1.tmp");
    driver.ExpectBox("Temp File Open failed!!", kWarning, ui::IDOK);
    EXPECT_EQ(Load("t.mot", SparseSRecords(Imprinter("third"), 0x3F)), 1);
}

}  // namespace
