// The CSV writer's gathered rows and the strict table reader's digit loop are fast paths
// whose correctness rests on invariants (the room a row needs, a line end split between two
// reads, a field stored only while rows are expected). Here both are held against a plain
// model of the line format, written for reading rather than speed, over seeded random input.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv_file.h"

namespace {

using Failure = CCsvFile::Failure;
using Columns = std::vector<std::vector<uint16_t>>;

// The writer, one field at a time: a row is its fields, then FlushLine and BeginLine.
class PlainWriter {
public:
    void BeginLine() {
        line_.clear();
        fields_ = 0;
    }
    void AddField(std::string_view text) {
        if (fields_++ != 0) {
            line_ += ',';
        }
        if (text.find(',') == std::string_view::npos && text.find('"') == std::string_view::npos) {
            line_ += text;
            return;
        }
        line_ += '"';
        for (char c : text) {
            line_ += c == '"' ? "\"\"" : std::string(1, c);
        }
        line_ += '"';
    }
    int FlushLine() {
        if (line_.empty()) {
            return 0;
        }
        WriteLine(line_);
        return 1;
    }
    void WriteLine(std::string_view text) {
        bytes += text;
        bytes += "\r\n";
    }
    void WriteRows(const Columns& columns, int n) {
        for (int i = 0; i < n; ++i) {
            for (const auto& column : columns) {
                AddField(std::to_string(column[static_cast<size_t>(i)]));
            }
            FlushLine();
            BeginLine();
        }
    }
    std::string bytes;

private:
    std::string line_;
    int fields_ = 0;
};

struct StrictResult {
    Failure failure = Failure::None;
    int line = 0;
    int column = 0;
    std::vector<uint16_t> values;
    bool operator==(const StrictResult&) const = default;
};

std::string Describe(const StrictResult& r) {
    return "failure " + std::to_string(static_cast<int>(r.failure)) + " at line " +
           std::to_string(r.line) + ", column " + std::to_string(r.column) + ", " +
           std::to_string(r.values.size()) + " values";
}

// For gtest's messages.
void PrintTo(const StrictResult& r, std::ostream* os) {
    *os << Describe(r);
}

StrictResult Fault(Failure failure, int line, int column) {
    return {failure, line, column, {}};
}

// The strict table, line by line: split at CR LF, CR or LF, then every line checked field by
// field, each field character by character, so that the first fault is the one named.
StrictResult PlainStrictRead(std::string_view text, std::span<const uint16_t> limits, int rows) {
    const size_t k = limits.size();
    if (k == 0 || rows <= 0) {
        return Fault(Failure::Malformed, 1, 0);
    }
    // The physical lines; a tail without its line end is a line too.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    StrictResult result;
    int row = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const int line = static_cast<int>(n + 1);
        const std::string_view fields = lines[n];
        // An empty line is no row, wherever it stands; it still counts as a line.
        if (fields.empty()) {
            continue;
        }
        if (row == rows) {
            return Fault(Failure::TooManyData, line, 0);
        }
        size_t column = 0;
        uint32_t value = 0;
        int digits = 0;
        for (char ch : fields) {
            if (ch >= '0' && ch <= '9') {
                value = value * 10 + static_cast<uint32_t>(ch - '0');
                ++digits;
                if (value > limits[column]) {
                    return Fault(Failure::OutOfRange, line, static_cast<int>(column + 1));
                }
                continue;
            }
            if (ch != ',' || digits == 0) {
                return Fault(Failure::Malformed, line, static_cast<int>(column + 1));
            }
            result.values.push_back(static_cast<uint16_t>(value));
            value = 0;
            digits = 0;
            if (++column == k) {
                return Fault(Failure::Malformed, line, static_cast<int>(k + 1));
            }
        }
        if (digits == 0) {
            return Fault(Failure::Malformed, line, static_cast<int>(column + 1));
        }
        result.values.push_back(static_cast<uint16_t>(value));
        if (column + 1 < k) {
            return Fault(Failure::TooFewData, line, static_cast<int>(column + 2));
        }
        ++row;
    }
    if (row < rows) {
        return Fault(Failure::TooFewData, static_cast<int>(lines.size() + 1), 0);
    }
    return result;
}

