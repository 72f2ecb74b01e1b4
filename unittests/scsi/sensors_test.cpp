// Sensor and level reads, sensor and reference lines, memory, text commands, image
// transfer and firmware blocks against emulated scanners.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/os/messages.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scanner/level_records.h"
#include "scanner/record_commands.h"
#include "scanner/scanner_list.h"
#include "scsi/sensor_commands.h"
#include "unittests/scsi/scsi_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BlockCdb(uint8_t dataType, uint32_t length) {
    return {0xE0,
            0,
            dataType,
            0,
            0,
            0,
            static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length),
            0};
}

class SensorTest : public scsitest::ScsiTest {
protected:
    // The opcodes and data types after the wake-up (test code 5, start clear), if any.
    bool WokeFirst() {
        for (const emu::JournalEntry& e : Scanner().Journal()) {
            if (e.cdb[0] == 0xE1 && e.cdb[2] == 0x45) {
                return e.dataOut == Bytes{0x05, 0};
            }
            if (e.cdb[0] != 0x00) {
                return false;
            }
        }
        return false;
    }
};

TEST_F(SensorTest, StatusReads) {
    struct Case {
        uint8_t model;
        bool six;
    } cases[] = {{1, false}, {21, false}, {41, true}, {13, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.model});
        Attach(c.model);
        Scanner().Inspect([&](auto& state) {
            return state.blocks.SetBlock(0x32, 0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
        });
        Scanner().ClearJournal();
        uint8_t status[5] = {};
        if (c.six) {
            ASSERT_EQ(ReadSensorStatus6(haId, targetId, status, 0), 1);
            EXPECT_TRUE(WokeFirst());
            EXPECT_EQ(LastCdb(0xE0, 0x32), BlockCdb(0x32, 6));
            EXPECT_EQ(Bytes(status, status + 5), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
        } else {
            ASSERT_EQ(ReadSensorStatus4(haId, targetId, status, 1), 1);
            EXPECT_EQ(Scanner().Journal().size(), 2u);
            EXPECT_EQ(LastCdb(0xE0, 0x32), BlockCdb(0x32, 4));
            EXPECT_EQ(Bytes(status, status + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
        }
    }
    // The key status of model codes 42 and 43; others refuse the block.
    Attach(42);
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x51, 0, {0x02, 0}); });
    uint8_t key = 0;
    ASSERT_EQ(ReadKeyStatus(haId, targetId, &key, 1), 1);
    EXPECT_EQ(LastCdb(0xE0, 0x51), BlockCdb(0x51, 2));
    EXPECT_EQ(key, 2);
    Attach(41);
    key = 9;
    EXPECT_EQ(ReadKeyStatus(haId, targetId, &key, 1), 0);
    EXPECT_EQ(key, 9);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(SensorTest, StatusReadFailsOnAnyNonzeroResult) {
    auto& scanner = Attach(41);
    struct Case {
        int suppressed;
        emu::Sense sense;
    } cases[] = {{1, emu::kSenseInvalidField}, {0, emu::Sense{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suppressed);
        g_bSuppressScsiErrors = c.suppressed;
        scanner.FailOpcode(0xE0, 1, c.sense);
        uint8_t status[4] = {7, 7, 7, 7};
        EXPECT_EQ(ReadSensorStatus4(haId, targetId, status, 0), 0);
        EXPECT_EQ(Bytes(status, status + 4), (Bytes{7, 7, 7, 7}));
        EXPECT_TRUE(script.boxes.empty());
    }
}

TEST_F(SensorTest, SensorLevels) {
    // The 36-byte form: slices and offsets reordered into the record.
    Attach(12);
    Bytes block(36, 0);
    for (uint8_t k = 0; k < 8; ++k) {
        block[k] = static_cast<uint8_t>(0x80 + k);
        block[18 + k] = static_cast<uint8_t>(0x10 + k);
    }
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x33, 0, block); });
    CSensorLevels levels;
    ASSERT_EQ(ReadSensorLevels36(haId, targetId, &levels), 1);
    EXPECT_EQ(LastCdb(0xE0, 0x33), BlockCdb(0x33, 36));
    // Waiting, skew (R), skew (L), starting, paper jam, slip detect, ending front and rear.
    const std::vector<uint16_t> expected = {0x80, 0x82, 0x81, 0x83, 0x84, 0x87, 0x85, 0x86,
                                            0x10, 0x12, 0x11, 0x13, 0x14, 0x17, 0x15, 0x16};
    EXPECT_EQ(std::vector<uint16_t>(levels.values, levels.values + 16), expected);

    // The 18-byte form: six words after the wake-up.
    Attach(41);
    Scanner().Inspect([&](auto& state) {
        return state.blocks.SetBlock(0x33, 0,
                                     {0x02, 0x01, 0x02, 0x02, 0x02, 0x03, 0x01, 0x04, 0x01, 0x05,
                                      0x01, 0x06, 9, 9, 9, 9, 9, 9});
    });
    CSensorLevelsEx ex;
    ASSERT_EQ(ReadSensorLevels18(haId, targetId, &ex), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(LastCdb(0xE0, 0x33), BlockCdb(0x33, 18));
    EXPECT_EQ(std::vector<uint16_t>(ex.values, ex.values + 6),
              (std::vector<uint16_t>{0x201, 0x202, 0x203, 0x104, 0x105, 0x106}));
}

