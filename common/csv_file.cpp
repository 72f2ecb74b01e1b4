#include "common/csv_file.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "platform/os/format.h"

namespace {

constexpr char kTooFewData[] = "読み込む設定ファイル内のデータ数が不足しています";
constexpr char kMemoryError[] = "メモリ確保エラー";
constexpr size_t kErrorTextLimit = 254;  // a file error's text is kept in 255 characters
constexpr size_t kFieldLimit = 5;        // the digits of a column value, 65535 at most

// The four decimal digits of every number below 10000, with leading zeros, one entry after
// the other: the column writers take a value's digits from here rather than dividing for
// each digit, which cost more than the file write of the same bytes.
struct DigitGroups {
    char digits[10000 * 4];
};

constexpr DigitGroups MakeDigitGroups() {
    DigitGroups groups{};
    for (int value = 0; value < 10000; ++value) {
        int rest = value;
        for (int place = 3; place >= 0; --place) {
            groups.digits[value * 4 + place] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
    }
    return groups;
}

constexpr DigitGroups kDigitGroups = MakeDigitGroups();

// Writes `value` (0..65535) in decimal at `out` and returns the end of its digits. It always
// stores 4 or 5 bytes: the room of the longest value, which the caller must have.
char* PutColumnValue(char* out, unsigned value) {
    if (value >= 10000) {
        *out++ = static_cast<char>('0' + value / 10000);
        std::memcpy(out, &kDigitGroups.digits[(value % 10000) * 4], 4);
        return out + 4;
    }
    const unsigned length = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
    // The entry's last `length` bytes, then bytes past the value's end, which are not yet
    // part of the line.
    std::memcpy(out, &kDigitGroups.digits[value * 4 + 4 - length], 4);
    return out + length;
}

size_t CapacityFor(size_t length) {
    return (length / CCsvFile::kGrowStep + 1) * CCsvFile::kGrowStep;
}

// "%d" into a 32-bit integer preset to 0: leading blanks, a sign, digits; the rest is
// ignored and a field without digits is 0. `found` tells whether the field held digits.
int ParseNumber(const std::string& text, bool* found = nullptr) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t magnitude = 0;
    const size_t digits = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (found) {
        *found = i != digits;
    }
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

}  // namespace

void CCsvFile::SetErrorText(Failure failure, std::string_view text) {
    m_failure = failure;
    if (failure == Failure::File && text.size() > kErrorTextLimit) {
        size_t cut = kErrorTextLimit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;  // never end inside a UTF-8 character
        }
        text = text.substr(0, cut);
    }
    m_errorText.assign(text);
}