StrictResult ProjectStrictRead(std::string_view text, std::span<const uint16_t> limits, int rows) {
    os::MemoryFile file(text);
    CCsvFile csv;
    StrictResult result;
    const std::vector<uint16_t> untouched = {7, 7};
    result.values = untouched;
    const int ok = csv.ReadStrictTable(file, limits, rows, result.values);
    EXPECT_EQ(ok, csv.GetFailure() == Failure::None);
    result.failure = csv.GetFailure();
    result.line = csv.GetFailureLine();
    result.column = csv.GetFailureColumn();
    if (!ok) {
        EXPECT_EQ(result.values, untouched) << "a failed read changed the table";
        result.values.clear();
    }
    return result;
}

void ExpectSameStrictRead(std::string_view text, std::span<const uint16_t> limits, int rows) {
    const StrictResult plain = PlainStrictRead(text, limits, rows);
    const StrictResult project = ProjectStrictRead(text, limits, rows);
    EXPECT_EQ(project, plain);
}

uint16_t RandomValue(std::mt19937& random, uint16_t limit) {
    return static_cast<uint16_t>(std::uniform_int_distribution<int>(0, limit)(random));
}

// Short text built of the bytes the format treats specially, and plain ones.
std::string RandomText(std::mt19937& random) {
    static constexpr std::string_view kAlphabet = "a,\" 07x";
    std::string text(std::uniform_int_distribution<size_t>(0, 6)(random), ' ');
    for (char& c : text) {
        c = kAlphabet[std::uniform_int_distribution<size_t>(0, kAlphabet.size() - 1)(random)];
    }
    return text;
}

// Random columns of random width; now and then enough rows to fill the line buffer several
// times over.
Columns RandomColumns(std::mt19937& random, int k, int n, uint16_t limit) {
    Columns columns(static_cast<size_t>(k), std::vector<uint16_t>(static_cast<size_t>(n)));
    for (auto& column : columns) {
        for (uint16_t& value : column) {
            value = RandomValue(random, limit);
        }
    }
    return columns;
}

int WriteColumns(CCsvFile& csv, const Columns& columns, int n, bool bytes) {
    const int k = static_cast<int>(columns.size());
    if (bytes) {
        std::vector<std::vector<uint8_t>> narrow;
        std::vector<const uint8_t*> arrays;
        for (const auto& column : columns) {
            narrow.emplace_back(column.begin(), column.end());
        }
        for (const auto& column : narrow) {
            arrays.push_back(column.data());
        }
        switch (k) {
            case 1:
                return csv.WriteByteColumn(arrays[0], n);
            case 3:
                return csv.WriteByteColumns3(arrays[0], arrays[1], arrays[2], n);
            case 4:
                return csv.WriteByteColumns4(arrays[0], arrays[1], arrays[2], arrays[3], n);
            default:
                return csv.WriteByteColumns(arrays.data(), k, n);
        }
    }
    std::vector<const uint16_t*> arrays;
    for (const auto& column : columns) {
        arrays.push_back(column.data());
    }
    switch (k) {
        case 1:
            return csv.WriteShortColumn(arrays[0], n);
        case 3:
            return csv.WriteShortColumns3(arrays[0], arrays[1], arrays[2], n);
        default:
            return csv.WriteShortColumns(arrays.data(), k, n);
    }
}

