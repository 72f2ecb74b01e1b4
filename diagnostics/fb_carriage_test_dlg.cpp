/*
 * Runs a repeated flatbed scan test. A 100 ms one-shot scan timer drives one CUScanRead scan per
 * tick, using the chosen resolution, bit depth and paper, counting scans and optionally saving
 * images to a checked folder. Debug ini keys can add an aging cycle, whose second timer alternates
 * a moving phase that scans with a pause that does not; they also set an insert delay, a save
 * interval and a scan limit. m_Running, m_Busy and m_CycleTimerId together decide which controls
 * are enabled and whether the dialog may end. m_Busy covers the scan call, during which STOP or a
 * cycle tick may arrive.
 */
#include "diagnostics/fb_carriage_test_dlg.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "common/shell_folder.h"
#include "platform/os/clock.h"
#include "platform/os/folders.h"
#include "platform/os/ini.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_list.h"
#include "scsi/debug_settings.h"
#include "diagnostics/test_dialog.h"

namespace {

constexpr unsigned kStringBadFolder = 5320;
constexpr uint32_t kScanPeriodMs = 100;
constexpr size_t kMaxPathChars = 260;
// Characters no save folder may hold (a slash separates the folders here).
constexpr const char* kFolderRejects = "\\*?\"<>";

struct Choice {
    const char* name;
    int value;
};
// Combo 1046 by index: the bits per pixel of the scan.
constexpr Choice kImageTypes[] = {
    {"Black & White", 1}, {"256-Level Gray", 8}, {"24 bit Color", 24}};
// Combo 1320 by index: dpi across and along.
constexpr Choice kResolutions[] = {{"600", 600}, {"300", 300}, {"150", 150}};

struct Paper {
    const char* name;
    uint32_t width;  // 1/1200 inch
    uint32_t length;
};
// Combo 1007 by index.
constexpr Paper kPapers[] = {
    {"Letter", 10200, 13200},     {"A4", 9921, 14031},       {"A5", 6992, 9921},
    {"A6", 4960, 6992},           {"B5", 8598, 12141},       {"B6", 6047, 8598},
    {"BusinessCard", 2598, 4299}, {"Check", 3302, 7200},     {"Card", 2551, 4044},
    {"Minimum", 2280, 3300},      {"Maximum", 10204, 14031},
};
constexpr Paper kOtherPaper = {"", 9921, 14031};

// A negative index (no combo selection) or one past the table gives null, so the caller picks a
// default.
template <typename Row, size_t N>
const Row* RowAt(const Row (&rows)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? &rows[index] : nullptr;
}

// Names go in table order, so a combo index is the row index RowAt uses.
template <typename Row, size_t N>
void Fill(ui::Dialog& dialog, unsigned id, const Row (&rows)[N]) {
    dialog.ResetContent(id);
    for (const Row& row : rows)
        dialog.AddString(id, row.name);
}

// Seconds of the ini as a timer period; a negative count is none.
uint32_t SecondsToMs(int seconds) {
    // For example, 5 seconds gives 5000 and -3 gives 0. The 64-bit product avoids int overflow,
    // and the min keeps the result within uint32_t.
    const long long ms = std::max(seconds, 0) * 1000LL;
    return static_cast<uint32_t>(std::min<long long>(ms, UINT32_MAX));
}

// These follow the save check box: they are enabled only while image saving is checked.
constexpr unsigned kSaveControls[] = {
    CUDlgFbCarriageTest::IDC_TIMING_GROUP, CUDlgFbCarriageTest::IDC_FIRST_SCAN,
    CUDlgFbCarriageTest::IDC_EVERY_SCAN,   CUDlgFbCarriageTest::IDC_FOLDER_LABEL,
    CUDlgFbCarriageTest::IDC_FOLDER,       CUDlgFbCarriageTest::IDC_REFERENCE,
    CUDlgFbCarriageTest::IDC_FILE_LABEL,   CUDlgFbCarriageTest::IDC_FILE_NAME};
// Disabled while the test runs, besides START and Close.
constexpr unsigned kSettingControls[] = {
    CUDlgFbCarriageTest::IDC_RESOLUTION,   CUDlgFbCarriageTest::IDC_IMAGE_TYPE,
    CUDlgFbCarriageTest::IDC_PAPER,        CUDlgFbCarriageTest::IDC_SAVE_IMAGE,
    CUDlgFbCarriageTest::IDC_TIMING_GROUP, CUDlgFbCarriageTest::IDC_FIRST_SCAN,
    CUDlgFbCarriageTest::IDC_EVERY_SCAN,   CUDlgFbCarriageTest::IDC_FOLDER_LABEL,
    CUDlgFbCarriageTest::IDC_FOLDER,       CUDlgFbCarriageTest::IDC_REFERENCE};

}  // namespace

