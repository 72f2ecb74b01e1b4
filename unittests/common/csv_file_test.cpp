/*
 * Tests CCsvFile, which reads lines from a file in chunks, splits them into fields, fills uint8_t
 * and uint16_t column arrays from rows, builds lines in a growing buffer and writes them out, and
 * checks whole tables strictly. Reading starts with ReadLine; fields or columns are then taken
 * from that line, and ClearLine drops it before the next ReadLine. Writing starts with BeginLine;
 * fields are added, and FlushLine writes the line with CRLF, while the column writers send their
 * rows to the file themselves. Failures are kept as a Failure kind, an error text and, for the
 * strict reader, a line and column. In-memory, disk, counting and failing files drive the tests.
 */
#include "common/csv_file.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/os/format.h"
#include "unittests/os/temp_folder.h"

namespace {

// The error text expected from GetErrorText after a TooFewData failure.
constexpr char kTooFewData[] = "読み込む設定ファイル内のデータ数が不足しています";

// Takes every remaining field of the line in hand; GetNextField returns false once they are used
// up.
std::vector<std::string> Fields(CCsvFile& csv) {
    std::vector<std::string> fields;
    std::string field;
    while (csv.GetNextField(field)) {
        fields.push_back(field);
    }
    return fields;
}

TEST(CsvFileTest, FieldsOfOneLine) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"1,2,3", {"1", "2", "3"}},
        {"1,2,3,", {"1", "2", "3", ""}},
        {",,", {"", "", ""}},
        {" a b , c", {" a b ", " c"}},  // no trimming
        {"\"a,\"\"b\"\"\",x", {"a,\"b\"", "x"}},
        {"\"\"", {""}},
        {"\"", {""}},                   // a lone quote reads nothing beyond the line
        {"\"abc,def", {"abc,def"}},     // unclosed: runs to the end of the line
        {"\"ab\"cd,x", {"abcd", "x"}},  // text after the closing quote is kept
        {"x,\"y\"", {"x", "y"}},
    };
    for (const Case& c : cases) {
        os::MemoryFile file(c.line + "\r\n");
        CCsvFile csv;
        // ReadLine returns the length of the line without its line end.
        ASSERT_EQ(csv.ReadLine(file), static_cast<int>(c.line.size())) << c.line;
        EXPECT_EQ(Fields(csv), c.fields) << c.line;
        std::string text = "old";
        // Once all fields are taken, GetFieldIfAny sets the text to empty.
        csv.GetFieldIfAny(text);
        EXPECT_EQ(text, "");
    }
}

// A line holds a number when one of its fields, taken as the field reader takes it, reads
// as one; the fields the readers took before do not change that.
TEST(CsvFileTest, LinesThatHoldANumber) {
    // Leading digits are enough ("12abc"), and a leading space or minus sign is allowed (" -7"). A
    // lone "-" is not a number. "\"a,5\"" is one quoted field, "a,5", so its 5 does not count. In
    // "x,5" the second field counts.
    struct Case {
        std::string line;
        bool number;
    } cases[] = {
        {"BACK_DATA", false}, {"back_data ", false}, {"BACK_DATA\t", false}, {",,", false},
        {"-", false},         {"\"a,5\"", false},    {"x7", false},          {"7", true},
        {" -7", true},        {"12abc", true},       {"x,5", true},          {"\"8\",x", true},
    };
    for (const Case& c : cases) {
        os::MemoryFile file(c.line + "\r\n");
        CCsvFile csv;
        ASSERT_GT(csv.ReadLine(file), 0) << c.line;
        EXPECT_EQ(csv.LineHoldsNumber(), c.number) << c.line;
        Fields(csv);
        EXPECT_EQ(csv.LineHoldsNumber(), c.number) << c.line << ", all fields taken";
        // Once ClearLine has dropped the line, there is no line in hand and so no number.
        csv.ClearLine(file);
        EXPECT_FALSE(csv.LineHoldsNumber()) << c.line << ", no line in hand";
    }
}