long CCsvFile::ReadRawLine(os::File& file) {
    // Text is UTF-8: no byte of a multi-byte character is CR or LF, so a line end found in
    // the bytes is always a real one and a character cut at a chunk's end is joined again
    // in the accumulated line.
    std::string line;
    char chunk[kChunkSize + 2];
    try {
        for (;;) {
            long got = file.Read(chunk, kChunkSize);
            if (got < 0) {
                SetErrorText(Failure::File, file.ErrorText());
                m_lineBuffer.reset();
                return -1;
            }
            if (got == 0) {
                break;
            }
            size_t size = static_cast<size_t>(got);
            if (size == kChunkSize && (chunk[size - 1] == '\r' || chunk[size - 1] == '\n')) {
                // A CR LF pair across the chunk's end is seen whole.
                long extra = file.Read(chunk + size, 1);
                if (extra < 0) {
                    SetErrorText(Failure::File, file.ErrorText());
                    m_lineBuffer.reset();
                    return -1;
                }
                size += static_cast<size_t>(extra);
            }
            size_t end = 0;
            while (end < size && chunk[end] != '\r' && chunk[end] != '\n') {
                ++end;
            }
            if (end == size) {
                line.append(chunk, size);
                continue;
            }
            line.append(chunk, end);
            size_t consumed = end + 1;
            if (chunk[end] == '\r' && consumed < size && chunk[consumed] == '\n') {
                ++consumed;
            }
            if (consumed < size && file.Seek(-static_cast<long long>(size - consumed),
                                             os::File::Origin::Current) < 0) {
                SetErrorText(Failure::File, file.ErrorText());
                m_lineBuffer.reset();
                return -1;
            }
            if (!line.empty()) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        SetErrorText(Failure::Memory, kMemoryError);
        return -1;
    }
    // At the file's end a line without its line end is still a line: editors save so.
    if (line.empty()) {
        return 0;
    }
    if (line.size() >= static_cast<size_t>(INT32_MAX)) {
        SetErrorText(Failure::Memory, kMemoryError);
        return -1;
    }
    m_lineBuffer.reset(new (std::nothrow) char[line.size() + 1]);
    if (!m_lineBuffer) {
        SetErrorText(Failure::Memory, kMemoryError);
        return -1;
    }
    std::memcpy(m_lineBuffer.get(), line.c_str(), line.size() + 1);
    m_capacity = line.size() + 1;
    return static_cast<long>(line.size());
}

int CCsvFile::ReadLine(os::File& file) {
    m_file = &file;
    m_lineBuffer.reset();
    m_capacity = 0;
    m_position = 0;
    m_fieldCount = 0;
    m_lineLength = 0;
    long length = ReadRawLine(file);
    if (length == 0) {
        SetErrorText(Failure::TooFewData, kTooFewData);
    }
    if (length <= 0) {
        return 0;
    }
    m_lineLength = static_cast<int32_t>(length);
    ++m_lineNumber;
    return m_lineLength;
}

void CCsvFile::ClearLine(os::File& file) {
    file.Seek(0, os::File::Origin::Current);
    if (m_lineBuffer) {
        m_lineBuffer[0] = '\0';
        m_position = 0;
        m_fieldCount = 0;
        m_lineLength = 0;
    }
}

int CCsvFile::GetNextField(std::string& text) {
    text.clear();
    if (!HasFieldLeft()) {
        return 0;
    }
    m_position = TakeField(m_position, text);
    ++m_fieldCount;
    return 1;
}

size_t CCsvFile::TakeField(size_t at, std::string& text) const {
    const size_t length = static_cast<size_t>(m_lineLength);
    const char* line = m_lineBuffer.get();
    size_t i = at;
    text.clear();
    if (i < length && line[i] == '"') {
        // Quoted: a doubled quote is one quote, a single one closes the field. Text after
        // the closing quote is kept up to the comma; an unclosed field runs to the line's end.
        ++i;
        for (; i < length; ++i) {
            if (line[i] != '"') {
                text += line[i];
            } else if (i + 1 < length && line[i + 1] == '"') {
                text += '"';
                ++i;
            } else {
                ++i;
                break;
            }
        }
        while (i < length && line[i] != ',') {
            text += line[i++];
        }
    } else {
        size_t start = i;
        while (i < length && line[i] != ',') {
            ++i;
        }
        text.assign(line + start, i - start);
    }
    return i + 1;
}

bool CCsvFile::LineHoldsNumber() const {
    std::string field;
    for (size_t at = 0; m_lineBuffer && at <= static_cast<size_t>(m_lineLength);) {
        at = TakeField(at, field);
        bool found = false;
        ParseNumber(field, &found);
        if (found) {
            return true;
        }
    }
    return false;
}

void CCsvFile::GetFieldIfAny(std::string& text) {
    text.clear();
    std::string field;
    if (GetNextField(field) && !field.empty()) {
        text = field;
    }
}

bool CCsvFile::NextNumber(int& value) {
    std::string text;
    if (!GetNextField(text)) {
        return false;
    }
    value = ParseNumber(text);
    return true;
}

bool CCsvFile::FitsColumn(int value, bool byteColumn) {
    if (!m_rangeChecked || (value >= 0 && value <= (byteColumn ? 0xFF : 0xFFFF))) {
        return true;
    }
    SetErrorText(Failure::OutOfRange, "value " + std::to_string(value) + " out of range");
    return false;
}

int CCsvFile::StepToNextLine() {
    if (!m_file) {
        SetErrorText(Failure::TooFewData, kTooFewData);
        return 0;
    }
    ClearLine(*m_file);
    return ReadLine(*m_file) > 0 ? 1 : 0;
}

// A stream of values across lines: a line with no field left gives way to the next one,
// and nothing is read past the last value.
int CCsvFile::ReadColumn(uint8_t* bytes, uint16_t* shorts, int n) {
    for (int i = 0; i < n; ++i) {
        int value = 0;
        if (!NextNumber(value)) {
            if (!StepToNextLine() || !NextNumber(value)) {
                return 0;
            }
        }
        if (!FitsColumn(value, bytes != nullptr)) {
            return 0;
        }
        if (bytes) {
            bytes[i] = static_cast<uint8_t>(value);
        } else {
            shorts[i] = static_cast<uint16_t>(value);
        }
    }
    return 1;
}

int CCsvFile::ReadByteColumn(uint8_t* values, int n) {
    return ReadColumn(values, nullptr, n);
}

int CCsvFile::ReadShortColumn(uint16_t* values, int n) {
    return ReadColumn(nullptr, values, n);
}

// Row i, field j to element i of column j. The fixed-width readers end the whole read at
// a missing field; the k-column readers end only the row, and step to the next line.
int CCsvFile::ReadRows(uint8_t* const* bytes, uint16_t* const* shorts, int k, int n,
                       bool fixedWidth) {
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) {
            int value = 0;
            if (!NextNumber(value)) {
                if (fixedWidth) {
                    SetErrorText(Failure::TooFewData, kTooFewData);
                    return 0;
                }
                break;
            }
            if (!FitsColumn(value, bytes != nullptr)) {
                return 0;
            }
            if (bytes) {
                bytes[j][i] = static_cast<uint8_t>(value);
            } else {
                shorts[j][i] = static_cast<uint16_t>(value);
            }
        }
        if (!StepToNextLine()) {
            return 0;
        }
    }
    return 1;
}

