// Command results, sense summary and the boxes the result check shows.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scsi/scsi_request.h"
#include "unittests/scsi/scsi_fixture.h"

namespace {

class ResultTest : public scsitest::ScsiTest {};

TEST_F(ResultTest, NoSenseWithIncorrectLengthPassesAndKeepsTheResidue) {
    // Model 41. The first command after attach ends in CHECK CONDITION with sense key 0, the
    // incorrect-length flag set and information 0x1234.
    auto& scanner = Attach(41);
    emu::Sense shortRead{};
    shortRead.ili = true;
    shortRead.information = 0x1234;
    scanner.FailNthCommand(1, shortRead);
    uint8_t buffer[64];
    const ScsiStatus result = ScsiReadImageData(haId, targetId, sizeof buffer, buffer, 0, 0);
    EXPECT_EQ(result & kScsiResultKindMask, kScsiResultCheckCondition);
    // A sense key of 0 with only the incorrect-length flag counts as passing, and no box is shown.
    EXPECT_EQ(CheckScsiResult(result), 1);
    SenseInfo sense;
    GetLastSenseInfo(&sense);
    // The flag is reported as 0x20, the ILI bit's mask in fixed-format sense byte 2, not as a
    // boolean.
    EXPECT_EQ(sense.incorrectLength, 0x20);
    EXPECT_EQ(sense.senseKey, 0);
    EXPECT_EQ(sense.information, 0x1234u);
    EXPECT_TRUE(script.boxes.empty());
    // The next request clears the codes but keeps the information field.
    EXPECT_EQ(ScsiTestUnitReady(haId, targetId), 0);
    GetLastSenseInfo(&sense);
    EXPECT_EQ(sense.incorrectLength, 0);
    EXPECT_EQ(sense.information, 0x1234u);
}

// A CHECK CONDITION whose sense never arrived reads as sense key 0; it must not pass as a
// short read.
TEST_F(ResultTest, CheckConditionWithoutSenseBytesFails) {
    auto& scanner = Attach(41);
    emu::Sense lost{};
    lost.withheld = true;
    scanner.FailNthCommand(1, lost);
    // One IDOK is queued for the single failure box this test expects.
    script.answers = {ui::IDOK};
    uint8_t buffer[64];
    const ScsiStatus result = ScsiReadImageData(haId, targetId, sizeof buffer, buffer, 0, 0);
    EXPECT_EQ(result & kScsiResultKindMask, kScsiResultCheckCondition);
    EXPECT_EQ(CheckScsiResult(result), 0);
    SenseInfo sense;
    GetLastSenseInfo(&sense);
    // readable 0 marks the sense bytes as absent, so the zero sense key is not taken for a short
    // read.
    EXPECT_EQ(sense.readable, 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    // rfind with position 0 returns 0 only when the text begins with that prefix.
    EXPECT_EQ(script.boxes[0].text.rfind("Scanner request failed!", 0), 0u) << script.boxes[0].text;
}

TEST_F(ResultTest, ChecksConditionWithSenseShowsItsText) {
    auto& scanner = Attach(40);
    scanner.FailNthCommand(1, emu::kSenseInvalidField);
    script.answers = {ui::IDOK};
    const ScsiStatus result = ScsiTestUnitReady(haId, targetId);
    EXPECT_EQ(result & kScsiResultKindMask, kScsiResultCheckCondition);
    EXPECT_EQ(CheckScsiResult(result), 0);
    ASSERT_EQ(script.boxes.size(), 1u);
    // The invalid-field sense maps to string 5051, shown with an OK button only.
    EXPECT_EQ(script.boxes[0].text, ui::LoadString(5051));
    EXPECT_EQ(script.boxes[0].type, ui::MB_OK);
}

// The fixture answers only the boxes a test queued answers for; any other fails the test.
TEST_F(ResultTest, AnUnexpectedBoxFailsTheTest) {
    // No answer is queued, so the fixture reports a non-fatal failure for the box.
    // EXPECT_NONFATAL_FAILURE catches it, and the box is still recorded.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(CheckScsiResult(0x182), 0),
                            "unexpected box: Scanner request failed!");
    ASSERT_EQ(script.boxes.size(), 1u);
    script.answers = {ui::IDOK, ui::IDOK};
    EXPECT_EQ(CheckScsiResult(0x182), 0);
    // Two answers were queued and one box took one.
    EXPECT_EQ(script.answers.size(), 1u);
    script.answers.clear();  // an answer left over would fail the test when the script goes
}

TEST_F(ResultTest, SenseMessages) {
    struct Case {
        uint32_t key;
        std::string text;
    } cases[] = {
        {0x02F007, ui::LoadString(5147) + "\r\n(007)"},
        {0x052400, "Scanner detected invalid field in command descriptor block."},
        {0x070000, "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(7,00)"},
        {0x0B810C, ui::LoadString(5076)},
        {0xFF0202, "It is not possible to download the program in a compatible mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetSenseMessage(c.key), c.text);
    }
    EXPECT_NE(ui::LoadString(5147).find("andpower"), std::string::npos);
}

TEST_F(ResultTest, EveryTableKeyHasItsText) {
    std::set<uint32_t> keys;
    // The table ends at the row whose stringId is 0.
    for (const SenseMessageRow* row = SenseMessageTable; row->stringId != 0; ++row) {
        // A row's key carries its first ASCQ in the low byte, and lastAscq is the inclusive last
        // one, so it may not be smaller.
        ASSERT_GE(row->lastAscq, row->key & 0xFF) << std::hex << row->key;
        // The key's low byte is swapped for lastAscq, so a row with key 0x0B8100 and lastAscq 0x0F
        // would cover 16 keys.
        for (uint32_t key = row->key; key <= (row->key & ~0xFFu) + row->lastAscq; ++key) {
            const uint32_t id = SenseRowStringId(*row, key);
            EXPECT_FALSE(ui::LoadString(id).empty()) << id;
            // insert returns false on a repeat, so no two rows may cover the same key.
            EXPECT_TRUE(keys.insert(key).second) << std::hex << key;
        }
    }
    EXPECT_EQ(keys.size(), 100u);
    // A range of qualifiers with a range of strings: the door rows.
    for (uint32_t ascq = 0x80; ascq <= 0x84; ++ascq) {
        EXPECT_EQ(GetSenseMessage(0x020400 | ascq), "Scanner Door is open! Please close the door.");
    }
    // Just past a range the table has no row.
    EXPECT_EQ(GetSenseMessage(0x0B8110),
              "Scanner Error occurred! \r\nError Code(SenseKey,ASC,ASCQ) =(b,8110)");
}

TEST_F(ResultTest, RequestFailureBoxes) {
    struct Case {
        uint32_t code;
        std::string text;
    } cases[] = {
        {0x104, ui::LoadString(5076) + "\n\nScanner request failed! \r\nError code=104"},
        {0x182, "Scanner request failed! \r\nError code=182"},
        {0x10008, "Scanner request failed! \r\nError code=8"},  // only the low 16 bits count
        {0x1E5, ui::LoadString(5117)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        script.boxes.clear();
        script.answers = {ui::IDOK};
        EXPECT_EQ(CheckScsiResult(c.code), 0);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].text, c.text);
    }
    script.boxes.clear();
    // The low 16 bits of 0x10000 are 0, so the code passes with no box.
    EXPECT_EQ(CheckScsiResult(0x10000), 1);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(ResultTest, SuppressedErrorsPassEverythingAndLeaveTheRetryAlone) {
    g_bSuppressScsiErrors = 1;
    int retry = 7;
    // Suppressed errors pass even a failing code and do not touch the retry value.
    EXPECT_EQ(CheckScsiResult(0x182, &retry), 1);
    EXPECT_EQ(retry, 7);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(ResultTest, NoPaperPrompt) {
    auto& scanner = Attach(41);
    struct Case {
        AdjustProgressValues progress;
        bool withRetry;
        int answer;
        std::string text;
        unsigned type;
        int retry;
    } cases[] = {
        {{0, 0, 1, 0}, false, ui::IDOK, "No Paper! Please set the paper.", ui::MB_OK, -1},
        {{0, 0, 1, 0},
         true,
         ui::IDOK,
         "No Paper! Please set the paper.",
         ui::MB_OKCANCEL | ui::MB_ICONQUESTION,
         1},
        {{0, 0, 1, 0},
         true,
         ui::IDCANCEL,
         "No Paper! Please set the paper.",
         ui::MB_OKCANCEL | ui::MB_ICONQUESTION,
         0},
        {{3, 1, 1, 0},
         true,
         ui::IDOK,
         "The front face adjustment. (2 / 3)\r\nPlease set the adjustment paper!",
         ui::MB_OKCANCEL | ui::MB_ICONQUESTION,
         1},
        {{5, 4, 0, 1},
         false,
         ui::IDOK,
         "The both face adjustment. (5 / 5)\r\nPlease set the adjustment paper!",
         ui::MB_OK,
         -1},
        {{2, 0, 0, 0},
         false,
         ui::IDOK,
         "The back face adjustment. (1 / 2)\r\nPlease set the adjustment paper!",
         ui::MB_OK,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AdjustProgress = c.progress;
        script.boxes.clear();
        script.answers = {c.answer};
        scanner.FailNthCommand(1, emu::kSenseNoPaper);
        const ScsiStatus result = ScsiScan(haId, targetId);
        int retry = -1;
        // With a retry pointer the box asks OK/Cancel, and retry is set to 1 for OK or 0 for
        // Cancel. Without one, an OK box appears and retry stays -1.
        EXPECT_EQ(CheckScsiResult(result, c.withRetry ? &retry : nullptr), 0);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].text, c.text);
        EXPECT_EQ(script.boxes[0].type, c.type);
        EXPECT_EQ(retry, c.retry);
    }
}

TEST_F(ResultTest, WaitScannerReadyTriesFourTimes) {
    auto& scanner = Attach(41);
    struct Case {
        bool checkCondition;
        int silent;
        size_t boxes;
    } cases[] = {{true, 0, 1}, {true, 1, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        scanner.ClearJournal();
        scanner.ClearFaults();
        script.boxes.clear();
        if (c.checkCondition) {
            scanner.FailOpcode(0x00, 1, emu::kSenseNotReady, 0);
        } else {
            scanner.SetBusyCommands(4);
        }
        script.answers.assign(c.boxes, ui::IDOK);
        EXPECT_EQ(WaitScannerReady(haId, targetId, c.silent), 0);
        EXPECT_EQ(scanner.CountOpcode(0x00), 4u);
        ASSERT_EQ(script.boxes.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(script.boxes[0].text, "Not Ready");
        }
    }
    scanner.ClearFaults();
    scanner.ClearJournal();
    scanner.SetBusyCommands(2);
    // After two busy replies the third attempt succeeds, so 3 requests are sent and the result is
    // 1.
    EXPECT_EQ(WaitScannerReady(haId, targetId, 0), 1);
    EXPECT_EQ(scanner.CountOpcode(0x00), 3u);
}

TEST_F(ResultTest, MessageFormatsTakeOnlyNumbers) {
    // A replaced string with other conversions cannot make the formatter read past its values.
    EXPECT_EQ(FormatMessageText("%s code=%x %d %n", {0x1E5}), "%s code=1e5 %d %n");
    // %03d pads 7 to "007", and %% becomes one "%".
    EXPECT_EQ(FormatMessageText("(%03d) %%", {7}), "(007) %");
}

TEST_F(ResultTest, SimulationNeedsNoDevice) {
    // With the dummy device set, requests to ids 0,0 succeed with no scanner attached.
    g_bDummyDevice = 1;
    EXPECT_EQ(ScsiTestUnitReady(0, 0), 0);
    EXPECT_EQ(WaitScannerReady(0, 0, 0), 1);
}

}  // namespace
