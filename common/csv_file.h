// Comma-separated text lines over a file that the caller has opened in binary mode.
// Lines are written with CR LF and read up to CR, LF, CR LF or the file's end; empty lines
// are skipped. Fields holding a comma or a double quote are quoted with inner quotes
// doubled. Columns of 8- and 16-bit numbers move between arrays and lines of "%d" fields.
//
// Every operation returns 1 (or a length) on success and 0 on failure; a failure leaves
// its text in GetErrorText() and its kind in GetFailure(), and the object can be used
// again from ReadLine or BeginLine. The row readers step to the next line after their
// last row, so reading exactly the rows a file holds ends in TooFewData with every row
// stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/file.h"

class CCsvFile {
public:
    enum class Failure { None, TooFewData, Memory, File, OutOfRange, Malformed, TooManyData };

    CCsvFile() = default;
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    // Reading.
    int ReadLine(os::File& file);  // the line's length, 0 when no line is left
    void ClearLine(os::File& file);
    int GetNextField(std::string& text);
    void GetFieldIfAny(std::string& text);
    int ReadByteColumn(uint8_t* values, int n);
    int ReadShortColumn(uint16_t* values, int n);
    int ReadByteColumns3(uint8_t* a, uint8_t* b, uint8_t* c, int n);
    int ReadShortColumns3(uint16_t* a, uint16_t* b, uint16_t* c, int n);
    int ReadByteColumns4(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, int n);
    int ReadShortColumns28(uint16_t* a1, uint16_t* a2, uint16_t* a3, uint16_t* a4, uint16_t* a5,
                           uint16_t* a6, uint16_t* a7, uint16_t* a8, uint16_t* a9, uint16_t* a10,
                           uint16_t* a11, uint16_t* a12, uint16_t* a13, uint16_t* a14,
                           uint16_t* a15, uint16_t* a16, uint16_t* a17, uint16_t* a18,
                           uint16_t* a19, uint16_t* a20, uint16_t* a21, uint16_t* a22,
                           uint16_t* a23, uint16_t* a24, uint16_t* a25, uint16_t* a26,
                           uint16_t* a27, uint16_t* a28, int n);
    int ReadByteColumns(uint8_t* const* arrays, int k, int n);
    int ReadShortColumns(uint16_t* const* arrays, int k, int n);

    // Writing.
    int BeginLine(os::File& file);
    int AddFieldText(std::string_view text);
    int AddField(const std::string& text) { return AddFieldText(text); }
    int FlushLine(os::File& file);
    int WriteLine(os::File& file, std::string_view text);
    int WriteByteColumn(const uint8_t* values, int n);
    int WriteShortColumn(const uint16_t* values, int n);
    int WriteByteColumns3(const uint8_t* a, const uint8_t* b, const uint8_t* c, int n);
    int WriteShortColumns3(const uint16_t* a, const uint16_t* b, const uint16_t* c, int n);
    int WriteByteColumns4(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                          int n);
    int WriteShortColumns28(const uint16_t* a1, const uint16_t* a2, const uint16_t* a3,
                            const uint16_t* a4, const uint16_t* a5, const uint16_t* a6,
                            const uint16_t* a7, const uint16_t* a8, const uint16_t* a9,
                            const uint16_t* a10, const uint16_t* a11, const uint16_t* a12,
                            const uint16_t* a13, const uint16_t* a14, const uint16_t* a15,
                            const uint16_t* a16, const uint16_t* a17, const uint16_t* a18,
                            const uint16_t* a19, const uint16_t* a20, const uint16_t* a21,
                            const uint16_t* a22, const uint16_t* a23, const uint16_t* a24,
                            const uint16_t* a25, const uint16_t* a26, const uint16_t* a27,
                            const uint16_t* a28, int n);
    int WriteByteColumns(const uint8_t* const* arrays, int k, int n);
    int WriteShortColumns(const uint16_t* const* arrays, int k, int n);

    // Strict reading of a whole table from the file's current position: exactly `rows`
    // non-empty lines, each exactly limits.size() fields, each field plain decimal digits
    // not above its column's limit; CR LF, LF or CR line ends, the last one optional; empty
    // lines are skipped wherever they stand, as ReadLine skips them. On success `values`
    // holds the table row by row; on a fault it is left as it was, the result is 0 and the
    // error text names the first bad line (counting empty ones) and column
    // (GetFailureLine/Column).
    int ReadStrictTable(os::File& file, std::span<const uint16_t> limits, int rows,
                        std::vector<uint16_t>& values);
    // Where the last strict read failed, 1-based; 0 when it did not.
    int GetFailureLine() const { return m_failureLine; }
    int GetFailureColumn() const { return m_failureColumn; }

    // With range checks on, a value outside its column's width (0..255, 0..65535) ends the
    // read with OutOfRange instead of being truncated into it.
    void SetRangeChecked(bool on) { m_rangeChecked = on; }
    // The number of lines read so far through this object: the line in hand.
    int GetLineNumber() const { return m_lineNumber; }
    // Whether GetNextField would take one more field from the line in hand.
    bool HasFieldLeft() const {
        return m_lineBuffer && m_position <= static_cast<size_t>(m_lineLength);
    }
    // Whether a field of the line in hand, taken as GetNextField takes it, reads as a number
    // ("%d" finds digits in it); false when no line is in hand.
    bool LineHoldsNumber() const;
    // The text of the line in hand, whatever of it the field readers took.
    std::string_view GetLineText() const {
        return m_lineBuffer
                   ? std::string_view(m_lineBuffer.get(), static_cast<size_t>(m_lineLength))
                   : std::string_view();
    }

    const std::string& GetErrorText() const { return m_errorText; }
    Failure GetFailure() const { return m_failure; }
    // Capacity of the line buffer in bytes (0 when there is none).
    size_t GetLineCapacity() const { return m_lineBuffer ? m_capacity : 0; }

    static constexpr size_t kChunkSize = 10240;
    static constexpr size_t kGrowStep = 1048576;

private:
    long ReadRawLine(os::File& file);  // the line's length, 0 at the end, -1 on error
    int ReserveLineBuffer(size_t current, size_t needed);
    void SetErrorText(Failure failure, std::string_view text);
    // The field of the line in hand that starts at `at` into `text`; returns where the next
    // field starts.
    size_t TakeField(size_t at, std::string& text) const;
    // The number in the next field, or false when the line has none left.
    bool NextNumber(int& value);
    // False (OutOfRange set) when range checks are on and the value does not fit.
    bool FitsColumn(int value, bool byteColumn);
    int ReadColumn(uint8_t* bytes, uint16_t* shorts, int n);
    int ReadRows(uint8_t* const* bytes, uint16_t* const* shorts, int k, int n, bool fixedWidth);
    int WriteRows(const uint8_t* const* bytes, const uint16_t* const* shorts, int k, int n);
    // The column writers' lines gathered in the line buffer, to the attached file.
    int WriteLines();
    int StepToNextLine();
    int StrictFault(Failure failure, int line, int column, std::string_view what);

    std::unique_ptr<char[]> m_lineBuffer;
    size_t m_capacity = 0;
    int32_t m_lineLength = 0;
    size_t m_position = 0;
    int32_t m_fieldCount = 0;
    os::File* m_file = nullptr;
    std::string m_errorText;
    Failure m_failure = Failure::None;
    bool m_rangeChecked = false;
    int m_lineNumber = 0;
    int m_failureLine = 0;
    int m_failureColumn = 0;
};