TEST_F(SensorTest, PeakLevels) {
    Attach(40);
    Bytes block(16);
    for (size_t k = 0; k < 8; ++k) {
        block[2 * k] = static_cast<uint8_t>(0x10 + k);
        block[2 * k + 1] = static_cast<uint8_t>(k);
    }
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x46, 0, block); });
    CCisPeakLevels peaks;
    ASSERT_EQ(ReadPeakLevels(haId, targetId, &peaks), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(LastCdb(0xE0, 0x46), BlockCdb(0x46, 16));
    // LED front CIS, LED front gain, LED back CIS, LED back gain, then the black four.
    EXPECT_EQ(
        std::vector<uint16_t>(peaks.values, peaks.values + 8),
        (std::vector<uint16_t>{0x1000, 0x1202, 0x1101, 0x1303, 0x1404, 0x1606, 0x1505, 0x1707}));
    // A failed read leaves the record.
    Scanner().FailOpcode(0xE0, 1, emu::kSenseInvalidField);
    CCisPeakLevels untouched;
    untouched.values[0] = 77;
    script.answers = {ui::IDOK};
    EXPECT_EQ(ReadPeakLevels(haId, targetId, &untouched), 0);
    EXPECT_EQ(untouched.values[0], 77);
    EXPECT_EQ(script.boxes.size(), 1u);

    // Colour peaks: front red, green, blue, back red, green, blue on the wire.
    Attach(22);
    Scanner().Inspect([&](auto& state) { return state.blocks.SetBlock(0x46, 0, block); });
    CLevelData levels;
    ASSERT_EQ(ReadColorPeakLevels(haId, targetId, &levels), 1);
    EXPECT_TRUE(WokeFirst());
    // Back red, front red, back green, front green, back blue, front blue.
    EXPECT_EQ(std::vector<uint16_t>(levels.peaks, levels.peaks + 6),
              (std::vector<uint16_t>{0x1303, 0x1000, 0x1404, 0x1101, 0x1505, 0x1202}));
}