int CCsvFile::ReadByteColumns3(uint8_t* a, uint8_t* b, uint8_t* c, int n) {
    uint8_t* const columns[] = {a, b, c};
    return ReadRows(columns, nullptr, 3, n, true);
}

int CCsvFile::ReadShortColumns3(uint16_t* a, uint16_t* b, uint16_t* c, int n) {
    uint16_t* const columns[] = {a, b, c};
    return ReadRows(nullptr, columns, 3, n, true);
}

int CCsvFile::ReadByteColumns4(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, int n) {
    uint8_t* const columns[] = {a, b, c, d};
    return ReadRows(columns, nullptr, 4, n, true);
}

int CCsvFile::ReadShortColumns28(uint16_t* a1, uint16_t* a2, uint16_t* a3, uint16_t* a4,
                                 uint16_t* a5, uint16_t* a6, uint16_t* a7, uint16_t* a8,
                                 uint16_t* a9, uint16_t* a10, uint16_t* a11, uint16_t* a12,
                                 uint16_t* a13, uint16_t* a14, uint16_t* a15, uint16_t* a16,
                                 uint16_t* a17, uint16_t* a18, uint16_t* a19, uint16_t* a20,
                                 uint16_t* a21, uint16_t* a22, uint16_t* a23, uint16_t* a24,
                                 uint16_t* a25, uint16_t* a26, uint16_t* a27, uint16_t* a28,
                                 int n) {
    uint16_t* const columns[] = {a1,  a2,  a3,  a4,  a5,  a6,  a7,  a8,  a9,  a10,
                                 a11, a12, a13, a14, a15, a16, a17, a18, a19, a20,
                                 a21, a22, a23, a24, a25, a26, a27, a28};
    return ReadRows(nullptr, columns, 28, n, true);
}

int CCsvFile::ReadByteColumns(uint8_t* const* arrays, int k, int n) {
    return ReadRows(arrays, nullptr, k, n, false);
}