TEST(CsvFileTest, LineEndsAndBlankLines) {
    // CRLF, CR alone and LF alone each end a line; empty lines are skipped, and "4" has no line
    // end at all.
    os::MemoryFile file("1\r\n2\r3\n\n\r\n\r4");
    CCsvFile csv;
    for (const char* expected : {"1", "2", "3", "4"}) {
        ASSERT_GT(csv.ReadLine(file), 0);
        EXPECT_EQ(Fields(csv), std::vector<std::string>{expected});
        csv.ClearLine(file);
    }
    // Past the last line, ReadLine returns 0 and records TooFewData; GetNextField then finds
    // nothing.
    EXPECT_EQ(csv.ReadLine(file), 0);
    EXPECT_EQ(csv.GetFailure(), CCsvFile::Failure::TooFewData);
    EXPECT_EQ(csv.GetErrorText(), kTooFewData);
    std::string field;
    EXPECT_EQ(csv.GetNextField(field), 0);

    // A file of nothing but line ends holds no line.
    os::MemoryFile blanks("\r\n\n\r");
    EXPECT_EQ(csv.ReadLine(blanks), 0);
    EXPECT_EQ(csv.GetFailure(), CCsvFile::Failure::TooFewData);
}

// Editors often save without a final line end: the last line is read whole all the same,
// as the only line of a file, after others, and when it is longer than a chunk.
TEST(CsvFileTest, ALastLineWithoutItsEndIsALine) {
    // 30000 bytes is longer than one read chunk.
    const std::string wide(30000, '7');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"252,25", {"252,25"}},
        {"1,2\r\n3,4\n\r\n252,25", {"1,2", "3,4", "252,25"}},
        {"1,2\r" + wide, {"1,2", wide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        os::MemoryFile file(c.text);
        CCsvFile csv;
        for (const std::string& expected : c.lines) {
            ASSERT_EQ(csv.ReadLine(file), static_cast<int>(expected.size()));
            EXPECT_EQ(csv.GetLineText(), expected);
            csv.ClearLine(file);
        }
        EXPECT_EQ(csv.ReadLine(file), 0);
        EXPECT_EQ(csv.GetFailure(), CCsvFile::Failure::TooFewData);
    }
    // The column readers take the last row as any other.
    os::MemoryFile file("1,2\r\n252,25");
    CCsvFile csv;
    ASSERT_GT(csv.ReadLine(file), 0);
    uint8_t a[2] = {}, b[2] = {};
    // Each array is one column: a receives the first field of each row and b the second.
    uint8_t* columns[] = {a, b};
    // Both rows are filled, and the attempt to read a third row returns 0 with TooFewData.
    EXPECT_EQ(csv.ReadByteColumns(columns, 2, 2), 0);  // the step past the last row
    EXPECT_EQ(csv.GetFailure(), CCsvFile::Failure::TooFewData);
    EXPECT_EQ(std::vector<int>({a[0], b[0], a[1], b[1]}), (std::vector<int>{1, 2, 252, 25}));
}

TEST(CsvFileTest, LinesAcrossChunkBoundaries) {
    // Lengths either side of 10240 probe the chunk edge. For the wide cases the last three bytes
    // become this character, so a multibyte character lies near the edge and must not be split.
    const std::string wide = "表";  // three bytes in UTF-8
    struct Case {
        size_t length;
        bool endsInWideCharacter;  // the last character straddles the chunk's end
    } cases[] = {{10239, false}, {10240, false}, {10241, false},
                 {10238, true},  {10239, true},  {30000, false}};
    for (const char* end : {"\r\n", "\r", "\n"}) {
        for (const Case& c : cases) {
            std::string first(c.length, 'a');
            if (c.endsInWideCharacter) {
                first.replace(first.size() - 3, 3, wide);
            }
            os::MemoryFile file(first + end + "b,c" + end);
            CCsvFile csv;
            ASSERT_EQ(csv.ReadLine(file), static_cast<int>(first.size()));
            EXPECT_EQ(Fields(csv), std::vector<std::string>{first});
            csv.ClearLine(file);
            // The second line must start right after the line end, whichever kind was used and
            // wherever the chunk ended.
            ASSERT_EQ(csv.ReadLine(file), 3) << c.length << " " << (end[1] ? "CRLF" : end);
            EXPECT_EQ(Fields(csv), (std::vector<std::string>{"b", "c"}));
            EXPECT_EQ(csv.ReadLine(file), 0);
        }
    }
}