TEST_F(SensorTest, SlipPressureBentPaperAndPosition) {
    Attach(41);
    uint8_t roller1 = 0, roller2 = 0;
    ASSERT_EQ(ReadSlipDetectCounters(haId, targetId, &roller1, &roller2), 1);
    EXPECT_EQ(LastCdb(0xE0, 0x4A), BlockCdb(0x4A, 6));
    EXPECT_EQ(roller1, 3);
    EXPECT_EQ(roller2, 5);
    Scanner().ClearJournal();
    ASSERT_EQ(ResetSlipDetectCounters(haId, targetId, 0, 1), 1);
    EXPECT_EQ(Opcodes(), (Bytes{0xE1}));  // no TEST UNIT READY first
    EXPECT_EQ(LastWrite(0xE1, 0x4A), (Bytes{0x02, 0}));
    ASSERT_EQ(ReadSlipDetectCounters(haId, targetId, &roller1, &roller2), 1);
    EXPECT_EQ(roller1, 3);
    EXPECT_EQ(roller2, 0);

    uint16_t pressure = 0;
    ASSERT_EQ(ReadRollerPressureLevel(haId, targetId, &pressure), 1);
    EXPECT_EQ(LastCdb(0xE0, 0x4B), BlockCdb(0x4B, 4));
    EXPECT_EQ(pressure, 300);

    Scanner().ClearJournal();
    ASSERT_EQ(WriteBentPaperLevels(haId, targetId, 1, 2, 3, 4, 5, 6), 1);
    EXPECT_EQ(Opcodes(), (Bytes{0xE1}));
    // Right sensors 3, 2, 1, then left sensors 3, 2, 1.
    EXPECT_EQ(LastWrite(0xE1, 0x4C), (Bytes{6, 5, 4, 3, 2, 1, 0, 0}));
    uint8_t bent[6] = {};
    ASSERT_EQ(ReadBentPaperLevels(haId, targetId, bent), 1);
    EXPECT_EQ(LastCdb(0xE0, 0x4C), BlockCdb(0x4C, 8));
    EXPECT_EQ(Bytes(bent, bent + 6), (Bytes{1, 2, 3, 4, 5, 6}));

    uint16_t position[3] = {};
    ASSERT_EQ(ReadPaperPositionValues(haId, targetId, position, 1), 1);
    EXPECT_EQ(LastCdb(0xE0, 0xAF), BlockCdb(0xAF, 12));
    EXPECT_EQ(std::vector<uint16_t>(position, position + 3),
              (std::vector<uint16_t>{100, 200, 300}));

    Scanner().ClearJournal();
    uint16_t offset = 0;
    ASSERT_EQ(ReadFrontBackLineOffset(haId, targetId, &offset), 1);
    EXPECT_EQ(Opcodes(), (Bytes{0xE0}));
    EXPECT_EQ(offset, 120);
}