int CCsvFile::ReadShortColumns(uint16_t* const* arrays, int k, int n) {
    return ReadRows(nullptr, arrays, k, n, false);
}

int CCsvFile::StrictFault(Failure failure, int line, int column, std::string_view what) {
    m_failureLine = line;
    m_failureColumn = column;
    SetErrorText(failure, column > 0 ? os::Format("line %d, column %d: %.*s", line, column,
                                                  static_cast<int>(what.size()), what.data())
                                     : os::Format("line %d: %.*s", line,
                                                  static_cast<int>(what.size()), what.data()));
    return 0;
}

int CCsvFile::ReadStrictTable(os::File& file, std::span<const uint16_t> limits, int rows,
                              std::vector<uint16_t>& values) {
    m_failure = Failure::None;
    m_errorText.clear();
    m_failureLine = m_failureColumn = 0;
    const size_t k = limits.size();
    if (k == 0 || rows <= 0) {
        return StrictFault(Failure::Malformed, 1, 0, "the table has no columns or rows");
    }
    std::vector<uint16_t> table;
    try {
        table.resize(k * static_cast<size_t>(rows));
    } catch (const std::bad_alloc&) {
        SetErrorText(Failure::Memory, kMemoryError);
        return 0;
    }
    // Tables run to hundreds of thousands of fields, read character by character: the loop
    // keeps to locals and plain pointers.
    uint16_t* const stored = table.data();  // row by row, in file order
    const uint16_t* const limit = limits.data();
    size_t count = 0;  // the fields stored; a field is stored only while row < rows
    int line = 1;      // the physical line in hand
    size_t column = 0;
    uint32_t columnLimit = limit[0];
    int row = 0;
    uint32_t value = 0;
    int digits = 0;
    bool afterCr = false;
    // Ends the field in hand; false (fault set) when it is empty.
    auto endField = [&]() {
        if (digits == 0) {
            StrictFault(Failure::Malformed, line, static_cast<int>(column + 1), "empty field");
            return false;
        }
        stored[count++] = static_cast<uint16_t>(value);
        value = 0;
        digits = 0;
        return true;
    };
    auto endLine = [&]() {
        if (column == 0 && digits == 0) {
            ++line;  // an empty line is no row
            return true;
        }
        if (!endField()) {
            return false;
        }
        if (column + 1 < k) {
            return StrictFault(Failure::TooFewData, line, static_cast<int>(column + 2),
                               os::Format("%zu fields, %zu expected", column + 1, k)) != 0;
        }
        ++row;
        ++line;
        column = 0;
        columnLimit = limit[0];
        return true;
    };
    char chunk[kChunkSize];
    for (;;) {
        const long got = file.Read(chunk, sizeof chunk);
        if (got < 0) {
            SetErrorText(Failure::File, file.ErrorText());
            return 0;
        }
        if (got == 0) {
            break;
        }
        const char* const end = chunk + got;
        for (const char* at = chunk; at != end; ++at) {
            const char ch = *at;
            if (ch >= '0' && ch <= '9' && row < rows) {
                afterCr = false;
                value = value * 10 + static_cast<uint32_t>(ch - '0');
                ++digits;
                if (value > columnLimit) {
                    return StrictFault(Failure::OutOfRange, line, static_cast<int>(column + 1),
                                       os::Format("value above %u", columnLimit));
                }
                continue;
            }
            if (afterCr) {
                afterCr = false;
                if (ch == '\n') {
                    continue;
                }
            }
            if (ch == '\r' || ch == '\n') {
                afterCr = ch == '\r';
                if (!endLine()) {
                    return 0;
                }
                continue;
            }
            if (row == rows) {
                return StrictFault(Failure::TooManyData, line, 0,
                                   os::Format("more than the %d lines expected", rows));
            }
            if (ch != ',') {
                return StrictFault(Failure::Malformed, line, static_cast<int>(column + 1),
                                   "not a decimal number");
            }
            if (!endField()) {
                return 0;
            }
            if (++column == k) {
                return StrictFault(Failure::Malformed, line, static_cast<int>(k + 1),
                                   os::Format("more than %zu fields", k));
            }
            columnLimit = limit[column];
        }
    }
    // The last line needs no line end.
    if ((column != 0 || digits != 0) && !endLine()) {
        return 0;
    }
    if (row < rows) {
        return StrictFault(Failure::TooFewData, line, 0,
                           os::Format("the file ends after %d lines, %d expected", row, rows));
    }
    values.swap(table);
    return 1;
}

