// The firmware download window (dialog 191) and its about box (dialog 192): a file opened
// into the engine, sent to the connected scanner with the progress bar and the countdown of
// its flash writing, and the scanner reconnected afterwards.
#pragma once

#include <string>

#include "firmware/firmware_downloader.h"
#include "platform/ui/dialog.h"

class CScannerContext;

class CUDlgDlpro : public ui::Dialog {
public:
    static constexpr unsigned IDD = 191;
    static constexpr unsigned IDC_OPEN_FILE = 1000;
    static constexpr unsigned IDC_TRANSFER_FILE = 1002;
    static constexpr unsigned IDC_ABOUT = 1003;
    static constexpr unsigned IDC_PROGRESS = 1006;
    static constexpr unsigned IDC_STATUS_TEXT = 1007;
    static constexpr unsigned IDC_FILE_NAME = 1008;
    static constexpr unsigned IDC_STATUS_LABEL = 109;
    static constexpr unsigned IDC_PRE = 1029;
    static constexpr unsigned IDC_POST = 1030;
    static constexpr unsigned kTimerId = 1;

    explicit CUDlgDlpro(ui::Dialog* parent = nullptr);

    // Label 109 gets string `labelId` (unless 0), text 1007 string `textId` (empty for 0);
    // "Completed." after an open carries the checksum lines.
    void SetStatus(unsigned labelId, unsigned textId);

    // Fields, in the system's order.
    int m_TransferMode = 0;  // radio 1018: 0 "Use SCSI I/F"
    int m_Imprinter = 0;     // radio 1029: 0 "Pre", 1 "Post"
    CScannerContext* m_pContext = nullptr;
    int m_ServiceFlags = 0;
    int m_Edition = 0;
    int m_Busy = 0;
    CFirmwareDownloader m_Downloader;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnCancel() override;

private:
    void OnOpenFile();
    void OnTransferFile();
    void OnAbout();
    void OnTimerTick(unsigned id);
    // The buttons that start a job or end the window, and the system menu's Close: off
    // while a load or a transfer runs, since the window pumps meanwhile.
    void EnableJobControls(bool enable);
    // The text of "Completed." after an open: the slot byte, the sum and the slot address.
    std::string SumLines() const;
    // Up to ten tries at the scanner after its reboot; true once it is connected.
    bool Reconnect();
};

class CUDlgDlproAbout : public ui::Dialog {
public:
    static constexpr unsigned IDD = 192;

    explicit CUDlgDlproAbout(ui::Dialog* parent = nullptr);

    CScannerContext* m_pContext = nullptr;
    int m_ServiceFlags = 0;
    CFirmwareDownloader* m_pDownloader = nullptr;

    // "%d.%02d" of the program's file version; empty when it cannot be read.
    static std::string ProgramVersionText();
    // The program file's last-write date as "Mon. dd. yyyy"; empty when it cannot be read.
    static std::string ProgramDateText();

protected:
    bool OnInitDialog() override;

private:
    void ShowOpenFile();
    void ShowScanner();
    void ShowUnitVersions();
};