TEST_F(SensorTest, TestPatterns) {
    auto& scanner = Attach(42);
    ASSERT_EQ(WriteLedTestPattern(haId, targetId, 0x21), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(LastWrite(0xE1, 0x34), (Bytes{0x21, 0}));
    scanner.ClearJournal();
    ASSERT_EQ(WriteLcdTestPattern(haId, targetId, 0x07), 1);
    EXPECT_TRUE(WokeFirst());
    EXPECT_EQ(LastWrite(0xE1, 0x4D), (Bytes{0x07, 0}));
    // A refused pattern fails with one box. The wake-up's write comes first.
    for (auto write : {WriteLedTestPattern, WriteLcdTestPattern}) {
        script.boxes.clear();
        scanner.FailOpcode(0xE1, 2, emu::kSenseInvalidField);
        script.answers = {ui::IDOK};
        EXPECT_EQ(write(haId, targetId, 1), 0);
        EXPECT_EQ(script.boxes.size(), 1u);
    }
}

TEST_F(SensorTest, SensorAndReferenceLines) {
    Attach(17);
    std::vector<uint8_t> line(kSensorLineLength, 0xEE);
    ASSERT_EQ(ReadSensorLine(haId, targetId, line.data(), 1), 1);
    EXPECT_EQ(LastCdb(0xE0, 0xA5), BlockCdb(0xA5, 10000));
    EXPECT_EQ(line[5000], 0x70);
    ASSERT_EQ(ReadSensorLineEx(haId, targetId, line.data(), 0), 1);
    EXPECT_EQ(LastCdb(0xE0, 0xA6), (Bytes{0xE0, 0, 0xA6, 0, 0xC0, 0, 0, 0x27, 0x10, 0}));
    // The emulated back line at channel 0xC (the qualifier's upper half).
    EXPECT_EQ(line[5000], 0x78);

    Scanner().ClearJournal();
    std::vector<uint16_t> reference(kSensorLineLength, 0xEEEE);
    ASSERT_EQ(ReadReferenceLine(haId, targetId, reference.data(), 0, 0, 1, 0), 1);
    EXPECT_EQ(Opcodes(), (Bytes{0xE0}));  // no TEST UNIT READY
    EXPECT_EQ(LastCdb(0xE0, 0xA5), (Bytes{0xE0, 0, 0xA5, 0, 0, 0, 0, 0x27, 0x10, 0}));
    EXPECT_EQ(reference[5000], 0x70);  // narrow: each byte widened
    ASSERT_EQ(ReadReferenceLine(haId, targetId, reference.data(), 2, 1, 1, 1), 1);
    EXPECT_EQ(reference[5000], 0x7900 + 24);  // wide: big-endian words; the fourth read's drift
    // A failed read leaves the cleared line.
    Scanner().FailOpcode(0xE0, 1, emu::kSenseInvalidField);
    script.answers = {ui::IDOK};
    EXPECT_EQ(ReadReferenceLine(haId, targetId, reference.data(), 0, 0, 0, 1), 0);
    EXPECT_EQ(reference[5000], 0);
}

TEST_F(SensorTest, MemoryRoundTrip) {
    Attach(41);
    Bytes data(300);
    std::iota(data.begin(), data.end(), uint8_t{1});
    ASSERT_EQ(WriteScannerMemory(haId, targetId, 0x0000FFF0, data.data(), 300, 1), 1);
    const auto writes = Commands(0xE3);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].cdb, (Bytes{0xE3, 1, 0x00, 0x00, 0xFF, 0xF0, 0, 0x01, 0x2C, 0}));
    EXPECT_EQ(writes[0].dataOut, data);
    EXPECT_EQ(Opcodes(), (Bytes{0xE3}));  // no TEST UNIT READY
    Bytes read(300, 0);
    ASSERT_EQ(ReadScannerMemory(haId, targetId, 0x0000FFF0, read.data(), 300, 1), 1);
    EXPECT_EQ(Commands(0xE2)[0].cdb, (Bytes{0xE2, 1, 0x00, 0x00, 0xFF, 0xF0, 0, 0x01, 0x2C, 0}));
    EXPECT_EQ(read, data);
    // The other board's memory is apart.
    ASSERT_EQ(ReadScannerMemory(haId, targetId, 0x0000FFF0, read.data(), 300, 0), 1);
    EXPECT_EQ(read, Bytes(300, 0));
}

TEST_F(SensorTest, TextCommandAndReply) {
    auto& scanner = Attach(40);
    ASSERT_EQ(SendTextCommand(haId, targetId, "linecycle 5\r"), 1);
    EXPECT_EQ(Opcodes(), Bytes{0xE1});  // no TEST UNIT READY first
    EXPECT_EQ(LastCdb(0xE1, 0x80), (Bytes{0xE1, 0, 0x80, 0, 0, 0, 0, 0, 12, 0}));
    const std::string sent = "linecycle 5\r";
    EXPECT_EQ(scanner.Inspect([&](auto& state) { return state.blocks.TextCommands(); }),
              Bytes(sent.begin(), sent.end()));
    uint8_t reply[100] = {};
    uint32_t length = sizeof reply;
    scanner.ClearJournal();
    ASSERT_EQ(ReadTextCommandReply(haId, targetId, reply, &length), 1);
    EXPECT_EQ(Opcodes(), Bytes{0xE0});
    EXPECT_EQ(LastCdb(0xE0, 0x80), BlockCdb(0x80, 100));
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 4), 3), "OK\r");
    // A buffer too small even for the length field fails rather than read past it.
    uint8_t tiny[2] = {};
    length = sizeof tiny;
    EXPECT_EQ(ReadTextCommandReply(haId, targetId, tiny, &length), 0);
    EXPECT_EQ(length, 2u);
}

