/*
 * Runs a configurable write/read-back test of one scanner memory face. The edits, spins and face
 * buttons are held by ApplyAddressRules to a 64-byte-aligned range inside the face, and START
 * applies those rules again. START then acquires the scanner, opens the log and dump outputs and
 * loads a pattern. Each pass of RunPass writes the range in kChunk pieces with the pattern
 * repeated, then reads it back and compares byte by byte, keeping one progress line and one set of
 * error lines in the result text. Messages are pumped throughout, so STOP can clear m_Running,
 * which the run checks after each pump; the outputs are committed and the scanner released when
 * the run ends.
 */
#include "diagnostics/dma_test_r9562c_dlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>

#include "common/remembered_settings.h"
#include "common/report_date.h"
#include "common/work_folder.h"
#include "diagnostics/dma_test_dlg.h"
#include "diagnostics/test_dialog.h"
#include "platform/os/clock.h"
#include "platform/os/file.h"
#include "platform/os/file_util.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "platform/os/text_file.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scsi/debug_settings.h"
#include "scsi/scanner_lock.h"
#include "scsi/sensor_commands.h"

namespace {

constexpr const char* kSetup = "Setup";
constexpr const char* kPatternKey = "DMATESTPatternPath";
constexpr const char* kLogKey = "DMATESTLogFilePath";
constexpr const char* kDumpKey = "DMATESTDumpPath";
constexpr uint32_t kPathLength = 260;
constexpr int kMegabyte = 1 << 20;
// One spin step moves an address or a size by 64 KiB; spin positions are capped at kSpinTop.
constexpr int kSpinStep = 65536;
constexpr int kSpinTop = 0x7FFF;
// This is both the result edit's character limit and the length from which TrimResult cuts old
// error lines.
constexpr size_t kResultLimit = 1000;
constexpr size_t kRandomPatternBytes = 1024;
constexpr int kPatternBytesPerLine = 16;
// A pattern file is text, three characters a byte; more than the largest face is no pattern.
constexpr size_t kMaxPatternFile = size_t{256} << 20;

constexpr unsigned kStringPatternUnreadable = 5303;
constexpr unsigned kStringPatternEmpty = 5304;
constexpr unsigned kStringPatternLine = 5305;
constexpr unsigned kStringLogUnwritable = 5306;
constexpr unsigned kStringDumpUnwritable = 5307;

// A loaded text with its first occurrence of `field` replaced: language packs supply these
// strings, so they are never used as a format.
std::string Fill(std::string text, const char* field, const std::string& value) {
    // Exactly two characters are replaced, so field must be a two-character marker such as "%s" or
    // "%d"; text without the marker is returned unchanged.
    const size_t at = text.find(field);
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// Rounds a non-negative value up to a multiple of step: RoundUp(100, 64) is 128, and RoundUp(128,
// 64) stays 128.
int64_t RoundUp(int64_t value, int64_t step) {
    return (value + step - 1) / step * step;
}

// One line of a pattern file: sixteen bytes of one or two hexadecimal digits, blank-separated.
bool ParsePatternLine(std::string_view line, std::vector<uint8_t>& pattern) {
    // A CR left over from a CRLF line end is dropped before parsing.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    int count = 0;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        int value = 0, digits = 0;
        // Each token is one or two hex digits. A third digit refuses the line, and so does a
        // character that is neither a hex digit nor a blank, since it leaves digits at 0.
        while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
            if (++digits > 2)
                return false;
            const char c = line[i++];
            // OR-ing with 0x20 lowercases A to F, so "1F" and "1f" both give 1 × 16 + 15 = 31.
            value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        if (digits == 0 || ++count > kPatternBytesPerLine)
            return false;
        // Bytes are pushed as they are parsed, so a refused line leaves some of them in pattern;
        // LoadPattern then clears it.
        pattern.push_back(static_cast<uint8_t>(value));
    }
    // A blank line, or one with fewer than sixteen bytes, is refused.
    return count == kPatternBytesPerLine;
}

}  // namespace