// Where two texts of megabytes part, from `from` on, with a few bytes of each around it;
// empty when they are the same.
std::string FirstDifference(std::string_view got, std::string_view expected, size_t from) {
    if (got.substr(std::min(from, got.size())) ==
        expected.substr(std::min(from, expected.size()))) {
        return "";
    }
    const size_t end = std::min(got.size(), expected.size());
    size_t at = from;
    while (at < end && got[at] == expected[at]) {
        ++at;
    }
    const size_t start = at < 20 ? 0 : at - 20;
    return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (" +
           std::to_string(expected.size()) + " expected): \"" + std::string(got.substr(start, 40)) +
           "\" where \"" + std::string(expected.substr(start, 40)) + "\" was expected";
}

// Random runs of the writer's operations give the model's bytes, call by call.
TEST(CsvModelTest, TheWriterWritesWhatThePlainWriterWrites) {
    size_t largestBlock = 0;  // the most bytes one column write gave
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        os::MemoryFile file;
        CCsvFile csv;
        PlainWriter plain;
        ASSERT_EQ(csv.BeginLine(file), 1);
        plain.BeginLine();
        size_t checked = 0;
        for (int step = 0; step < 40; ++step) {
            // Now and then a block of rows that fills the line buffer several times over.
            const bool large = seed % 16 == 0 && step == 20;
            switch (large ? 5 : std::uniform_int_distribution<int>(0, 5)(random)) {
                case 0: {
                    const std::string text = RandomText(random);
                    ASSERT_EQ(csv.AddFieldText(text), 1);
                    plain.AddField(text);
                    break;
                }
                case 1:
                    ASSERT_EQ(csv.FlushLine(file), plain.FlushLine());
                    break;
                case 2:
                    ASSERT_EQ(csv.BeginLine(file), 1);
                    plain.BeginLine();
                    break;
                case 3: {
                    // A line of the caller's own between column blocks.
                    const std::string text = RandomText(random);
                    ASSERT_EQ(csv.WriteLine(file, text), 1);
                    plain.WriteLine(text);
                    break;
                }
                default: {
                    const bool bytes = !large && std::uniform_int_distribution<int>(0, 1)(random);
                    const int k = large ? 4 : std::uniform_int_distribution<int>(0, 4)(random);
                    const int n = large ? std::uniform_int_distribution<int>(100000, 150000)(random)
                                        : std::uniform_int_distribution<int>(-1, 40)(random);
                    const Columns columns =
                        RandomColumns(random, k, n > 0 ? n : 0, bytes ? 255 : 65535);
                    const size_t before = plain.bytes.size();
                    ASSERT_EQ(WriteColumns(csv, columns, n, bytes), 1);
                    plain.WriteRows(columns, n);
                    largestBlock = std::max(largestBlock, plain.bytes.size() - before);
                    break;
                }
            }
            // The bytes this step wrote: the earlier ones were compared already.
            ASSERT_EQ(FirstDifference(file.Bytes(), plain.bytes, checked), "")
                << "after step " << step;
            checked = plain.bytes.size();
        }
        ASSERT_EQ(csv.FlushLine(file), plain.FlushLine());
        EXPECT_EQ(FirstDifference(file.Bytes(), plain.bytes, checked), "");
    }
    EXPECT_GT(largestBlock, 2 * CCsvFile::kGrowStep) << "no write filled the line buffer twice";
}

// Rows of the widest values, after a line in hand that nearly fills the line buffer, reach
// its end at every offset: each row is whole, and none is written past the buffer.
TEST(CsvModelTest, WidestRowsAtEveryOffsetOfTheBufferEnd) {
    constexpr int kRows = 24;
    for (int k = 1; k <= 4; ++k) {
        const Columns columns(static_cast<size_t>(k), std::vector<uint16_t>(kRows, 65535));
        // A row of k widest values is 6k + 1 bytes: these shifts put its start at every
        // offset before the buffer's end.
        for (size_t shift = 0; shift <= static_cast<size_t>(6 * k + 1); ++shift) {
            SCOPED_TRACE(std::to_string(k) + " columns, shift " + std::to_string(shift));
            const std::string head(CCsvFile::kGrowStep - 60 - shift, 'x');
            os::MemoryFile file;
            CCsvFile csv;
            PlainWriter plain;
            ASSERT_EQ(csv.BeginLine(file), 1);
            plain.BeginLine();
            ASSERT_EQ(csv.AddFieldText(head), 1);
            plain.AddField(head);
            ASSERT_EQ(csv.GetLineCapacity(), CCsvFile::kGrowStep);
            ASSERT_EQ(WriteColumns(csv, columns, kRows, false), 1);
            plain.WriteRows(columns, kRows);
            ASSERT_GT(plain.bytes.size(), CCsvFile::kGrowStep);
            ASSERT_EQ(FirstDifference(file.Bytes(), plain.bytes, 0), "");
        }
    }
}