TEST_F(SensorTest, ImageSizeAndData) {
    Attach(41);
    SendWindow();
    uint32_t pixels = 0, lines = 0;
    ASSERT_EQ(ReadImageSize(haId, targetId, &pixels, &lines, 0), 1);
    EXPECT_EQ(LastCdb(0x28, 0x80), (Bytes{0x28, 0, 0x80, 0, 0, 0, 0, 0, 16, 0}));
    // Pixels per line first, then lines.
    EXPECT_EQ(pixels, 200u);
    EXPECT_EQ(lines, 200u);
    // No back window: the scanner refuses, the outputs read 0.
    script.answers = {ui::IDOK};
    EXPECT_EQ(ReadImageSize(haId, targetId, &pixels, &lines, 0x80), 0);
    EXPECT_EQ(LastCdb(0x28, 0x80)[5], 0x80);
    EXPECT_EQ(pixels, 0u);
    EXPECT_EQ(lines, 0u);
    EXPECT_EQ(script.boxes.size(), 1u);
    script.boxes.clear();

    ASSERT_EQ(StartScanAndWait(haId, targetId), 1);
    Bytes image(200 * 10, 0);
    uint32_t arrived = 0;
    ASSERT_EQ(ReadImageData(haId, targetId, 2000, image.data(), 0, 0, &arrived), 1);
    EXPECT_EQ(LastCdb(0x28, 0x00), (Bytes{0x28, 0, 0, 0, 0, 0, 0, 0x07, 0xD0, 0}));
    EXPECT_EQ(arrived, 2000u);
    EXPECT_EQ(image[0], 18);  // the dark background before the sheet
}

TEST_F(SensorTest, ScanRetriesAfterThePaperPromptOfTheStatusRead) {
    // The status read fails with no paper; OK at the prompt sends SCAN again.
    auto& scanner = Attach(41);
    SendWindow();
    scanner.FailOpcode(0x34, 1, emu::kSenseNoPaper);
    script.answers = {ui::IDOK};
    EXPECT_EQ(StartScanAndWait(haId, targetId), 1);
    EXPECT_EQ(scanner.CountOpcode(0x1B), 2u);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].type, ui::MB_OKCANCEL | ui::MB_ICONQUESTION);
    const Bytes opcodes = Opcodes();
    EXPECT_EQ(Bytes(opcodes.begin(), opcodes.begin() + 3), (Bytes{0x1B, 0x34, 0x1B}));
}

// A dialog that counts the messages that reach it while the scan waits.
class PaintCounter : public ui::Dialog {
public:
    PaintCounter() : ui::Dialog(9900) {
        OnMessage(kRepaint, [this](uintptr_t, intptr_t) {
            ++repaints;
            PostMessage(kRepaint);  // the window keeps asking to be painted
            return 0;
        });
        OnMessage(os::WM_NCRBUTTONDOWN, [this](uintptr_t, intptr_t) {
            ++rightClicks;
            return 0;
        });
    }
    static constexpr unsigned kRepaint = 0x0300;
    int repaints = 0;
    int rightClicks = 0;
};

class PumpingTest : public SensorTest {
protected:
    void SetUp() override {
        SensorTest::SetUp();
        std::string error;
        ASSERT_TRUE(ui::UseScriptForTest(scsitest::ReadFile(OMBRELAY_SCSI_RC) +
                                             "\n9900 DIALOG 0, 0, 100, 40\nCAPTION \"Scan\"\n"
                                             "BEGIN\nEND\n",
                                         error))
            << error;
    }
};

TEST_F(PumpingTest, WindowKeepsPaintingAndRightClicksOnTheFrameAreDropped) {
    auto& scanner = Attach(41);
    SendWindow();
    PaintCounter dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.PostMessage(PaintCounter::kRepaint);
    dlg.PostMessage(os::WM_NCRBUTTONDOWN);
    int retry = 7;
    ASSERT_EQ(StartScanAndWaitPumping(haId, targetId, &retry), 1);
    EXPECT_EQ(retry, 0);
    // The scanner warms up for one status read: a pump before each of the two reads.
    EXPECT_EQ(scanner.CountOpcode(0x34), 2u);
    EXPECT_EQ(dlg.repaints, 2);
    // The right click was taken off the queue, not left for later.
    ui::PumpMessages();
    EXPECT_EQ(dlg.rightClicks, 0);
}

