// The flatbed unit's carriage drive test (189): flatbed scans one after another through the
// scan reader, each image saved or not as chosen, until STOP, the scan limit or a failed
// scan; the aging cycle of [Debug] may alternate scanning and pausing.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/scan_read.h"
#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgFbCarriageTest : public ui::Dialog {
public:
    static constexpr unsigned IDD = 189;
    static constexpr unsigned IDC_PAPER = 1007;
    static constexpr unsigned IDC_START = 1042;
    static constexpr unsigned IDC_STOP = 1043;
    static constexpr unsigned IDC_IMAGE_TYPE = 1046;
    static constexpr unsigned IDC_COUNT = 1319;
    static constexpr unsigned IDC_RESOLUTION = 1320;
    static constexpr unsigned IDC_SAVE_IMAGE = 1324;
    static constexpr unsigned IDC_TIMING_GROUP = 1325;
    static constexpr unsigned IDC_FIRST_SCAN = 1326;
    static constexpr unsigned IDC_EVERY_SCAN = 1327;
    static constexpr unsigned IDC_FOLDER_LABEL = 1328;
    static constexpr unsigned IDC_FOLDER = 1329;
    static constexpr unsigned IDC_REFERENCE = 1330;
    static constexpr unsigned IDC_FILE_LABEL = 1331;
    static constexpr unsigned IDC_FILE_NAME = 1332;
    static constexpr unsigned kScanTimer = 1;
    static constexpr unsigned kCycleTimer = 2;
    static constexpr size_t kMaxFolderChars = 255;

    explicit CUDlgFbCarriageTest(ui::Dialog* parent = nullptr);

    void UpdateControls();
    int ScanOnce();
    // The scan of the chosen image type, resolution and paper size: dpi (the same across
    // and along), width and length in 1/1200 inch, bits per pixel.
    void GetScanParameters(int* resolution, uint32_t* width, uint32_t* length, int* bits) const;
    // The per-user work folder's ScanLog, created when missing; empty when none can be made.
    static std::string GetDefaultSaveFolder();
    // 1 when `folder` is an absolute path of 1 to 260 characters without \ * ? " < >; with
    // `create` a missing folder is created and must exist after.
    static int CheckSaveFolder(const std::string& folder, int create);

    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnBnClickedSaveImageFile();
    void OnBnClickedReference();
    void OnKillFocusFolder();
    void OnTimerTick(unsigned id);

    // Members, in the system's order.
    int m_ImageType = 2;   // 0 black & white, 1 gray, 2 colour
    int m_Resolution = 0;  // 0 600 dpi, 1 300, 2 150
    int m_PaperSize = 1;   // A4
    std::string m_SaveFolder;
    int m_SaveTiming = 0;  // 0 only the first scan, 1 every scan
    int m_SaveImage = 0;
    CScannerContext* m_pContext = nullptr;
    CUScanRead m_ScanRead;
    int m_Running = 0;
    unsigned m_ScanTimerId = 0;
    int m_ScanCount = 0;
    int m_Busy = 0;  // a scan is in progress
    unsigned m_CycleTimerId = 0;
    int m_Moving = 0;
    int m_MoveSeconds = 0;   // [Debug] AgingIntervalTimeMove
    int m_PauseSeconds = 0;  // [Debug] AgingIntervalTimeSleep
    int m_InsertMs = 0;      // [Debug] CarriageInsertTime
    int m_SaveInterval = 0;  // [Debug] RR565SaveImgInterval
    int m_ScanLimit = 0;     // [Debug] CarriageTest; 0: none

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void FollowSaveCheck();
    void KillScanTimer();
    void KillCycleTimer();
    // While the test is on (scanning, mid-scan or in the aging cycle's pause) the dialog
    // does not end.
    bool TestOn() const;
};