CUDlgDmaTestR9562C::CUDlgDmaTestR9562C(ui::Dialog* parent)
    : ui::Dialog(IDD, parent),
      m_Log{&m_LogPath, kStringLogUnwritable},
      m_Dump{&m_DumpPath, kStringDumpUnwritable} {
    OnClicked(IDC_START, [this] { OnBnClickedStart(); });
    OnClicked(IDC_STOP, [this] { OnBnClickedStop(); });
    OnClicked(IDC_REFERENCE, [this] { OnBnClickedReference(); });
    // Both face buttons share one handler, which reads the new face from the dialog data.
    OnClicked(IDC_FRONT, [this] { OnFaceClicked(); });
    OnClicked(IDC_BACK, [this] { OnFaceClicked(); });
    OnCommand(IDC_START_ADDRESS, ui::EN_KILLFOCUS, [this] { OnStartAddressKillFocus(); });
    OnCommand(IDC_CHECK_SIZE, ui::EN_KILLFOCUS, [this] { OnCheckSizeKillFocus(); });
    OnCommand(IDC_REPEAT, ui::EN_KILLFOCUS, [this] { OnRepeatKillFocus(); });
    // Both address spins share OnAddressSpin, each passing the member it changes.
    OnDeltaPos(IDC_START_SPIN,
               [this](ui::NMUPDOWN& n) { return OnAddressSpin(m_StartAddress, n); });
    OnDeltaPos(IDC_SIZE_SPIN, [this](ui::NMUPDOWN& n) { return OnAddressSpin(m_CheckSize, n); });
    OnDeltaPos(IDC_REPEAT_SPIN, [this](ui::NMUPDOWN& n) { return OnRepeatSpin(n); });
}

void CUDlgDmaTestR9562C::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Check(dx, IDC_STOP_AT_ERROR, m_StopAtError);
    ui::DDX_Text(dx, IDC_CHECK_SIZE, m_CheckSize);
    ui::DDX_Text(dx, IDC_REPEAT, m_RepeatCount);
    ui::DDX_Text(dx, IDC_START_ADDRESS, m_StartAddress);
    ui::DDX_Text(dx, IDC_PATTERN, m_PatternPath);
    ui::DDX_Radio(dx, IDC_FRONT, m_Face);
    ui::DDX_Text(dx, IDC_BACK_SIZE, m_BackSizeText);
    ui::DDX_Text(dx, IDC_FRONT_SIZE, m_FrontSizeText);
    DDX_Control(dx, IDC_RESULT, m_ResultEdit);
}

bool CUDlgDmaTestR9562C::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The three paths used last are read from the Setup section of this INI file.
    m_IniPath = GetKpTremIniPath();
    const char* ini = m_IniPath.c_str();
    // Up to 260 characters each, as the paths of the platform.
    const auto path = [&](const char* key) {
        char value[kPathLength];
        os::GetPrivateProfileString(kSetup, key, "", value, kPathLength, ini);
        return std::string(value);
    };
    m_PatternPath = path(kPatternKey);
    m_LogPath = path(kLogKey);
    m_DumpPath = path(kDumpKey);
    // Sizes stay within the signed 32-bit values the edits hold.
    const auto bytes = [](uint16_t megabytes) {
        // Converts megabytes to bytes, capped at 0x7FFF0000: 4096 MB, which is 4294967296 bytes,
        // becomes 2147418112.
        return static_cast<int>(std::min<int64_t>(int64_t{megabytes} * kMegabyte, 0x7FFF0000));
    };
    m_FrontSize = bytes(m_pContext->memorySize);
    m_BackSize = bytes(m_pContext->backMemorySize);
    // A test first covers the whole front face, whose size is also the first limit.
    m_CheckSize = m_Limit = m_FrontSize;
    m_FrontSizeText = os::Format("%u", static_cast<unsigned>(m_FrontSize));
    m_BackSizeText = os::Format("%u", static_cast<unsigned>(m_BackSize));
    // Spin positions count 64 KiB steps of the front size, so 32 MB gives a top of 512.
    const int top = std::min(m_FrontSize / kSpinStep, kSpinTop);
    SetRange(IDC_START_SPIN, 0, top);
    SetRange(IDC_SIZE_SPIN, 0, top);
    SetRange(IDC_REPEAT_SPIN, 1, kSpinTop);
    UpdateData(false);
    UpdateControls();
    // Returns false after UpdateControls has already put the focus on START.
    return false;
}