TEST(CsvFileTest, NumbersAreTruncatedToTheTargetWidth) {
    // Values wrap to the target width: 300 - 256 = 44, and -1 becomes 255. "abc" reads as 0 and "
    // 7x" as 7. For shorts, 70000 - 65536 = 4464.
    os::MemoryFile file("300,-1,abc, 7x\r\n65535,70000,-1\r\n");
    CCsvFile csv;
    ASSERT_GT(csv.ReadLine(file), 0);
    uint8_t bytes[4] = {};
    ASSERT_EQ(csv.ReadByteColumn(bytes, 4), 1);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{44, 255, 0, 7}));
    uint16_t shorts[3] = {};
    ASSERT_EQ(csv.ReadShortColumn(shorts, 3), 1);  // steps to the next line by itself
    EXPECT_EQ(std::vector<int>(shorts, shorts + 3), (std::vector<int>{65535, 4464, 65535}));
}

TEST(CsvFileTest, RangeCheckedReadsStopAtAValueThatDoesNotFit) {
    struct Case {
        const char* text;
        bool bytes;
        int line;
    };
    const Case cases[] = {{"1\r\n256\r\n", true, 2},
                          {"1,2,3\r\n-1,0,0\r\n", true, 2},
                          {"65535\r\n65536\r\n", false, 2}};
    for (const Case& c : cases) {
        os::MemoryFile file(c.text);
        CCsvFile csv;
        csv.SetRangeChecked(true);
        ASSERT_GT(csv.ReadLine(file), 0);
        uint8_t b[3][2] = {};
        uint16_t w[2] = {};
        // The row-style reader is used for texts with commas; the single-column readers are used
        // for the others.
        int ok = std::string(c.text).find(',') != std::string::npos
                     ? csv.ReadByteColumns3(b[0], b[1], b[2], 2)
                     : (c.bytes ? csv.ReadByteColumn(b[0], 2) : csv.ReadShortColumn(w, 2));
        EXPECT_EQ(ok, 0) << c.text;
        EXPECT_EQ(csv.GetFailure(), CCsvFile::Failure::OutOfRange) << c.text;
        EXPECT_EQ(csv.GetLineNumber(), c.line) << c.text;
        // The slot where the read stopped keeps its earlier value of 0.
        EXPECT_EQ(b[0][1], 0) << c.text;
        EXPECT_EQ(w[1], 0) << c.text;
    }
}

TEST(CsvFileTest, QuotedFieldsRoundTrip) {
    os::MemoryFile file;
    CCsvFile csv;
    ASSERT_TRUE(csv.BeginLine(file));
    for (const char* text : {"say \"hi\", ok", "a b", "", "plain"}) {
        ASSERT_TRUE(csv.AddFieldText(text));
    }
    ASSERT_EQ(csv.FlushLine(file), 1);
    // A field holding a quote or a comma is quoted, with inner quotes doubled; a space alone does
    // not force quotes, and an empty field is written as nothing.
    EXPECT_EQ(file.Bytes(), "\"say \"\"hi\"\", ok\",a b,,plain\r\n");
    file.Seek(0, os::File::Origin::Begin);
    ASSERT_GT(csv.ReadLine(file), 0);
    EXPECT_EQ(Fields(csv), (std::vector<std::string>{"say \"hi\", ok", "a b", "", "plain"}));
}