CUDlgFbCarriageTest::CUDlgFbCarriageTest(ui::Dialog* parent) : ui::Dialog(IDD, parent) {
    OnClicked(IDC_START, [this] { OnBnClickedStart(); });
    OnClicked(IDC_STOP, [this] { OnBnClickedStop(); });
    OnClicked(IDC_SAVE_IMAGE, [this] { OnBnClickedSaveImageFile(); });
    OnClicked(IDC_REFERENCE, [this] { OnBnClickedReference(); });
    OnCommand(IDC_FOLDER, ui::EN_KILLFOCUS, [this] { OnKillFocusFolder(); });
    OnTimer([this](unsigned id) { OnTimerTick(id); });
}

void CUDlgFbCarriageTest::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_CBIndex(dx, IDC_IMAGE_TYPE, m_ImageType);
    ui::DDX_CBIndex(dx, IDC_RESOLUTION, m_Resolution);
    ui::DDX_CBIndex(dx, IDC_PAPER, m_PaperSize);
    ui::DDX_Text(dx, IDC_FOLDER, m_SaveFolder);
    ui::DDV_MaxChars(dx, m_SaveFolder, kMaxFolderChars);
    ui::DDX_Radio(dx, IDC_FIRST_SCAN, m_SaveTiming);
    ui::DDX_Check(dx, IDC_SAVE_IMAGE, m_SaveImage);
}

bool CUDlgFbCarriageTest::OnInitDialog() {
    Fill(*this, IDC_IMAGE_TYPE, kImageTypes);
    Fill(*this, IDC_RESOLUTION, kResolutions);
    Fill(*this, IDC_PAPER, kPapers);
    LimitText(IDC_FOLDER, kMaxFolderChars);
    const std::string ini = GetKpTremIniPath();
    auto debug = [&](const char* key) {
        return os::GetPrivateProfileInt("Debug", key, 0, ini.c_str());
    };
    // This key turns saving on with interval timing (radio 1) and selects row 2 of the
    // resolutions, 150 dpi.
    if (debug("RR565SaveImgFile")) {
        m_SaveImage = 1;
        m_SaveTiming = 1;
        m_Resolution = 2;
    }
    m_SaveFolder = GetDefaultSaveFolder();
    m_ScanRead.Init(m_pContext, this);
    // Each key defaults to 0: no aging cycle, no insert delay, every scan saved under interval
    // timing, and no scan limit.
    m_MoveSeconds = debug("AgingIntervalTimeMove");
    m_PauseSeconds = debug("AgingIntervalTimeSleep");
    m_InsertMs = debug("CarriageInsertTime");
    m_SaveInterval = debug("RR565SaveImgInterval");
    m_ScanLimit = debug("CarriageTest");
    m_ScanCount = 0;
    SetDlgItemText(IDC_COUNT, "0");
    SetDlgItemText(IDC_FILE_NAME, "");
    m_Running = 0;
    UpdateControls();
    ui::Dialog::OnInitDialog();
    // FollowSaveCheck reads the check box rather than m_SaveImage, so it runs again after the base
    // initialisation; the call inside UpdateControls came before that.
    FollowSaveCheck();
    return true;
}

void CUDlgFbCarriageTest::FollowSaveCheck() {
    // Reading the box itself lets a click take effect before any UpdateData.
    const bool on = IsDlgButtonChecked(IDC_SAVE_IMAGE) != 0;
    for (unsigned id : kSaveControls)
        EnableItem(id, on);
    if (!on)
        SetDlgItemText(IDC_FILE_NAME, "");
}

void CUDlgFbCarriageTest::OnBnClickedSaveImageFile() {
    FollowSaveCheck();
}

void CUDlgFbCarriageTest::UpdateControls() {
    const unsigned close = static_cast<unsigned>(ui::IDCANCEL);
    // An aging cycle in its pause runs on, even when the pause began while a scan pumped.
    if (m_Running || m_CycleTimerId != 0) {
        for (unsigned id : kSettingControls)
            EnableItem(id, false);
        EnableItem(IDC_START, false);
        EnableItem(close, false);
        EnableItem(IDC_STOP, true);
        SetFocus(IDC_STOP);
        EnableSystemMenuClose(false);
        return;
    }
    // Mid-scan (STOP pressed while the reader pumps) the dialog may not end yet.
    const bool idle = m_Busy == 0;
    EnableItem(IDC_START, idle);
    EnableItem(close, idle);
    EnableSystemMenuClose(idle);
    EnableItem(IDC_STOP, false);
    // These four return to enabled, and FollowSaveCheck then sets the save group from the check
    // box.
    for (unsigned id : {IDC_RESOLUTION, IDC_IMAGE_TYPE, IDC_PAPER, IDC_SAVE_IMAGE})
        EnableItem(id, true);
    FollowSaveCheck();
    if (idle)
        SetFocus(IDC_START);
}