void CUDlgDmaTestR9562C::UpdateControls() {
    const bool running = m_Running != 0;
    // Every setting is locked while a run is in progress.
    for (unsigned id : {IDC_START_ADDRESS, IDC_START_SPIN, IDC_CHECK_SIZE, IDC_SIZE_SPIN,
                        IDC_REPEAT, IDC_REPEAT_SPIN, IDC_STOP_AT_ERROR, IDC_PATTERN, IDC_REFERENCE})
        EnableItem(id, !running);
    // Model codes 40 to 43 test the front memory only.
    const bool faces = !running && !InRange(m_pContext->modelCode, 40, 43);
    EnableItem(IDC_FRONT, faces);
    EnableItem(IDC_BACK, faces);
    testdlg::SetRunningButtons(*this, running, IDC_START, IDC_STOP);
    // The button that can act next takes the focus.
    SetFocus(running ? IDC_STOP : IDC_START);
}

void CUDlgDmaTestR9562C::OnFaceClicked() {
    // The face before the exchange tells a real switch apart from a click on the button already
    // chosen.
    const int before = m_Face;
    UpdateData(true);
    // Only a switch resets the check size to the whole new face, and then both values are cut to
    // the new limit. With a 32 MB front and a 16 MB back, choosing back sets the size to 16 MB and
    // cuts any higher start to 16 MB.
    if (m_Face != before)
        m_CheckSize = FaceSize(m_Face);
    m_Limit = FaceSize(m_Face);
    m_StartAddress = std::min(m_StartAddress, m_Limit);
    m_CheckSize = std::min(m_CheckSize, m_Limit);
    UpdateData(false);
}

// With startFirst, the start rule is applied and may shrink the size; otherwise the size rule is
// applied and may move the start back. Both rules keep the start and the size as multiples of 64
// within m_Limit.
void CUDlgDmaTestR9562C::ApplyAddressRules(bool startFirst) {
    const int64_t limit = m_Limit;
    const auto startRule = [&] {
        // A start at the face's end would leave nothing to check.
        int64_t start = RoundUp(std::max(m_StartAddress, 0), 64);
        // With a 1048576-byte limit, a start of 1048570 rounds up to 1048576 and is cut to
        // 1048512; a size that then overruns the limit becomes 64.
        start = std::min(start, std::max<int64_t>(limit - 64, 0));
        m_StartAddress = static_cast<int>(start);
        if (start + m_CheckSize > limit)
            m_CheckSize = static_cast<int>(RoundUp(limit - start, 64));
    };
    const auto sizeRule = [&] {
        int64_t size = RoundUp(std::max(m_CheckSize, 0), 64);
        // Sizes above 0x3FFF go up to a multiple of 8192: 20000 becomes 20032 and then 24576.
        if (size > 0x3FFF)
            size = RoundUp(size, 8192);
        // The size is at least 64 unless the limit itself is smaller, and never more than the
        // limit.
        size = std::min(std::max<int64_t>(size, 64), limit);
        m_CheckSize = static_cast<int>(size);
        if (m_StartAddress + size > limit)
            m_StartAddress = static_cast<int>(RoundUp(limit - size, 64));
    };
    if (startFirst) {
        startRule();
    } else {
        sizeRule();
    }
}

void CUDlgDmaTestR9562C::ApplyRepeatRule() {
    m_RepeatCount = std::clamp(m_RepeatCount, 1, kMaxRepeat);
}

void CUDlgDmaTestR9562C::OnStartAddressKillFocus() {
    // If the exchange fails its validation, the value is left as typed.
    if (!UpdateData(true))
        return;
    ApplyAddressRules(true);
    UpdateData(false);
}

void CUDlgDmaTestR9562C::OnCheckSizeKillFocus() {
    if (!UpdateData(true))
        return;
    ApplyAddressRules(false);
    UpdateData(false);
}

void CUDlgDmaTestR9562C::OnRepeatKillFocus() {
    if (!UpdateData(true))
        return;
    ApplyRepeatRule();
    UpdateData(false);
}