TEST(CsvFileTest, ThreeColumnsWriteExactLinesAndReadBackToTheEnd) {
    TempFolder folder;
    const uint8_t a[] = {1, 255}, b[] = {2, 0}, c[] = {3, 128};
    {
        os::DiskFile out;
        ASSERT_TRUE(out.Open(folder.File("SH0000.csv"), os::DiskFile::Mode::CreateWrite));
        CCsvFile csv;
        ASSERT_TRUE(csv.BeginLine(out));
        ASSERT_EQ(csv.WriteByteColumns3(a, b, c, 2), 1);
        // WriteByteColumns3 has already written both rows; the line left in hand is empty, so
        // FlushLine writes nothing and returns 0.
        EXPECT_EQ(csv.FlushLine(out), 0);  // the fresh line after the last row is empty
    }
    EXPECT_EQ(folder.Read("SH0000.csv"), "1,2,3\r\n255,0,128\r\n");

    os::DiskFile in;
    ASSERT_TRUE(in.Open(folder.File("SH0000.csv"), os::DiskFile::Mode::Read));
    CCsvFile csv;
    ASSERT_GT(csv.ReadLine(in), 0);
    uint8_t ra[2] = {}, rb[2] = {}, rc[2] = {};
    // Every row is read back, and only the step past the last row fails, with TooFewData.
    EXPECT_EQ(csv.ReadByteColumns3(ra, rb, rc, 2), 0);
    EXPECT_EQ(csv.GetErrorText(), kTooFewData);
    EXPECT_EQ(std::vector<uint8_t>(ra, ra + 2), std::vector<uint8_t>(a, a + 2));
    EXPECT_EQ(std::vector<uint8_t>(rb, rb + 2), std::vector<uint8_t>(b, b + 2));
    EXPECT_EQ(std::vector<uint8_t>(rc, rc + 2), std::vector<uint8_t>(c, c + 2));
}

// A file that counts the writes it is given.
class CountingFile : public os::MemoryFile {
public:
    // Counts each call before passing it on to MemoryFile, so the test can see how many writes
    // happened.
    bool Write(const void* buffer, unsigned long count) override {
        ++writes;
        return MemoryFile::Write(buffer, count);
    }
    int writes = 0;
};

// Many rows reach the file in a write per full line buffer, in order and whole across the
// buffer's end, and a line of the caller's own follows the last row.
TEST(CsvFileTest, ManyRowsReachTheFileInFewWrites) {
    // 65536 rows make more text than one kGrowStep buffer, so rows must be written as the buffer
    // fills.
    constexpr int kRows = 65536;
    std::vector<uint16_t> a(kRows), b(kRows), c(kRows);
    std::string expected;
    for (int i = 0; i < kRows; ++i) {
        a[i] = static_cast<uint16_t>(i);
        b[i] = static_cast<uint16_t>(65535 - i);
        c[i] = static_cast<uint16_t>(i * 7);
        expected += os::Format("%d,%d,%d\r\n", a[i], b[i], c[i]);
    }
    CountingFile file;
    CCsvFile csv;
    ASSERT_TRUE(csv.BeginLine(file));
    ASSERT_EQ(csv.WriteShortColumns3(a.data(), b.data(), c.data(), kRows), 1);
    EXPECT_EQ(csv.FlushLine(file), 0);
    // The buffer is emptied into the file instead of grown, so its capacity stays at one step.
    EXPECT_EQ(csv.GetLineCapacity(), CCsvFile::kGrowStep);
    ASSERT_GT(expected.size(), CCsvFile::kGrowStep);
    // One write for each full buffer plus one for the rest; lines that cross the buffer's end must
    // still arrive whole and in order.
    EXPECT_EQ(file.writes, static_cast<int>(expected.size() / CCsvFile::kGrowStep) + 1);
    // WriteLine adds a line of the caller's own, with CRLF, after the rows.
    ASSERT_EQ(csv.WriteLine(file, "BACK_DATA"), 1);
    EXPECT_EQ(file.Bytes(), expected + "BACK_DATA\r\n");
}