// Unknown indexes fall back to 600 dpi, 24 bits and kOtherPaper (9921 by 14031). For example,
// indexes 1, 1 and 3 give 300 dpi, 8 bits and A6 at 4960 by 6992.
void CUDlgFbCarriageTest::GetScanParameters(int* resolution, uint32_t* width, uint32_t* length,
                                            int* bits) const {
    const Choice* dpi = RowAt(kResolutions, m_Resolution);
    const Choice* type = RowAt(kImageTypes, m_ImageType);
    const Paper* paper = RowAt(kPapers, m_PaperSize);
    if (paper == nullptr)
        paper = &kOtherPaper;
    *resolution = dpi ? dpi->value : kResolutions[0].value;
    *bits = type ? type->value : kImageTypes[2].value;
    *width = paper->width;
    *length = paper->length;
}

std::string CUDlgFbCarriageTest::GetDefaultSaveFolder() {
    std::string folder;
    // On failure the folder is empty, and the folder picker then opens with no start path.
    if (!CUScanRead::GetScanLogFolder(folder))
        folder.clear();
    return folder;
}

int CUDlgFbCarriageTest::CheckSaveFolder(const std::string& folder, int create) {
    // Rejects a folder that is empty, longer than kMaxPathChars, not starting with '/', or holding
    // any character of kFolderRejects; for example, "/scans/a?b" fails on '?'.
    if (folder.empty() || folder.size() > kMaxPathChars || folder[0] != '/' ||
        folder.find_first_of(kFolderRejects) != std::string::npos)
        return 0;
    // With create 0 only the text is checked. With create 1 the folders are also made, and a
    // failure to make them returns 0.
    if (!create)
        return 1;
    return os::CreateFolders(folder) ? 1 : 0;
}

void CUDlgFbCarriageTest::OnKillFocusFolder() {
    // A click on START takes the focus first: START judges the text and says what is wrong,
    // rather than starting with a folder the user did not give.
    if (GetFocus() == IDC_START)
        return;
    const std::string text = GetDlgItemText(IDC_FOLDER);
    // Bad text puts the last accepted folder back into the edit.
    if (CheckSaveFolder(text, 0))
        m_SaveFolder = text;
    else
        SetDlgItemText(IDC_FOLDER, m_SaveFolder);
}

void CUDlgFbCarriageTest::OnBnClickedReference() {
    // UpdateData(true) comes first so that a typed folder becomes the picker's start path.
    if (!UpdateData(true))
        return;
    if (m_SaveFolder.empty())
        m_SaveFolder = GetDefaultSaveFolder();
    std::string start = m_SaveFolder;
    // A trailing slash is added to the start path given to the picker.
    if (!start.empty() && start.back() != '/')
        start += '/';
    char path[kShellPathSize] = {};
    // A start path too long for the buffer is left out, so the picker opens without one. A copied
    // path always keeps a zero terminator, because the copy is shorter than the zeroed buffer.
    if (start.size() < kShellPathSize)
        std::memcpy(path, start.data(), start.size());
    CShellFolder::s_newDialogStyle = 1;
    CShellFolder picker(this);
    if (picker.BrowseForFolder(path))
        m_SaveFolder = path;
    UpdateData(false);
}

void CUDlgFbCarriageTest::OnBnClickedStart() {
    if (!UpdateData(true))
        return;
    // A folder that is bad or cannot be made is said before anything runs.
    if (m_SaveImage && !CheckSaveFolder(m_SaveFolder, 1)) {
        ui::MessageBox(ui::LoadString(kStringBadFolder) + "\n" + m_SaveFolder, ui::MB_OK);
        return;
    }
    m_ScanCount = 0;
    m_Running = 1;
    SetDlgItemText(IDC_COUNT, "0");
    SetDlgItemText(IDC_FILE_NAME, "");
    UpdateControls();
    ClearFlatbedErrorCode(m_pContext->hostAdapterId, m_pContext->targetId);
    // The reader gets the checked folder. Its last file name is cleared so the name box starts
    // empty.
    m_ScanRead.saveFolder = m_SaveFolder;
    m_ScanRead.lastSavedFile.clear();
    SetTimer(kScanTimer, kScanPeriodMs);
    m_ScanTimerId = kScanTimer;
    // With 0 move seconds there is no aging cycle: scans run until STOP, a failure or the limit.
    if (m_MoveSeconds != 0) {
        SetTimer(kCycleTimer, SecondsToMs(m_MoveSeconds));
        m_CycleTimerId = kCycleTimer;
        m_Moving = 1;
    }
}

