// The byte DMA test (dialog 183) on an emulated scanner, on virtual time: a clean run with
// its log and dump, a stuck bit and a tied address line at their addresses, STOP ending a
// pass at the next byte, three failing passes, the edit rules, refused pattern files, files
// that cannot be written, and both DMA tests with the scanner failing at each command.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "diagnostics/dma_test_dlg.h"
#include "diagnostics/dma_test_r9562c_dlg.h"
#include "platform/os/ini.h"
#include "platform/ui/message_box.h"
#include "unittests/diagnostics/hw_fixture.h"
#include "unittests/support/box_script.h"

namespace hwtest {
namespace {

using D = CUDlgDmaTestR9562C;
using ui::headless::DialogDriver;

constexpr unsigned kR9562cProbe = 0x0371;
constexpr uint32_t kChunk = D::kChunk;

// Sets a value in an edit the way a user does: type, then move on.
void Type(DialogDriver& d, unsigned id, const std::string& text) {
    d.Focus(id);
    d.SetText(id, text);
    d.Focus(D::IDC_REPEAT == id ? D::IDC_START_ADDRESS : D::IDC_REPEAT);
}

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& pattern, size_t length) {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = pattern[i % pattern.size()];
    return out;
}

class DmaR9562CTest : public HwTest {
protected:
    void SetUp() override {
        HwTest::SetUp();
        Emulate(21);
        Scanner().SetJournalLimit(100000);
        context_.memorySize = 1;
        context_.backMemorySize = 2;
    }
    // Runs the dialog with `setup` before START and `during` on every pump of the run; the
    // result text once the run has ended.
    struct Run {
        std::string text;
        bool held = false;
        bool startEnabledAfter = false;
        bool ended = false;
    };
    Run RunDialog(const std::function<void(DialogDriver&)>& setup,
                  const std::function<bool(DialogDriver&)>& during = nullptr) {
        Run out;
        driver_.ExpectDialog(D::IDD, [&](DialogDriver& d) {
            setup(d);
            d.dialog().OnMessage(kR9562cProbe, [&](uintptr_t, intptr_t) {
                if (d.Enabled(D::IDC_START))
                    return intptr_t{0};
                out.held = IsScannerHeld() == 1;
                if (!during || during(d))
                    d.dialog().PostMessage(kR9562cProbe);
                return intptr_t{0};
            });
            d.dialog().PostMessage(kR9562cProbe);
            d.Click(D::IDC_START);
            out.ended = d.dialog().IsEnded();
            out.text = d.Text(D::IDC_RESULT);
            // Whatever the run ended with, the box shows its end, where the outcome is.
            const ui::Control& result = *d.dialog().GetDlgItem(D::IDC_RESULT);
            EXPECT_EQ(result.selStart, out.text.size());
            EXPECT_EQ(result.selEnd, out.text.size());
            out.startEnabledAfter = d.Enabled(D::IDC_START);
            d.Click(2);
        });
        D dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
        EXPECT_TRUE(driver_.AllMet());
        EXPECT_EQ(IsScannerHeld(), 0);
        return out;
    }
    // The memory commands of one opcode: (address, length, face).
    struct Access {
        uint32_t address, length;
        int face;
    };
    std::vector<Access> Accesses(uint8_t opcode) {
        std::vector<Access> out;
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] != opcode)
                continue;
            const uint32_t address =
                uint32_t(e.cdb[2]) << 24 | e.cdb[3] << 16 | e.cdb[4] << 8 | e.cdb[5];
            out.push_back({address, static_cast<uint32_t>(e.length), e.cdb[1] & 1});
        }
        return out;
    }
    std::vector<uint8_t> Memory(int face, uint32_t at, size_t length) {
        return Scanner().Inspect([&](emu::ScannerState& s) {
            return s.memory.Face(static_cast<uint8_t>(face), at, length);
        });
    }
    std::string File(const std::string& path) { return testsupport::ReadFile(path); }
    std::string WritePattern(const std::string& text) {
        const std::string path = Folder() + "/pattern.dat";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(DmaR9562CTest, ACleanRunIsCompleteAndItsLogAndDumpHoldWhatWasRead) {
    const std::string log = Folder() + "/dma.log", dump = Folder() + "/dma.dump";
    WriteIni("[Setup]\nDMATESTLogFilePath=" + log + "\nDMATESTDumpPath=" + dump + "\n");
    const uint32_t size = 0x6000;  // a whole chunk and a short one
    const Run run = RunDialog([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(D::IDC_FRONT_SIZE), "1048576");
        EXPECT_EQ(d.Text(D::IDC_BACK_SIZE), "2097152");
        EXPECT_EQ(d.Text(D::IDC_CHECK_SIZE), "1048576");
        EXPECT_EQ(d.Checked(D::IDC_STOP_AT_ERROR), 1);
        EXPECT_FALSE(d.Enabled(D::IDC_STOP));
        Type(d, D::IDC_START_ADDRESS, "4096");
        Type(d, D::IDC_CHECK_SIZE, std::to_string(size));
        EXPECT_EQ(d.Text(D::IDC_CHECK_SIZE), std::to_string(size));
    });
    EXPECT_TRUE(run.held);
    EXPECT_TRUE(run.startEnabledAfter);
    EXPECT_NE(run.text.find("face:\t\tfront\r\nstart address:\t0x00001000 (4096 Byte)\r\n"
                            "check size:\t0x00006000 (24576 Byte)\r\nrepeat:\t\t1\r\n"),
              std::string::npos)
        << run.text;
    // Each chunk's line replaces the one before.
    EXPECT_NE(run.text.find("Please Wait...\r\naddress 0x000004e00 size 0x000002200 Writing\r\n"
                            "address 0x000004e00 size 0x000002200 Reading\r\n"),
              std::string::npos)
        << run.text;
    EXPECT_NE(run.text.find("Complete\r\n"), std::string::npos);
    EXPECT_NE(run.text.find("<<<<<< repeat:1 complete:1 error:0 >>>>>>"), std::string::npos);

    const std::vector<Access> writes = Accesses(0xE3), reads = Accesses(0xE2);
    ASSERT_EQ(writes.size(), 2u);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(writes[1].address, 4096 + kChunk);
    EXPECT_EQ(writes[1].length, 0x2200u);
    EXPECT_EQ(reads[1].address, 4096 + kChunk);

    // The random pattern is 1024 bytes repeated.
    const std::vector<uint8_t> stored = Memory(0, 4096, size);
    EXPECT_TRUE(stored ==
                Repeated(std::vector<uint8_t>(stored.begin(), stored.begin() + 1024), size));

    const std::string logged = File(log);
    EXPECT_EQ(logged.rfind("<< Date >>\r\n", 0), 0u) << logged;
    EXPECT_NE(logged.find("\r\n\r\nface:\t\tfront\r\n"), std::string::npos);
    EXPECT_NE(logged.find("Complete\r\n<<<<<< repeat:1 complete:1 error:0 >>>>>>\r\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("Writing"), std::string::npos);
    EXPECT_EQ(logged.find("Now Checking"), std::string::npos);

    // The dump, read by Python, is the memory that was read.
    const std::string parsed = Folder() + "/parsed.hex";
    const std::string command =
        "python3 -c \"import sys; print(bytes(int(t, 16) for t in open(sys.argv[1]).read()"
        ".split()).hex(), end='')\" " +
        dump + " > " + parsed;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string hex;
    for (uint8_t b : stored) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    EXPECT_TRUE(File(parsed) == hex);
    EXPECT_EQ(File(dump).substr(0, 2), "\r\n");
}

TEST_F(DmaR9562CTest, AStuckBitIsReportedAtItsAddressAndAPatternFileRepeats) {
    // Three lines: a 48-byte pattern.
    std::string lines;
    std::vector<uint8_t> pattern;
    for (int line = 0; line < 3; ++line) {
        for (int i = 0; i < 16; ++i) {
            const int value = line * 16 + i;
            char text[4];
            std::snprintf(text, sizeof text, "%02X%s", value, i == 15 ? "" : " ");
            lines += text;
            pattern.push_back(static_cast<uint8_t>(value));
        }
        lines += "\r\n";
    }
    const std::string path = WritePattern(lines);
    WriteIni("[Setup]\nDMATESTPatternPath=" + path + "\n");
    Scanner().Inspect([](emu::ScannerState& s) {
        // Bit 7 reads set at byte 0x1234 only; no byte of the pattern has it.
        s.memory.SetStuckBit(emu::StuckBit{0, 0x1234, 1, 7, true});
        return 0;
    });
    const Run run = RunDialog([&](DialogDriver& d) {
        EXPECT_EQ(d.Text(D::IDC_PATTERN), path);
        Type(d, D::IDC_CHECK_SIZE, "16384");
    });
    const uint8_t expected = pattern[0x1234 % 48], following = pattern[0x1235 % 48];
    char lines3[160];
    std::snprintf(lines3, sizeof lines3,
                  "front address 0x00001234 compare error\r\nwrite data %02X %02X\r\n"
                  "read data %02X %02X\r\n",
                  expected, following, expected | 0x80, following);
    EXPECT_NE(run.text.find(lines3), std::string::npos) << run.text;
    EXPECT_EQ(run.text.find("Complete"), std::string::npos);
    EXPECT_NE(run.text.find("<<<<<< repeat:1 complete:0 error:1 >>>>>>"), std::string::npos);
    Scanner().Inspect([](emu::ScannerState& s) {
        s.memory.SetStuckBit(std::nullopt);
        return 0;
    });
    EXPECT_TRUE(Memory(0, 0, 16384) == Repeated(pattern, 16384));
}

TEST_F(DmaR9562CTest, ATiedAddressLineFailsTheHalfItFolds) {
    Scanner().Inspect([](emu::ScannerState& s) {
        // Address bit 9 always low: 0x200 to 0x3FF land on 0 to 0x1FF, and so on.
        s.memory.SetTiedAddressLine(emu::TiedAddressLine{0, 9, false});
        return 0;
    });
    const Run run = RunDialog([&](DialogDriver& d) { Type(d, D::IDC_CHECK_SIZE, "16384"); });
    // The first bytes hold what was written 512 bytes later: the 1024-byte random pattern
    // differs there, so the report comes within the first 512 bytes.
    const size_t at = run.text.find("front address 0x");
    ASSERT_NE(at, std::string::npos) << run.text;
    EXPECT_LT(std::stoul(run.text.substr(at + 14, 10), nullptr, 16), 0x200ul);
    EXPECT_NE(run.text.find("error:1"), std::string::npos);
}

TEST_F(DmaR9562CTest, StopEndsThePassAtTheNextByteAndEnterEscapeAndCloseDoNothing) {
    int readsAtStop = -1;
    const Run run = RunDialog([&](DialogDriver& d) { Type(d, D::IDC_CHECK_SIZE, "65536"); },
                              [&](DialogDriver& d) {
                                  // Mid-run, neither Enter (from the result, not from
                                  // the focused STOP) nor Escape nor Close act.
                                  d.Focus(D::IDC_RESULT);
                                  d.Key(0x0D);
                                  d.Key(0x1B);
                                  d.Close();
                                  EXPECT_FALSE(d.dialog().IsEnded());
                                  if (Scanner().CountOpcode(0xE2) == 0)
                                      return true;
                                  readsAtStop = static_cast<int>(Scanner().CountOpcode(0xE2));
                                  d.Click(D::IDC_STOP);
                                  return false;
                              });
    EXPECT_FALSE(run.ended);
    EXPECT_EQ(readsAtStop, 1);
    // One run (Enter started no second one) and no read after STOP.
    EXPECT_EQ(Scanner().CountOpcode(0xE3), 5u);
    EXPECT_EQ(Scanner().CountOpcode(0xE2), 1u);
    EXPECT_TRUE(run.startEnabledAfter);
    EXPECT_NE(run.text.find("<<<<<< repeat:0 complete:0 error:0 >>>>>>"), std::string::npos)
        << run.text;
}

TEST_F(DmaR9562CTest, ThreeBadPassesWithoutStopAtErrorReadRepeat3Complete0Error3) {
    Scanner().Inspect([](emu::ScannerState& s) {
        s.memory.SetStuckBit(emu::StuckBit{0, 100, 1, 0, true});
        s.memory.SetStuckBit(emu::StuckBit{0, 100, 1, 0, true});
        return 0;
    });
    // Bit 0 set and cleared in turn would pass half the time: stick it both ways.
    const std::string path =
        WritePattern(std::string("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"));
    WriteIni("[Setup]\nDMATESTPatternPath=" + path + "\n");
    const Run run = RunDialog([&](DialogDriver& d) {
        Type(d, D::IDC_CHECK_SIZE, "1024");
        Type(d, D::IDC_REPEAT, "3");
        d.Click(D::IDC_STOP_AT_ERROR);
    });
    EXPECT_NE(run.text.find("<<<<<< repeat:3 complete:0 error:3 >>>>>>"), std::string::npos)
        << run.text;
    EXPECT_NE(run.text.find("repeat:\t\t3\r\n"), std::string::npos);
    EXPECT_EQ(Scanner().CountOpcode(0xE3), 3u);
}

TEST_F(DmaR9562CTest, TheEditRules) {
    context_.modelCode = 21;
    driver_.ExpectBox("Please enter an integer.", ui::IDOK);
    driver_.ExpectDialog(D::IDD, [&](DialogDriver& d) {
        struct Case {
            unsigned id;
            const char* typed;
            const char* shown;
        };
        for (const Case& c : {Case{D::IDC_CHECK_SIZE, "100", "128"},
                              {D::IDC_CHECK_SIZE, "20000", "24576"},
                              {D::IDC_CHECK_SIZE, "5", "64"},
                              {D::IDC_CHECK_SIZE, "99999999", "1048576"},
                              {D::IDC_REPEAT, "0", "1"},
                              {D::IDC_REPEAT, "100001", "100000"},
                              {D::IDC_START_ADDRESS, "1", "64"}}) {
            Type(d, c.id, c.typed);
            EXPECT_EQ(d.Text(c.id), c.shown) << c.typed;
        }
        // A start that no longer fits shortens the size; a size that no longer fits moves
        // the start down.
        Type(d, D::IDC_CHECK_SIZE, "1048576");
        Type(d, D::IDC_START_ADDRESS, "1000000");
        EXPECT_EQ(d.Text(D::IDC_START_ADDRESS), "1000000");
        EXPECT_EQ(d.Text(D::IDC_CHECK_SIZE), "48576");
        Type(d, D::IDC_CHECK_SIZE, "524288");
        EXPECT_EQ(d.Text(D::IDC_START_ADDRESS), "524288");
        // The spins move in steps of 64 KiB.
        d.SpinUp(D::IDC_START_SPIN);
        EXPECT_EQ(d.Text(D::IDC_START_ADDRESS), "589824");
        d.SpinDown(D::IDC_SIZE_SPIN);
        EXPECT_EQ(d.Text(D::IDC_CHECK_SIZE), "458752");
        d.SpinUp(D::IDC_REPEAT_SPIN);
        EXPECT_EQ(d.Text(D::IDC_REPEAT), "100000");
        // Back is larger than front here: the size follows the face and may grow to it.
        d.Click(D::IDC_BACK);
        EXPECT_EQ(d.Text(D::IDC_CHECK_SIZE), "2097152");
        Type(d, D::IDC_START_ADDRESS, "1572864");
        EXPECT_EQ(d.Text(D::IDC_START_ADDRESS), "1572864");
        EXPECT_EQ(d.Text(D::IDC_CHECK_SIZE), "524288");
        d.Click(D::IDC_FRONT);
        EXPECT_EQ(d.Text(D::IDC_CHECK_SIZE), "1048576");
        EXPECT_EQ(d.Text(D::IDC_START_ADDRESS), "1048576");
        // An emptied field left for another of the three is refused once, and the focus is
        // back on it; corrected, it takes its rule.
        d.Focus(D::IDC_CHECK_SIZE);
        d.SetText(D::IDC_CHECK_SIZE, "");
        d.Click(D::IDC_START_ADDRESS);
        EXPECT_EQ(driver_.Boxes().size(), 1u);
        EXPECT_EQ(d.dialog().GetFocus(), D::IDC_CHECK_SIZE);
        Type(d, D::IDC_CHECK_SIZE, "100");
        EXPECT_EQ(d.Text(D::IDC_CHECK_SIZE), "128");
        d.Click(2);
    });
    D dlg;
    dlg.m_pContext = &context_;
    dlg.DoModal();
    EXPECT_TRUE(driver_.AllMet());
}

TEST_F(DmaR9562CTest, ModelCodes40To43TestTheFrontOnly) {
    TearDown();
    SetUp();
    context_.modelCode = 42;
    driver_.ExpectDialog(D::IDD, [&](DialogDriver& d) {
        EXPECT_FALSE(d.Enabled(D::IDC_FRONT));
        EXPECT_FALSE(d.Enabled(D::IDC_BACK));
        EXPECT_TRUE(d.Enabled(D::IDC_START));
        d.Click(2);
    });
    D dlg;
    dlg.m_pContext = &context_;
    dlg.DoModal();
}

TEST_F(DmaR9562CTest, RefusedPatternFilesNameFileAndLineAndStartNothing) {
    struct Case {
        std::string text;
        std::string message;  // after the path
    };
    const std::string good = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n";
    for (const Case& c :
         {Case{"", " holds no pattern."},
          {good + "00 11 22\n", ", line 2: sixteen hexadecimal bytes are expected."},
          {good + good + "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE GG\n",
           ", line 3: sixteen hexadecimal bytes are expected."},
          {"\n", ", line 1: sixteen hexadecimal bytes are expected."}}) {
        SCOPED_TRACE(c.text);
        Scanner().ClearJournal();
        const std::string path = WritePattern(c.text);
        WriteIni("[Setup]\nDMATESTPatternPath=" + path + "\n");
        const Run run = RunDialog([](DialogDriver&) {});
        EXPECT_EQ(run.text, "The pattern file " + path + c.message);
        EXPECT_EQ(Scanner().CountOpcode(0xE3), 0u);
        EXPECT_TRUE(run.startEnabledAfter);
    }
    WriteIni("[Setup]\nDMATESTPatternPath=" + Folder() + "/none.dat\n");
    EXPECT_EQ(RunDialog([](DialogDriver&) {}).text,
              "The pattern file " + Folder() + "/none.dat cannot be read.");
}

// START keeps the pattern chosen with the reference button in kpTrem.ini. When the ini cannot
// be written (a folder stands at its name) START says so once and the run goes on with the
// pattern chosen.
TEST_F(DmaR9562CTest, StartKeepsTheChosenPatternOrTellsOnceThatItIsNotKept) {
    const std::string ini = Folder() + "/program/kpTrem.ini";
    const std::string path = WritePattern("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\r\n");
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable ini" : "a folder at the ini's name");
        std::filesystem::remove_all(ini);
        if (!writable)
            std::filesystem::create_directory(ini);
        else
            WriteIni("[Setup]\n");
        Scanner().ClearJournal();
        driver_.ExpectFileDialog([&](const ui::FileDialogRequest&, std::string& chosen) {
            chosen = path;
            return true;
        });
        if (!writable)
            driver_.ExpectBox("The settings file " + ini +
                                  " cannot be written; these settings are not kept.\r\n"
                                  "Reason: it cannot be read: Is a directory",
                              ui::MB_OK | ui::MB_ICONEXCLAMATION, ui::IDOK);
        const Run run = RunDialog([&](DialogDriver& d) {
            d.Click(D::IDC_REFERENCE);
            Type(d, D::IDC_CHECK_SIZE, "1024");
        });
        EXPECT_NE(run.text.find("complete:1"), std::string::npos) << run.text;
        EXPECT_TRUE(Memory(0, 0, 1024) == Repeated({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
                                                   1024));
        if (writable) {
            EXPECT_EQ(os::GetPrivateProfileString("Setup", "DMATESTPatternPath", "", ini.c_str()),
                      path);
        }
    }
}

TEST_F(DmaR9562CTest, LogAndDumpThatCannotBeWrittenAreNamedInTheResult) {
    const std::string log = Folder() + "/no/such/dma.log", dump = Folder() + "/no/dump.txt";
    WriteIni("[Setup]\nDMATESTLogFilePath=" + log + "\nDMATESTDumpPath=" + dump + "\n");
    const Run run = RunDialog([&](DialogDriver& d) { Type(d, D::IDC_CHECK_SIZE, "1024"); });
    EXPECT_NE(run.text.find("complete:1"), std::string::npos);
    EXPECT_NE(
        run.text.find("The log file " + log + " cannot be written; no log is kept.\r\n" + log +
                      ": cannot create a temporary file: No such file or directory\r\n"
                      "The dump file " +
                      dump + " cannot be written; no dump is kept.\r\n" + dump +
                      ": cannot create a temporary file: No such file or directory"),
        std::string::npos)
        << run.text;
}

// The log and the dump are written as the run goes, into temporary files beside them that
// replace the last run's files only when the run ends: a run is never held in memory.
TEST_F(DmaR9562CTest, LogAndDumpAreWrittenAsTheRunGoesAndReplaceTheLastRunsAtItsEnd) {
    const std::string log = Folder() + "/dma.log", dump = Folder() + "/dma.dump";
    std::ofstream(log) << "the last run's log";
    std::ofstream(dump) << "the last run's dump";
    WriteIni("[Setup]\nDMATESTLogFilePath=" + log + "\nDMATESTDumpPath=" + dump + "\n");
    // The temporary file of one of them, and its size; "" when there is none.
    const auto temporary = [&](const std::string& name, uintmax_t* size) {
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            const std::string found = entry.path().filename().string();
            if (found.rfind("." + name + ".tmp-", 0) == 0) {
                *size = entry.file_size();
                return found;
            }
        }
        return std::string();
    };
    bool dumpGrew = false;
    const Run run = RunDialog([&](DialogDriver& d) { Type(d, D::IDC_CHECK_SIZE, "65536"); },
                              [&](DialogDriver&) {
                                  uintmax_t logSize = 0, dumpSize = 0;
                                  const bool written = temporary("dma.log", &logSize) != "" &&
                                                       temporary("dma.dump", &dumpSize) != "" &&
                                                       File(log) == "the last run's log" &&
                                                       File(dump) == "the last run's dump";
                                  EXPECT_TRUE(written);
                                  dumpGrew = written && dumpSize > 0;
                                  // Looked at until the dump is seen growing, or once wrong.
                                  return written && !dumpGrew;
                              });
    EXPECT_TRUE(dumpGrew);
    EXPECT_NE(run.text.find("complete:1"), std::string::npos) << run.text;
    EXPECT_EQ(File(log).rfind("<< Date >>\r\n", 0), 0u);
    EXPECT_NE(File(log).find("<<<<<< repeat:1 complete:1 error:0 >>>>>>\r\n"), std::string::npos);
    EXPECT_EQ(File(dump).size(), 65536u * 3 + 65536 / 16 * 2);
    uintmax_t size = 0;
    EXPECT_EQ(temporary("dma.log", &size), "");
    EXPECT_EQ(temporary("dma.dump", &size), "");
}

TEST_F(DmaR9562CTest, ALinkAtTheLogNameIsRefusedAndItsTargetKept) {
    const std::string log = Folder() + "/dma.log", dump = Folder() + "/dma.dump";
    const std::string outside = Folder() + "/outside.txt";
    std::ofstream(outside) << "kept";
    std::filesystem::create_symlink(outside, log);
    std::ofstream(dump) << "the last run's dump";
    WriteIni("[Setup]\nDMATESTLogFilePath=" + log + "\nDMATESTDumpPath=" + dump + "\n");
    const Run run = RunDialog([&](DialogDriver& d) { Type(d, D::IDC_CHECK_SIZE, "1024"); });
    EXPECT_NE(run.text.find("complete:1"), std::string::npos);
    EXPECT_NE(run.text.find("The log file " + log + " cannot be written; no log is kept.\r\n" +
                            log + ": is a symbolic link, which is not followed here\r\n"),
              std::string::npos)
        << run.text;
    EXPECT_TRUE(std::filesystem::is_symlink(log));
    EXPECT_EQ(File(outside), "kept");
    // The dump is saved whole, replacing the last run's.
    EXPECT_EQ(File(dump).size(), 1024u * 3 + 1024 / 16 * 2);
}

class DmaFailures : public EmulatedTest {
protected:
    void SetUp() override {
        EmulatedTest::SetUp();
        ui::SetBackend(&backend_);
    }
    void TearDown() override {
        ui::SetBackend(nullptr);
        EmulatedTest::TearDown();
    }
    // Runs START once with the scanner failing (or vanishing) at command n; the result text.
    template <typename Dlg>
    std::string Attempt(const std::function<void(DialogDriver&)>& setup, bool* startBack) {
        std::string text;
        script_.script = [&](DialogDriver& d) {
            setup(d);
            d.Click(Dlg::IDC_START);
            text = d.Text(Dlg::IDC_RESULT);
            *startBack = d.Enabled(Dlg::IDC_START) && d.Enabled(2);
            d.Click(2);
        };
        Dlg dlg;
        dlg.m_pContext = &context_;
        dlg.DoModal();
        return text;
    }
    // Every command of a clean run fails in turn, then vanishes in turn: the run ends with
    // no success shown, the controls back and the scanner released.
    template <typename Dlg>
    void EveryCommandFailing(const std::function<void(DialogDriver&)>& setup,
                             const std::string& success) {
        bool back = false;
        Scanner().ClearJournal();
        ASSERT_NE(Attempt<Dlg>(setup, &back).find(success), std::string::npos);
        ASSERT_TRUE(script_.boxes.empty()) << script_.boxes[0];
        const size_t commands = Scanner().Journal().size();
        ASSERT_GT(commands, 4u);
        int memoryFailures = 0;
        for (bool vanish : {false, true}) {
            for (uint32_t n = 1; n <= commands; ++n) {
                SCOPED_TRACE(::testing::Message() << (vanish ? "vanish" : "fail") << " at " << n);
                Scanner().ClearFaults();
                Scanner().SetPresent(true);
                Scanner().ClearJournal();
                script_.boxes.clear();
                if (vanish) {
                    Scanner().VanishAt(n);
                } else {
                    Scanner().FailNthCommand(n, emu::kSenseNotReady);
                }
                const std::string text = Attempt<Dlg>(setup, &back);
                EXPECT_TRUE(back);
                EXPECT_EQ(IsScannerHeld(), 0);
                // The command that failed, and what came after it.
                const std::vector<emu::JournalEntry> journal = Scanner().Journal();
                size_t failed = 0;
                while (failed < journal.size() && journal[failed].status == emu::kStatusGood)
                    ++failed;
                const bool memory = failed < journal.size() && (journal[failed].cdb[0] == 0xE2 ||
                                                                journal[failed].cdb[0] == 0xE3);
                if (vanish || memory) {
                    ++memoryFailures;
                    EXPECT_EQ(text.find(success), std::string::npos) << text;
                    EXPECT_FALSE(script_.boxes.empty());
                    for (size_t i = failed + 1; i < journal.size(); ++i) {
                        const uint8_t op = journal[i].cdb[0];
                        EXPECT_TRUE(op != 0xE2 && op != 0xE3) << "command " << i;
                    }
                }
            }
        }
        EXPECT_GT(memoryFailures, static_cast<int>(commands));
        Scanner().ClearFaults();
        Scanner().SetPresent(true);
    }

    AnyBox script_;
    ui::headless::HeadlessBackend backend_{&script_};
};

TEST_F(DmaFailures, TheByteTestEndsAtAFailingCommand) {
    Emulate(21);
    context_.memorySize = 1;
    EveryCommandFailing<D>(
        [](DialogDriver& d) {
            Type(d, D::IDC_CHECK_SIZE, std::to_string(kChunk + 64));
            Type(d, D::IDC_REPEAT, "2");
            d.Click(D::IDC_STOP_AT_ERROR);
        },
        "complete:2");
}

TEST_F(DmaFailures, TheBlockTestEndsAtAFailingCommand) {
    Emulate(33);
    context_.memorySize = 1;
    EveryCommandFailing<CUDlgDmaTest>(
        [](DialogDriver& d) {
            d.Focus(CUDlgDmaTest::IDC_INTERVAL);
            d.SetText(CUDlgDmaTest::IDC_INTERVAL, "1008");
            d.Focus(CUDlgDmaTest::IDC_START);
        },
        "Complete");
}

}  // namespace
}  // namespace hwtest