intptr_t CUDlgDmaTestR9562C::OnAddressSpin(int& value, const ui::NMUPDOWN& n) {
    // A failed exchange returns 1 and leaves the value unchanged.
    if (!UpdateData(true))
        return 1;
    // The value moves in whole 64 KiB steps from the step it lies in: 200000 with a delta of +1
    // gives (3 + 1) × 65536 = 262144.
    const int64_t position = value / kSpinStep + n.iDelta;
    // The top is the limit rounded down to a 64 KiB step, so a spin never passes the face's end.
    const int64_t top = m_Limit / kSpinStep * int64_t{kSpinStep};
    value = static_cast<int>(std::min(std::max<int64_t>(position, 0) * kSpinStep, top));
    UpdateData(false);
    return 0;
}

intptr_t CUDlgDmaTestR9562C::OnRepeatSpin(const ui::NMUPDOWN& n) {
    if (!UpdateData(true))
        return 1;
    // Results out of range are pulled back to 1..kMaxRepeat by ApplyRepeatRule.
    m_RepeatCount += n.iDelta;
    ApplyRepeatRule();
    UpdateData(false);
    return 0;
}

void CUDlgDmaTestR9562C::OnBnClickedReference() {
    ui::FileDialogRequest request;
    request.open = true;
    request.filter = "Data file (*.dat)|*.dat||";
    request.defaultExtension = "dat";
    request.fileMustExist = true;
    if (!m_PatternPath.empty()) {
        request.folder = os::FolderOf(m_PatternPath);
        // With no '/' in the path, find_last_of gives npos, the +1 makes the offset 0, and the
        // whole path becomes the name; the extension is then stripped.
        std::string name = m_PatternPath.substr(m_PatternPath.find_last_of('/') + 1);
        const size_t dot = name.find_last_of('.');
        request.fileName = dot == std::string::npos ? name : name.substr(0, dot);
    } else {
        // With no pattern chosen yet, the file dialog opens in the ScanLog work folder.
        GetWorkFolder(request.folder, "ScanLog");
    }
    std::string chosen;
    // If the file dialog is cancelled, the current path is kept.
    if (!ui::GetFileName(request, chosen))
        return;
    m_PatternPath = chosen;
    SetDlgItemText(IDC_PATTERN, m_PatternPath);
}

bool CUDlgDmaTestR9562C::LoadPattern(const std::string& path, std::vector<uint8_t>& pattern,
                                     std::string* error) {
    pattern.clear();
    if (path.empty()) {
        // Seeded from the clock in seconds, two bytes a draw, low byte first.
        std::minstd_rand random(os::GetTickCount() / 1000);
        pattern.resize(kRandomPatternBytes);
        FillRandomPairs(random, pattern.data(), pattern.size());
        return true;
    }
    std::string bytes;
    std::error_code ec;
    const uintmax_t fileSize = std::filesystem::file_size(path, ec);
    // The size is checked before the read, so a file too large to be a pattern is refused without
    // loading it; a missing file also lands here through ec.
    if (ec || fileSize > kMaxPatternFile || os::ReadWholeFile(path, bytes) != os::ReadResult::Ok) {
        *error = Fill(ui::LoadString(kStringPatternUnreadable), "%s", path);
        return false;
    }
    int lineNumber = 0;
    // Lines are split at line feeds and numbered from 1 for the error text. A final line feed ends
    // the loop without producing an empty line, but a blank line inside the file is refused.
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        ++lineNumber;
        if (!ParsePatternLine(std::string_view(bytes).substr(at, end - at), pattern)) {
            *error = Fill(Fill(ui::LoadString(kStringPatternLine), "%s", path), "%d",
                          std::to_string(lineNumber));
            pattern.clear();
            return false;
        }
        at = end + 1;
    }
    // An empty file yields no lines and so no bytes.
    if (pattern.empty()) {
        *error = Fill(ui::LoadString(kStringPatternEmpty), "%s", path);
        return false;
    }
    return true;
}

void CUDlgDmaTestR9562C::ShowResult() {
    SetDlgItemText(IDC_RESULT, m_ResultText);
    // The newest lines, and at the end of a run its outcome, are at the end: keep it in view.
    SetSel(IDC_RESULT, m_ResultText.size(), m_ResultText.size());
}