// First-scan timing saves only scan 0. Interval timing saves when the interval is 0, on each
// multiple of it, and on the last scan of a limit. For example, interval 10 with limit 25 saves
// the scans counted 0, 10, 20 and 24.
int CUDlgFbCarriageTest::ScanOnce() {
    bool save = false;
    if (m_SaveImage) {
        if (m_SaveTiming == 0)
            save = m_ScanCount == 0;
        else
            save = m_SaveInterval == 0 || m_ScanCount % m_SaveInterval == 0 ||
                   (m_ScanLimit != 0 && m_ScanCount + 1 == m_ScanLimit);
    }
    m_ScanRead.saveImage = save ? 1 : 0;
    int resolution = 0, bits = 0;
    uint32_t width = 0, length = 0;
    GetScanParameters(&resolution, &width, &length, &bits);
    return m_ScanRead.ScanImage(resolution, resolution, width, length, bits);
}

void CUDlgFbCarriageTest::KillScanTimer() {
    KillTimer(kScanTimer);
    m_ScanTimerId = 0;
}

void CUDlgFbCarriageTest::KillCycleTimer() {
    KillTimer(kCycleTimer);
    m_CycleTimerId = 0;
}

void CUDlgFbCarriageTest::OnTimerTick(unsigned id) {
    // A cycle tick flips the phase. The end of a move stops scanning and starts the pause timer;
    // the end of a pause resumes scanning and starts the move timer.
    if (id == kCycleTimer) {
        // The scan timer is killed first so no tick from the old phase runs after the flip.
        KillScanTimer();
        KillCycleTimer();
        int next;
        if (m_Moving) {
            m_Running = 0;
            next = m_PauseSeconds;
        } else {
            m_Running = 1;
            next = m_MoveSeconds;
        }
        // m_Moving follows m_Running, so the next cycle tick flips back.
        m_Moving = m_Running;
        SetTimer(kCycleTimer, SecondsToMs(next));
        m_CycleTimerId = kCycleTimer;
        if (m_Running) {
            SetTimer(kScanTimer, kScanPeriodMs);
            m_ScanTimerId = kScanTimer;
        }
        return;
    }
    if (id != kScanTimer)
        return;
    KillScanTimer();
    // A tick already queued when STOP or a pause cleared m_Running does nothing.
    if (!m_Running)
        return;
    // m_Busy spans ScanImage, so UpdateControls, OnOK and OnCancel keep the dialog open while it
    // runs.
    m_Busy = 1;
    const int scanned = ScanOnce();
    m_Busy = 0;
    // A failed scan ends both the test and its aging cycle.
    if (!scanned) {
        m_Running = 0;
        KillCycleTimer();
        UpdateControls();
        return;
    }
    // A STOP during the scan left Start and Close disabled because m_Busy was set; this call
    // re-enables them.
    UpdateControls();
    ++m_ScanCount;
    SetDlgItemText(IDC_COUNT, std::to_string(m_ScanCount));
    SetDlgItemText(IDC_FILE_NAME, m_ScanRead.lastSavedFile);
    // The count stops at INT_MAX so the increment cannot overflow, or at a positive limit; for
    // example, limit 3 stops after the third scan.
    if (m_ScanCount == INT_MAX || (m_ScanLimit > 0 && m_ScanCount >= m_ScanLimit)) {
        m_Running = 0;
        KillCycleTimer();
        UpdateControls();
        return;
    }
    // The sleep blocks the dialog for the insert time before the next scan is scheduled.
    if (m_InsertMs > 0)
        os::Sleep(static_cast<uint32_t>(m_InsertMs));
    // STOP or the aging cycle's pause may have come while the reader pumped.
    if (m_Running) {
        SetTimer(kScanTimer, kScanPeriodMs);
        m_ScanTimerId = kScanTimer;
    }
}

void CUDlgFbCarriageTest::OnBnClickedStop() {
    m_Running = 0;
    KillScanTimer();
    KillCycleTimer();
    UpdateControls();
}

// A pause counts as on through the cycle timer, and m_Busy covers a scan still running after STOP.
bool CUDlgFbCarriageTest::TestOn() const {
    return m_Running || m_Busy || m_CycleTimerId != 0;
}

void CUDlgFbCarriageTest::OnOK() {
    // Enter ends the dialog only when no scan runs or is due.
    if (TestOn())
        return;
    ui::Dialog::OnOK();
}

void CUDlgFbCarriageTest::OnCancel() {
    // Close also waits until a running scan has returned.
    if (!testdlg::CloseAllowed(*this) || m_Busy)
        return;
    ui::Dialog::OnCancel();
}