TEST(CsvFileTest, ShortRowsOfFixedAndVariableWidth) {
    // Fixed width: a missing field ends the whole read where it is.
    os::MemoryFile fixed("1,2\r\n4,5,6\r\n");
    CCsvFile csv;
    ASSERT_GT(csv.ReadLine(fixed), 0);
    uint8_t a[2] = {9, 9}, b[2] = {9, 9}, c[2] = {9, 9}, d[2] = {9, 9};
    // Fixed-width read: row 1 gives a=1 and b=2, but its missing third field stops the read at
    // once, so c[0] and every slot of row 2 keep 9.
    EXPECT_EQ(csv.ReadByteColumns4(a, b, c, d, 2), 0);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(c[0], 9);
    EXPECT_EQ(a[1], 9);

    // k columns: the short row keeps its old value and the read goes on.
    os::MemoryFile variable("1,2,3\r\n4,5\r\n7,8,9\r\n10,11,12\r\n");
    uint16_t x[3] = {99, 99, 99}, y[3] = {99, 99, 99}, z[3] = {99, 99, 99};
    uint16_t* columns[] = {x, y, z};
    ASSERT_GT(csv.ReadLine(variable), 0);
    // Variable-width read: row 2 "4,5" has no third field, so z[1] keeps 99 while rows 1 and 3
    // fill. After three rows the read returns 1, and the fourth line stays in hand.
    EXPECT_EQ(csv.ReadShortColumns(columns, 3, 3), 1);
    EXPECT_EQ(std::vector<int>(z, z + 3), (std::vector<int>{3, 99, 9}));
    EXPECT_EQ(std::vector<int>(x, x + 3), (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(Fields(csv), (std::vector<std::string>{"10", "11", "12"}));
}

TEST(CsvFileTest, WideRowsRoundTrip) {
    // Column j holds j and 65535 - j, so both ends of the uint16_t range make the round trip.
    std::vector<std::vector<uint16_t>> data(28, std::vector<uint16_t>(2));
    std::vector<uint16_t*> columns;
    for (size_t j = 0; j < data.size(); ++j) {
        data[j] = {static_cast<uint16_t>(j), static_cast<uint16_t>(65535 - j)};
        columns.push_back(data[j].data());
    }
    uint16_t** p = columns.data();
    os::MemoryFile file;
    CCsvFile csv;
    ASSERT_TRUE(csv.BeginLine(file));
    ASSERT_EQ(
        csv.WriteShortColumns28(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10],
                                p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19],
                                p[20], p[21], p[22], p[23], p[24], p[25], p[26], p[27], 2),
        1);
    std::vector<std::vector<uint16_t>> back(28, std::vector<uint16_t>(2));
    std::vector<uint16_t*> q;
    for (auto& column : back) {
        q.push_back(column.data());
    }
    file.Seek(0, os::File::Origin::Begin);
    ASSERT_GT(csv.ReadLine(file), 0);
    // As with the other row readers, the step past the last row returns 0 even though every row
    // was read.
    EXPECT_EQ(
        csv.ReadShortColumns28(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10],
                               q[11], q[12], q[13], q[14], q[15], q[16], q[17], q[18], q[19], q[20],
                               q[21], q[22], q[23], q[24], q[25], q[26], q[27], 2),
        0);  // the step past the last row
    EXPECT_EQ(back, data);
}

// Fields added before the rows start the first row's line.
TEST(CsvFileTest, TheFirstRowContinuesTheLineInHand) {
    const uint8_t a[] = {1, 2}, b[] = {30, 40};
    os::MemoryFile file;
    CCsvFile csv;
    ASSERT_TRUE(csv.BeginLine(file));
    ASSERT_EQ(csv.AddField("head"), 1);
    // The field added before the rows is in the same line as row 1: "head,1,30". The rows reach
    // the file without a FlushLine call.
    ASSERT_EQ(csv.WriteByteColumns(std::array<const uint8_t*, 2>{a, b}.data(), 2, 2), 1);
    EXPECT_EQ(file.Bytes(), "head,1,30\r\n2,40\r\n");
}

TEST(CsvFileTest, RowsOfNoColumnsWriteNothingAndSucceed) {
    os::MemoryFile file;
    CCsvFile csv;
    ASSERT_TRUE(csv.BeginLine(file));
    // With zero columns there is nothing to write, so a null column array is accepted and the call
    // succeeds.
    EXPECT_EQ(csv.WriteByteColumns(nullptr, 0, 3), 1);
    EXPECT_EQ(csv.WriteShortColumns(nullptr, 0, 3), 1);
    EXPECT_EQ(file.Bytes(), "");
}