void CUDlgDmaTestR9562C::WriteLog(const std::string& text) {
    AddOutput(m_Log, os::ToCrLf(text));
}

void CUDlgDmaTestR9562C::BeginOutput(RunOutput& out) {
    // An empty path opens nothing, so AddOutput and SaveOutput then do nothing for that output
    // during the run.
    if (!out.path->empty() && !out.file.Open(*out.path))
        DropOutput(out, out.file.Error());
}

void CUDlgDmaTestR9562C::AddOutput(RunOutput& out, std::string_view text) {
    // A failed write drops the whole output rather than keep part of it.
    if (out.file.IsOpen() && !out.file.Write(text))
        DropOutput(out, out.file.Error());
}

void CUDlgDmaTestR9562C::SaveOutput(RunOutput& out) {
    if (out.file.IsOpen() && !out.file.Commit())
        DropOutput(out, out.file.Error());
}

void CUDlgDmaTestR9562C::DropOutput(RunOutput& out, const std::string& reason) {
    out.file.Discard();
    // Each note begins with a line break, and OnBnClickedStart strips the first one before showing
    // the notes.
    m_FileNotes += "\r\n" + Fill(ui::LoadString(out.noteId), "%s", *out.path) + "\r\n" + reason;
}

void CUDlgDmaTestR9562C::ClearResult() {
    m_ResultText.clear();
    LimitText(IDC_RESULT, kResultLimit);
    ShowResult();
}

void CUDlgDmaTestR9562C::AppendResult(const std::string& text, bool logged) {
    // Only text marked as logged also goes to the log file.
    m_ResultText += text;
    if (logged)
        WriteLog(text);
    ShowResult();
}

void CUDlgDmaTestR9562C::ReplaceResultLine(const std::string& key, const std::string& text,
                                           bool logged) {
    // The search starts at the second character. The whole line holding the match is replaced,
    // including its line feed, so text should end in "\r\n" to keep lines apart; with no match,
    // text is appended.
    const size_t at = m_ResultText.size() > 1 ? m_ResultText.find(key, 1) : std::string::npos;
    if (at == std::string::npos) {
        AppendResult(text, logged);
        return;
    }
    const size_t lineStart = m_ResultText.rfind('\n', at);
    const size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
    const size_t lineEnd = m_ResultText.find('\n', at);
    const size_t end = lineEnd == std::string::npos ? m_ResultText.size() : lineEnd + 1;
    m_ResultText.replace(begin, end - begin, text);
    if (logged)
        WriteLog(text);
    ShowResult();
}

void CUDlgDmaTestR9562C::TrimResult(const std::string& key) {
    // Below kResultLimit characters nothing is cut. Above it, everything from the line holding the
    // first match of key onward is removed, or all of the text when key is absent.
    if (m_ResultText.size() < kResultLimit)
        return;
    const size_t at = m_ResultText.find(key);
    if (at == std::string::npos) {
        m_ResultText.clear();
    } else {
        const size_t lineStart = m_ResultText.rfind('\n', at);
        m_ResultText.resize(lineStart == std::string::npos ? 0 : lineStart + 1);
    }
    ShowResult();
}

void CUDlgDmaTestR9562C::DumpHex(const uint8_t* data, uint32_t length) {
    if (!m_Dump.file.IsOpen())
        return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 3 + length / 8 + 2);
    // Every sixteen bytes start a new CRLF line, and each byte is written as two upper-case hex
    // digits and a blank.
    for (uint32_t i = 0; i < length; ++i) {
        if (i % 16 == 0)
            text += "\r\n";
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 15];
        text += ' ';
    }
    AddOutput(m_Dump, text);
}