TEST_F(PumpingTest, FailedScanReleasesAndHandsTheChoiceBack) {
    struct Case {
        uint8_t opcode;
        int answer;
    } cases[] = {{0x1B, ui::IDOK}, {0x1B, ui::IDCANCEL}, {0x34, ui::IDOK}};
    auto& scanner = Attach(41);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.opcode} << " " << c.answer);
        SendWindow();
        ASSERT_EQ(AcquireScanner(haId, targetId, 1, 0), 0);
        Scanner().ClearJournal();
        script.boxes.clear();
        script.answers = {c.answer};
        scanner.FailOpcode(c.opcode, 1, emu::kSenseNoPaper);
        int retry = -1;
        EXPECT_EQ(StartScanAndWaitPumping(haId, targetId, &retry), 0);
        EXPECT_EQ(retry, c.answer == ui::IDOK ? 1 : 0);
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_EQ(script.boxes.size(), 1u);
        // The caller decides whether to scan again.
        EXPECT_EQ(scanner.CountOpcode(0x1B), 1u);
    }
}

// A data buffer that stays empty, or a status answered with a CHECK CONDITION that the check
// lets through, ends the wait after a minute on the clock: no box, no SCAN again, the
// scanner not held.
TEST_F(PumpingTest, TheDataWaitEndsOnTheClockWhateverTheStatusReplies) {
    struct Case {
        const char* name;
        bool pumping;
        bool passingCheck;  // else a good reply without data
    } cases[] = {
        {"waiting, no data", false, false},
        {"waiting, an incorrect length", false, true},
        {"pumping, no data", true, false},
        {"pumping, an incorrect length", true, true},
    };
    auto& scanner = Attach(41);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendWindow();
        scanner.ClearFaults();
        scanner.Inspect([&](auto& state) {
            emu::ScanFaults faults;
            faults.noData = !c.passingCheck;
            state.scan.SetFaults(faults);
            return 0;
        });
        if (c.passingCheck) {
            // An incorrect length, for far longer than the minute (a poll every 10 to 20 ms)
            // and then the data, so that a wait blind to the clock ends too.
            scanner.FailOpcode(0x34, 1, emu::Sense{0, 0, 0, true}, 10000);
        }
        Scanner().ClearJournal();
        script.boxes.clear();
        int retry = -1;
        if (c.pumping) {
            ASSERT_EQ(AcquireScanner(haId, targetId, 1, 0), 0);
            ASSERT_EQ(IsScannerHeld(), 1);
        }
        const uint32_t start = os::GetTickCount();
        EXPECT_EQ(c.pumping ? StartScanAndWaitPumping(haId, targetId, &retry)
                            : StartScanAndWait(haId, targetId),
                  0);
        const uint32_t waited = os::GetTickCount() - start;
        EXPECT_GE(waited, 60000u);
        EXPECT_LT(waited, 65000u);
        if (c.pumping) {
            EXPECT_EQ(retry, 0);
        }
        EXPECT_EQ(IsScannerHeld(), 0);
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_EQ(scanner.CountOpcode(0x1B), 1u);
    }
    scanner.ClearFaults();
}

TEST_F(SensorTest, FirmwareBlockDownload) {
    auto& scanner = Attach(41, emu::EmulatedInterface::StiUsb);
    Bytes block(4096);
    std::iota(block.begin(), block.end(), uint8_t{0});
    ASSERT_EQ(DownloadFirmwareBlock(haId, targetId, block.data(), 0x2000, 3, 4096), 1);
    const auto sent = Commands(0x3B);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cdb, (Bytes{0x3B, 5, 3, 0x00, 0x20, 0x00, 0, 0x10, 0x00, 0}));
    const Bytes image = scanner.Inspect([&](auto& state) { return state.firmware->Download(3); });
    ASSERT_EQ(image.size(), 0x2000u + 4096);
    EXPECT_EQ(Bytes(image.begin() + 0x2000, image.end()), block);
    // A refused block is judged.
    scanner.FailOpcode(0x3B, 1, emu::kSenseInvalidField);
    script.answers = {ui::IDOK};
    EXPECT_EQ(DownloadFirmwareBlock(haId, targetId, block.data(), 0, 3, 4096), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].text, ui::LoadString(5051));
}

}  // namespace