TEST(CsvFileTest, LineBufferGrowsInWholeMebibytes) {
    os::MemoryFile file;
    CCsvFile csv;
    // No buffer exists until a line is begun.
    EXPECT_EQ(csv.GetLineCapacity(), 0u);
    ASSERT_TRUE(csv.BeginLine(file));
    EXPECT_EQ(csv.GetLineCapacity(), CCsvFile::kGrowStep);
    const std::string big(CCsvFile::kGrowStep - 10, 'x');
    ASSERT_TRUE(csv.AddFieldText(big));
    EXPECT_EQ(csv.GetLineCapacity(), CCsvFile::kGrowStep);
    // kGrowStep - 10 bytes, plus a comma, plus 10 more is kGrowStep + 1, which passes one step, so
    // the buffer grows to two steps.
    ASSERT_TRUE(csv.AddFieldText("0123456789"));
    EXPECT_EQ(csv.GetLineCapacity(), 2 * CCsvFile::kGrowStep);
    ASSERT_EQ(csv.FlushLine(file), 1);
    EXPECT_EQ(file.Bytes(), big + ",0123456789\r\n");
    // A new line starts again at one step.
    ASSERT_TRUE(csv.BeginLine(file));
    EXPECT_EQ(csv.GetLineCapacity(), CCsvFile::kGrowStep);

    // After a read the buffer is only the line's size; building on it must grow it.
    os::MemoryFile input("1,2\r\n");
    // After ReadLine the buffer is only as large as the line, so adding 100 bytes must grow it,
    // and it grows to one full step.
    ASSERT_GT(csv.ReadLine(input), 0);
    std::string field;
    csv.GetNextField(field);
    ASSERT_TRUE(csv.AddFieldText(std::string(100, 'y')));
    EXPECT_EQ(csv.GetLineCapacity(), CCsvFile::kGrowStep);
}

class FailingFile : public os::File {
public:
    // Every read fails, every write fails, and the error text is 300 characters long.
    long Read(void*, unsigned long) override { return -1; }
    bool Write(const void*, unsigned long) override { return false; }
    long long Seek(long long, Origin) override { return 0; }
    const std::string& ErrorText() const override { return error_; }
    std::string error_ = std::string(300, 'e');
};

TEST(CsvFileTest, FileErrorsAreReported) {
    FailingFile file;
    CCsvFile csv;
    EXPECT_EQ(csv.ReadLine(file), 0);
    EXPECT_EQ(csv.GetFailure(), CCsvFile::Failure::File);
    // The file's error text is cut to its first 254 characters.
    EXPECT_EQ(csv.GetErrorText(), std::string(254, 'e'));
    // A failed read leaves no line buffer.
    EXPECT_EQ(csv.GetLineCapacity(), 0u);
    ASSERT_TRUE(csv.BeginLine(file));
    ASSERT_TRUE(csv.AddFieldText("1"));
    // Beginning a line and adding a field need no write, so only FlushLine meets the failing file.
    EXPECT_EQ(csv.FlushLine(file), 0);
    EXPECT_EQ(csv.GetFailure(), CCsvFile::Failure::File);
    const uint8_t values[] = {1};
    EXPECT_EQ(csv.WriteByteColumn(values, 1), 0);
}