bool CUDlgDmaTestR9562C::RunPass(const std::vector<uint8_t>& pattern, uint32_t start, uint32_t size,
                                 int face, int stopAtError, bool* commandFailed) {
    const uint8_t ha = m_pContext->hostAdapterId, target = m_pContext->targetId;
    // The face number is passed as the memory commands' flag byte.
    const uint8_t flag = static_cast<uint8_t>(face);
    const uint64_t end = uint64_t{start} + size;
    std::vector<uint8_t> buffer(kChunk);
    size_t next = 0;
    // The pattern starts over once it is used up; LoadPattern never returns an empty pattern.
    const auto nextPatternByte = [&] {
        const uint8_t value = pattern[next];
        next = next + 1 == pattern.size() ? 0 : next + 1;
        return value;
    };

    // For example, a range of 0x10000 bytes is written as four chunks of 0x3E00 and a last chunk
    // of 0x800.
    for (uint64_t address = start; address < end; address += kChunk) {
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kChunk, end - address));
        for (uint32_t i = 0; i < length; ++i)
            buffer[i] = nextPatternByte();
        const uint32_t at = static_cast<uint32_t>(address) & ~1u;
        // A single Writing line is rewritten for each chunk to show progress; it is not logged.
        ReplaceResultLine(
            "Writing", os::Format("address 0x0%08x size 0x0%08x Writing\r\n", at, length), false);
        ui::PumpMessages();
        if (!m_Running)
            return false;
        if (!WriteScannerMemory(ha, target, at, buffer.data(), length, flag)) {
            // Nothing sensible can be read back from a memory that was not written.
            *commandFailed = true;
            return false;
        }
    }

    const char* faceText = face == 0 ? "front" : "back";
    const std::string errorKey = std::string(faceText) + " address";
    bool failed = false;
    // Reading restarts the pattern, so each byte read is compared with the byte written to that
    // address.
    next = 0;
    for (uint64_t address = start; address < end; address += kChunk) {
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kChunk, end - address));
        const uint32_t at = static_cast<uint32_t>(address) & ~1u;
        ReplaceResultLine(
            "Reading", os::Format("address 0x0%08x size 0x0%08x Reading\r\n", at, length), false);
        if (!ReadScannerMemory(ha, target, at, buffer.data(), length, flag)) {
            *commandFailed = true;
            return false;
        }
        DumpHex(buffer.data(), length);
        bool chunkEnded = false;
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t expected = nextPatternByte();
            // Once a mismatch is found with stop-at-error set, the rest of the chunk still
            // advances through the pattern but is no longer compared.
            if (!chunkEnded && buffer[i] != expected) {
                TrimResult("compare");
                // The error, write-data and read-data lines are rewritten in place, so without
                // stop-at-error the box shows only the latest mismatch while the log keeps every
                // one.
                ReplaceResultLine(errorKey,
                                  os::Format("%s address 0x%08x compare error\r\n", faceText,
                                             static_cast<uint32_t>(address) + i),
                                  true);
                if (i + 1 < length) {
                    // nextPatternByte has already advanced, so pattern[next] is the byte expected
                    // at the next address; it is shown beside the next byte read.
                    const uint8_t following = pattern[next];
                    ReplaceResultLine("write data",
                                      os::Format("write data %02X %02X\r\n", expected, following),
                                      true);
                    ReplaceResultLine(
                        "read data",
                        os::Format("read data %02X %02X\r\n", buffer[i], buffer[i + 1]), true);
                } else {
                    ReplaceResultLine("write data", os::Format("write data %02X\r\n", expected),
                                      true);
                    ReplaceResultLine("read data", os::Format("read data %02X\r\n", buffer[i]),
                                      true);
                }
                failed = true;
                chunkEnded = stopAtError != 0;
            }
            // Pumping after every byte keeps STOP responsive during long compares.
            ui::PumpMessages();
            if (!m_Running)
                return false;
        }
        if (failed && stopAtError)
            break;
    }
    return !failed;
}