int CCsvFile::ReserveLineBuffer(size_t current, size_t needed) {
    size_t capacity = CapacityFor(needed);
    // The buffer in hand must really be large enough; after a read it is only the line's size.
    if (m_lineBuffer && m_capacity >= capacity) {
        return 1;
    }
    std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity]);
    if (!grown) {
        SetErrorText(Failure::Memory, kMemoryError);
        return 0;
    }
    size_t keep = m_lineBuffer ? std::min(current, m_capacity - 1) : 0;
    if (keep > 0) {
        std::memcpy(grown.get(), m_lineBuffer.get(), keep);
    }
    grown[keep] = '\0';
    m_lineBuffer = std::move(grown);
    m_capacity = capacity;
    return 1;
}

int CCsvFile::BeginLine(os::File& file) {
    file.Seek(0, os::File::Origin::Current);
    m_file = &file;
    // A line starts in a buffer of one step; one of exactly that size is kept, since the
    // column writers begin a line per row and would otherwise allocate one for each.
    if (!m_lineBuffer || m_capacity != kGrowStep) {
        m_lineBuffer.reset();
        if (!ReserveLineBuffer(0, 1)) {
            return 0;
        }
    }
    m_lineBuffer[0] = '\0';
    m_position = 0;
    m_fieldCount = 0;
    m_lineLength = 0;
    return 1;
}

int CCsvFile::AddFieldText(std::string_view text) {
    std::string quoted;
    if (text.find_first_of(",\"") != std::string_view::npos) {
        quoted += '"';
        for (char c : text) {
            quoted += c;
            if (c == '"') {
                quoted += '"';
            }
        }
        quoted += '"';
        text = quoted;
    }
    if (!ReserveLineBuffer(m_position, m_position + text.size() + 2)) {
        return 0;
    }
    char* line = m_lineBuffer.get();
    if (m_fieldCount != 0) {
        line[m_position++] = ',';
    }
    std::memcpy(line + m_position, text.data(), text.size());
    m_position += text.size();
    line[m_position] = '\0';
    ++m_fieldCount;
    return 1;
}

int CCsvFile::FlushLine(os::File& file) {
    if (!m_lineBuffer || m_position == 0) {
        return 0;
    }
    return WriteLine(file, std::string_view(m_lineBuffer.get(), m_position));
}

int CCsvFile::WriteLine(os::File& file, std::string_view text) {
    if (!file.Write(text.data(), text.size()) || !file.Write("\r\n", 2)) {
        SetErrorText(Failure::File, file.ErrorText());
        return 0;
    }
    return 1;
}

int CCsvFile::WriteLines() {
    if (!m_file->Write(m_lineBuffer.get(), m_position)) {
        SetErrorText(Failure::File, m_file->ErrorText());
        return 0;
    }
    m_position = 0;
    return 1;
}