// The strict table reader takes a table of exactly the form or nothing, and names where
// the first fault is.
TEST(CsvFileTest, StrictTableNamesTheFirstFault) {
    // Column 1 values must be at most 255 and column 2 values at most 1023; exactly three rows are
    // required.
    const uint16_t limits[] = {255, 1023};
    struct Case {
        std::string text;
        CCsvFile::Failure failure;
        // Line and column count from 1, and empty lines count too; column 0 means the fault is the
        // number of rows, not a field.
        int line, column;
    } cases[] = {
        {"1,2\r\n3,4\r\n5,6\r\n", CCsvFile::Failure::None, 0, 0},
        {"1,2\n3,4\r5,1023\r", CCsvFile::Failure::None, 0, 0},    // any line end
        {"1,2\r\n3,4\r\n5,1023", CCsvFile::Failure::None, 0, 0},  // the last one optional
        // Empty lines are no rows, wherever they stand; the lines named count them.
        {"\r\n1,2\r\n\r\n\n3,4\r\r\n5,6\r\n\r\n", CCsvFile::Failure::None, 0, 0},
        {"1,2\r\n3,4\r\n5,6\n\n", CCsvFile::Failure::None, 0, 0},
        {"1,2\r\n\r\n3,x\r\n5,6\r\n", CCsvFile::Failure::Malformed, 3, 2},
        {"1,2\r\n3,4\r\n\r\n", CCsvFile::Failure::TooFewData, 4, 0},
        {"1,2\r\n3,4\r\n5,", CCsvFile::Failure::Malformed, 3, 2},
        {"1,2\r\n3,4\r\n5", CCsvFile::Failure::TooFewData, 3, 2},
        {"1,2\r\n3,4\r\n5,6\r\n\r\n7", CCsvFile::Failure::TooManyData, 5, 0},
        {"1,2\r\n3,4\r\n", CCsvFile::Failure::TooFewData, 3, 0},
        {"1,2\r\n3,4\r\n5,6\r\n7,8\r\n", CCsvFile::Failure::TooManyData, 4, 0},
        {"1,2\r\n3\r\n5,6\r\n", CCsvFile::Failure::TooFewData, 2, 2},
        {"1,2\r\n3,4,9\r\n5,6\r\n", CCsvFile::Failure::Malformed, 2, 3},
        {"1,2\r\n256,4\r\n5,6\r\n", CCsvFile::Failure::OutOfRange, 2, 1},
        {"1,2\r\n3,1024\r\n5,6\r\n", CCsvFile::Failure::OutOfRange, 2, 2},
        {"1,2\r\n3,99999999999\r\n5,6\r\n", CCsvFile::Failure::OutOfRange, 2, 2},
        {"1,2\r\n3,-4\r\n5,6\r\n", CCsvFile::Failure::Malformed, 2, 2},
        {"1,2\r\n3, 4\r\n5,6\r\n", CCsvFile::Failure::Malformed, 2, 2},
        {"1,2\r\n3,x\r\n5,6\r\n", CCsvFile::Failure::Malformed, 2, 2},
        {"1,2\r\n,4\r\n5,6\r\n", CCsvFile::Failure::Malformed, 2, 1},
        {"", CCsvFile::Failure::TooFewData, 1, 0},
    };
    for (const Case& c : cases) {
        os::MemoryFile file(c.text);
        CCsvFile csv;
        // Holds 42 beforehand, so the test can show that a failed read leaves the vector
        // unchanged.
        std::vector<uint16_t> values = {42};
        const int result = csv.ReadStrictTable(file, limits, 3, values);
        // ReadStrictTable returns 1 only for a table with no fault.
        EXPECT_EQ(result, c.failure == CCsvFile::Failure::None) << c.text;
        EXPECT_EQ(csv.GetFailure(), c.failure) << c.text;
        EXPECT_EQ(csv.GetFailureLine(), c.line) << c.text;
        EXPECT_EQ(csv.GetFailureColumn(), c.column) << c.text;
        if (result) {
            // Success gives six values in row order, so values[3] is row 2, column 2: the 4 of
            // "3,4".
            EXPECT_EQ(values.size(), 6u);
            EXPECT_EQ(values[0], 1);
            EXPECT_EQ(values[3], 4);
        } else {
            EXPECT_EQ(values, std::vector<uint16_t>{42}) << c.text;  // untouched
            // The error text names the line of the fault.
            EXPECT_NE(csv.GetErrorText().find(os::Format("line %d", c.line)), std::string::npos)
                << csv.GetErrorText();
        }
    }
}

}  // namespace