void CUDlgDmaTestR9562C::OnBnClickedStart() {
    // Enter reaches START through the pump of a running pass.
    if (m_InRun)
        return;
    if (!UpdateData(true))
        return;
    // Enter in an edit starts without the edit losing its focus: the same rules hold.
    ApplyAddressRules(true);
    // Both orders run, so a start and a size changed together both end up inside the rules.
    ApplyAddressRules(false);
    ApplyRepeatRule();
    UpdateData(false);
    if (m_Limit <= 0) {
        // Nothing would be tested: that is no success.
        m_ResultEdit.m_errorFlag = 1;
        m_ResultText = ui::LoadString(kStringNoMemory);
        ShowResult();
        return;
    }
    const uint8_t ha = m_pContext->hostAdapterId, target = m_pContext->targetId;
    // The memory is written under this program's hold on the scanner.
    if (!ReportAcquireError(ha, target, AcquireScanner(ha, target, 5, 1000), 1))
        return;
    // Only a chosen pattern path is saved to the INI file.
    if (!m_PatternPath.empty())
        SaveRememberedValues({{kSetup, kPatternKey, m_PatternPath}}, m_IniPath);
    m_FileNotes.clear();
    // The log and the dump are opened before the run, and the log starts with the report date.
    BeginOutput(m_Log);
    os::MemoryFile date;
    WriteReportDate(date);
    AddOutput(m_Log, date.Bytes());
    BeginOutput(m_Dump);

    m_InRun = true;
    m_Running = 1;
    UpdateControls();
    m_ResultEdit.m_errorFlag = 0;
    std::vector<uint8_t> pattern;
    std::string patternError;
    if (!LoadPattern(m_PatternPath, pattern, &patternError)) {
        m_ResultEdit.m_errorFlag = 1;
        ClearResult();
        AppendResult(patternError, false);
    } else {
        const char* faceText = m_Face == 0 ? "front" : "back";
        int complete = 0, errors = 0;
        bool commandFailed = false;
        for (int pass = 1; pass <= m_RepeatCount; ++pass) {
            // Each pass starts with a cleared result box and a header naming the face, the range
            // and the pass number.
            ClearResult();
            AppendResult(os::Format("face:\t\t%s\r\nstart address:\t0x%08x (%d Byte)\r\ncheck "
                                    "size:\t0x%08x (%d Byte)\r\nrepeat:\t\t%d\r\n",
                                    faceText, static_cast<unsigned>(m_StartAddress), m_StartAddress,
                                    static_cast<unsigned>(m_CheckSize), m_CheckSize, pass),
                         true);
            AppendResult("\r\n\r\n" + ui::LoadString(testdlg::kStringNowChecking) + "\r\n", false);
            if (!m_Running)
                break;
            const bool good =
                RunPass(pattern, static_cast<uint32_t>(m_StartAddress),
                        static_cast<uint32_t>(m_CheckSize), m_Face, m_StopAtError, &commandFailed);
            // A STOP during a pass ends the run without counting that pass.
            if (!m_Running)
                break;
            if (good) {
                ++complete;
                AppendResult("\r\n\r\n", false);
                AppendResult(ui::LoadString(testdlg::kStringComplete) + "\r\n", true);
                AppendResult("\r\n", false);
                continue;
            }
            ++errors;
            // A scanner that stopped answering ends the run, whatever the stop-at-error
            // setting: every further pass would only repeat the command's error box.
            if (m_StopAtError || commandFailed)
                break;
        }
        // The summary counts only the passes that finished, so a run that is stopped or breaks off
        // early reports fewer than the repeat count.
        AppendResult(os::Format("<<<<<< repeat:%d complete:%d error:%d >>>>>>\r\n",
                                complete + errors, complete, errors),
                     true);
    }
    // The outputs are committed even when the pattern failed to load; notes about files that could
    // not be kept are shown after them.
    SaveOutput(m_Log);
    SaveOutput(m_Dump);
    if (!m_FileNotes.empty())
        AppendResult(m_FileNotes.substr(2) + "\r\n", false);
    m_Running = 0;
    m_InRun = false;
    UpdateControls();
    ReleaseScanner();
}

void CUDlgDmaTestR9562C::OnBnClickedStop() {
    // The run ends at its next check and brings the controls back itself.
    m_Running = 0;
    EnableItem(IDC_STOP, false);
}

void CUDlgDmaTestR9562C::OnOK() {
    // Enter starts a run, and OnBnClickedStart refuses it while a run is in progress.
    OnBnClickedStart();
}

void CUDlgDmaTestR9562C::OnCancel() {
    // Closing is refused while a run is in progress and whenever testdlg::CloseAllowed does not
    // agree.
    if (!m_InRun && testdlg::CloseAllowed(*this))
        ui::Dialog::OnCancel();
}
