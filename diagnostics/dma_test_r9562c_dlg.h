// The memory DMA test of the byte-addressed models (dialog 183): a chosen face, start
// address, size and repeat count, written with a pattern file or random data and read back
// byte by byte, with an optional log and hex dump. STOP stays usable through the pump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/edit_status.h"
#include "platform/os/file_util.h"
#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgDmaTestR9562C : public ui::Dialog {
public:
    static constexpr unsigned IDD = 183;
    static constexpr unsigned IDC_FRONT_SIZE = 1300;
    static constexpr unsigned IDC_BACK_SIZE = 1301;
    static constexpr unsigned IDC_FRONT = 1302;
    static constexpr unsigned IDC_BACK = 1303;
    static constexpr unsigned IDC_START_ADDRESS = 1304;
    static constexpr unsigned IDC_CHECK_SIZE = 1305;
    static constexpr unsigned IDC_START_SPIN = 1306;
    static constexpr unsigned IDC_REPEAT = 1307;
    static constexpr unsigned IDC_STOP_AT_ERROR = 1308;
    static constexpr unsigned IDC_PATTERN = 1309;
    static constexpr unsigned IDC_SIZE_SPIN = 1171;
    static constexpr unsigned IDC_REPEAT_SPIN = 1172;
    static constexpr unsigned IDC_REFERENCE = 1012;
    static constexpr unsigned IDC_START = 1313;
    static constexpr unsigned IDC_STOP = 1314;
    static constexpr unsigned IDC_RESULT = 1076;
    static constexpr int kMaxRepeat = 100000;
    // Bytes per memory command.
    static constexpr uint32_t kChunk = 0x3E00;

    explicit CUDlgDmaTestR9562C(ui::Dialog* parent = nullptr);

    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnBnClickedReference();
    void OnFaceClicked();
    void OnStartAddressKillFocus();
    void OnCheckSizeKillFocus();
    void OnRepeatKillFocus();
    intptr_t OnAddressSpin(int& value, const ui::NMUPDOWN& n);
    intptr_t OnRepeatSpin(const ui::NMUPDOWN& n);

    void UpdateControls();
    // The pattern of a file (16 bytes a line), or 1024 random bytes for an empty path. A file
    // that cannot be read, holds no pattern or has a line that is not sixteen hexadecimal
    // bytes is refused with the text that names it.
    bool LoadPattern(const std::string& path, std::vector<uint8_t>& pattern, std::string* error);
    // One write and read-back of the range; true when nothing failed. `commandFailed` tells a
    // scanner that stopped answering from a memory that answered wrongly.
    bool RunPass(const std::vector<uint8_t>& pattern, uint32_t start, uint32_t size, int face,
                 int stopAtError, bool* commandFailed);
    void DumpHex(const uint8_t* data, uint32_t length);
    void ClearResult();
    void AppendResult(const std::string& text, bool logged);
    void ReplaceResultLine(const std::string& key, const std::string& text, bool logged);
    void TrimResult(const std::string& key);

    // Members, in the system's order (the spins are controls 1306, 1172 and 1171; the
    // memory size texts 1300 and 1301).
    int m_StopAtError = 1;
    int m_CheckSize = 16 * 1024 * 1024;
    int m_RepeatCount = 1;
    int m_StartAddress = 0;
    std::string m_PatternPath;
    int m_Face = 0;  // 0 front, 1 back
    std::string m_BackSizeText;
    std::string m_FrontSizeText;
    std::string m_LogPath;
    std::string m_DumpPath;
    CScannerContext* m_pContext = nullptr;
    int m_FrontSize = 0;
    int m_BackSize = 0;
    int m_Limit = 0x7FFFFFFF;
    int m_Running = 0;
    std::string m_IniPath;
    // The log or the dump of a run, written as the run goes to a temporary file beside it
    // that replaces the previous file when the run ends: a run that fails to write it, or is
    // killed, leaves the previous file whole. Open only while its path is set and nothing
    // has failed.
    struct RunOutput {
        const std::string* path;
        unsigned noteId;  // the text that names a file that cannot be written
        os::AtomicFileWriter file;
    };
    RunOutput m_Log;
    RunOutput m_Dump;
    CUEditStatus m_ResultEdit;
    std::string m_ResultText;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    int FaceSize(int face) const { return face == 0 ? m_FrontSize : m_BackSize; }
    void ShowResult();
    void WriteLog(const std::string& text);
    // An output is begun at START and put in place when the run ends; one that cannot be
    // kept is dropped with a note for the result box that says why.
    void BeginOutput(RunOutput& out);
    void AddOutput(RunOutput& out, std::string_view text);
    void SaveOutput(RunOutput& out);
    void DropOutput(RunOutput& out, const std::string& reason);
    // The start address, check size and repeat count brought inside their rules.
    void ApplyAddressRules(bool startFirst);
    void ApplyRepeatRule();

    // True while START's handler runs: STOP only asks the run to end at its next check, and
    // Enter or START pumped meanwhile must not start a second run inside it.
    bool m_InRun = false;
    std::string m_FileNotes;  // what could not be written, shown when the run ends
};