// A table as a file: random line ends, now and then leading zeros, and a random change that
// makes it wrong in one of the ways files go wrong.
std::string RandomTableText(std::mt19937& random, std::span<const uint16_t> limits, int rows) {
    static constexpr std::string_view kEnds[] = {"\r\n", "\r\n", "\r", "\n"};
    std::string text;
    for (int i = 0; i < rows; ++i) {
        for (size_t j = 0; j < limits.size(); ++j) {
            if (j != 0) {
                text += ',';
            }
            if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
                text += std::string(std::uniform_int_distribution<size_t>(1, 3)(random), '0');
            }
            // Now and then a value just above the column's limit.
            const uint32_t value = std::uniform_int_distribution<int>(0, 199)(random) == 0
                                       ? limits[j] + 1u
                                       : RandomValue(random, limits[j]);
            text += std::to_string(value);
        }
        text += kEnds[std::uniform_int_distribution<size_t>(0, 3)(random)];
    }
    if (text.empty()) {
        return text;
    }
    auto at = [&]() { return std::uniform_int_distribution<size_t>(0, text.size() - 1)(random); };
    static constexpr std::string_view kBytes = "x \"-,\r\n09";
    const char byte = kBytes[std::uniform_int_distribution<size_t>(0, kBytes.size() - 1)(random)];
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0:
            text[at()] = byte;
            break;
        case 1:
            text.insert(at(), 1, byte);
            break;
        case 2:
            text.erase(at(), 1);
            break;
        case 3:
            text.resize(at());
            break;  // cut anywhere
        case 4:
            text.insert(at(), "\r\n");
            break;  // a line end, maybe an empty line
        case 5:
            text += "1\r\n";
            break;  // a line too many
        default:
            break;  // whole
    }
    return text;
}

TEST(CsvModelTest, TheStrictReaderReadsWhatThePlainReaderReads) {
    static constexpr uint16_t kLimits[] = {255, 1023, 4095, 65535};
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<uint16_t> limits(std::uniform_int_distribution<size_t>(0, 4)(random));
        for (uint16_t& limit : limits) {
            limit = kLimits[std::uniform_int_distribution<size_t>(0, 3)(random)];
        }
        const bool large = seed % 50 == 0;  // a table over many chunks
        const int rows = std::uniform_int_distribution<int>(0, large ? 6000 : 12)(random);
        const std::string text = RandomTableText(random, limits, rows);
        // The table, and the same text read as one row more or less than it holds.
        for (int expected : {rows, rows + 1, rows - 1}) {
            ExpectSameStrictRead(text, limits, expected);
        }
    }
}

// Rows of one chunk's length, shifted so that every line end of the file falls on a chunk's
// edge in the same way: the CR as a chunk's last byte and the LF as the next one's first, and
// the bytes around it.
TEST(CsvModelTest, LineEndsAtEveryChunkEdge) {
    static constexpr uint16_t kLimits[] = {65535, 255};
    constexpr size_t kChunk = CCsvFile::kChunkSize;
    constexpr int kRows = 6;
    for (std::string_view end : {"\r\n", "\r", "\n"}) {
        for (int shift = -2; shift <= 2; ++shift) {
            SCOPED_TRACE("line end of " + std::to_string(end.size()) + " bytes, shift " +
                         std::to_string(shift));
            std::string text;
            for (int i = 0; i < kRows; ++i) {
                const std::string value = std::to_string(i * 1000) + "," + std::to_string(i);
                const size_t length = kChunk + (i == 0 ? shift : 0);
                text += std::string(length - value.size() - end.size(), '0') + value;
                text += end;
            }
            ASSERT_EQ(text.size(), kRows * kChunk + shift);
            const StrictResult read = ProjectStrictRead(text, kLimits, kRows);
            ASSERT_EQ(read.failure, Failure::None) << Describe(read);
            EXPECT_EQ(read.values[2], 1000);
            EXPECT_EQ(read.values[11], 5);
            ExpectSameStrictRead(text, kLimits, kRows);
            ExpectSameStrictRead(text, kLimits, kRows - 1);
        }
    }
}

// What the writer writes, the strict reader takes back whole.
TEST(CsvModelTest, WrittenTablesReadBackThroughTheStrictReader) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const int k = std::uniform_int_distribution<int>(1, 4)(random);
        const int n = std::uniform_int_distribution<int>(1, seed % 5 == 0 ? 60000 : 300)(random);
        const Columns columns = RandomColumns(random, k, n, 65535);
        os::MemoryFile file;
        CCsvFile csv;
        ASSERT_EQ(csv.BeginLine(file), 1);
        ASSERT_EQ(WriteColumns(csv, columns, n, false), 1);
        const std::vector<uint16_t> limits(static_cast<size_t>(k), 65535);
        const StrictResult read = ProjectStrictRead(file.Bytes(), limits, n);
        ASSERT_EQ(read.failure, Failure::None) << Describe(read);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < k; ++j) {
                ASSERT_EQ(read.values[static_cast<size_t>(i * k + j)],
                          columns[static_cast<size_t>(j)][static_cast<size_t>(i)]);
            }
        }
    }
}

}  // namespace