int CCsvFile::WriteRows(const uint8_t* const* bytes, const uint16_t* const* shorts, int k, int n) {
    if (!m_file) {
        SetErrorText(Failure::File, "no file is attached");
        return 0;
    }
    if (n <= 0) {
        return 1;
    }
    // Each row ends a line as FlushLine and BeginLine would, but the lines gather in the line
    // buffer, and a full buffer goes to the file in one write: a write for every row would
    // cost more than the rows. The first row continues the line in hand.
    const size_t columns = k > 0 ? static_cast<size_t>(k) : 0;
    const size_t rowLimit = columns * (kFieldLimit + 1) + 2;  // the fields, commas and CR LF
    // The rows are written through locals: a store through the buffer's bytes could be a
    // store to any member, which the compiler would then read again after every byte.
    size_t position = m_position;  // the end of the bytes in the buffer
    size_t lineStart = 0;          // the end of the whole lines in the buffer
    bool comma = m_fieldCount != 0;
    for (int i = 0; i < n; ++i) {
        if (!m_lineBuffer || position + rowLimit >= m_capacity) {
            if (lineStart != 0) {
                m_position = position;
                if (!WriteLines()) {
                    return 0;
                }
                position = lineStart = 0;
            }
            if (!ReserveLineBuffer(position, position + rowLimit)) {
                return 0;
            }
        }
        char* const block = m_lineBuffer.get();
        char* out = block + position;
        for (size_t j = 0; j < columns; ++j) {
            if (comma) {
                *out++ = ',';
            }
            comma = true;
            out = PutColumnValue(out, bytes ? bytes[j][i] : shorts[j][i]);
        }
        comma = false;
        position = static_cast<size_t>(out - block);
        // A row of no columns ends no line, which is no failure.
        if (position != lineStart) {
            block[position++] = '\r';
            block[position++] = '\n';
            lineStart = position;
        }
    }
    m_position = position;
    m_fieldCount = 0;
    if (m_position != 0 && !WriteLines()) {
        return 0;
    }
    return BeginLine(*m_file);
}

int CCsvFile::WriteByteColumn(const uint8_t* values, int n) {
    const uint8_t* const columns[] = {values};
    return WriteRows(columns, nullptr, 1, n);
}

int CCsvFile::WriteShortColumn(const uint16_t* values, int n) {
    const uint16_t* const columns[] = {values};
    return WriteRows(nullptr, columns, 1, n);
}

int CCsvFile::WriteByteColumns3(const uint8_t* a, const uint8_t* b, const uint8_t* c, int n) {
    const uint8_t* const columns[] = {a, b, c};
    return WriteRows(columns, nullptr, 3, n);
}

int CCsvFile::WriteShortColumns3(const uint16_t* a, const uint16_t* b, const uint16_t* c, int n) {
    const uint16_t* const columns[] = {a, b, c};
    return WriteRows(nullptr, columns, 3, n);
}

int CCsvFile::WriteByteColumns4(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                const uint8_t* d, int n) {
    const uint8_t* const columns[] = {a, b, c, d};
    return WriteRows(columns, nullptr, 4, n);
}

int CCsvFile::WriteShortColumns28(const uint16_t* a1, const uint16_t* a2, const uint16_t* a3,
                                  const uint16_t* a4, const uint16_t* a5, const uint16_t* a6,
                                  const uint16_t* a7, const uint16_t* a8, const uint16_t* a9,
                                  const uint16_t* a10, const uint16_t* a11, const uint16_t* a12,
                                  const uint16_t* a13, const uint16_t* a14, const uint16_t* a15,
                                  const uint16_t* a16, const uint16_t* a17, const uint16_t* a18,
                                  const uint16_t* a19, const uint16_t* a20, const uint16_t* a21,
                                  const uint16_t* a22, const uint16_t* a23, const uint16_t* a24,
                                  const uint16_t* a25, const uint16_t* a26, const uint16_t* a27,
                                  const uint16_t* a28, int n) {
    const uint16_t* const columns[] = {a1,  a2,  a3,  a4,  a5,  a6,  a7,  a8,  a9,  a10,
                                       a11, a12, a13, a14, a15, a16, a17, a18, a19, a20,
                                       a21, a22, a23, a24, a25, a26, a27, a28};
    return WriteRows(nullptr, columns, 28, n);
}

int CCsvFile::WriteByteColumns(const uint8_t* const* arrays, int k, int n) {
    return WriteRows(arrays, nullptr, k, n);
}

int CCsvFile::WriteShortColumns(const uint16_t* const* arrays, int k, int n) {
    return WriteRows(nullptr, arrays, k, n);
}
