// The settings dialog of the status companion (dialog 102): task tray, error notification,
// pop-ups, the audible alert and its sound file, and the error-log folder.
#pragma once

#include <string>

#include "common/companion_settings.h"
#include "platform/ui/dialog.h"

inline constexpr unsigned IDD_HALVOSET_DIALOG = 102;

inline constexpr unsigned IDC_ERR_POPUP = 1000;      // "Error &Notification" <-> errPopup
inline constexpr unsigned IDC_ERR_SOUND = 1001;      // "&Audible Error Alert"
inline constexpr unsigned IDC_RESIDENT = 1002;       // load to the task tray
inline constexpr unsigned IDC_LOG_FOLDER = 1003;     // edit
inline constexpr unsigned IDC_LOG_BROWSE = 1004;     // "R&eference..."
inline constexpr unsigned IDC_LOG_LABEL = 1005;      // "Error &log file folder"
inline constexpr unsigned IDC_STARTUP_GROUP = 1006;  // "Load on start up"
inline constexpr unsigned IDC_ERR_BALLOON = 1008;    // "Error &Pop-Up" <-> errBalloon
inline constexpr unsigned IDC_SOUND_LABEL = 1011;    // "&Caution sound file"
inline constexpr unsigned IDC_SOUND_FILE = 1012;     // edit
inline constexpr unsigned IDC_SOUND_BROWSE = 1013;   // "&Reference..."
inline constexpr unsigned IDC_HALVOSET_HELP = 1150;  // hidden in every state

inline constexpr unsigned IDR_MAINFRAME = 128;

// The window class and property of Fenwarde's window.
inline constexpr char kFenwardeWindowClass[] = "ZBFenwardeWindowClass";
inline constexpr char kFenwardeWindowProperty[] = "ZBFenwardeWindowClass";

// The longest path the 260-byte registry field holds with its terminator, in bytes: the
// edits count bytes, since one character of a path takes up to four.
inline constexpr size_t kPathFieldMaxBytes = kCompanionTextSize - 1;

// The length of the longest prefix of `text` of at most `maxBytes` bytes that ends after a
// whole UTF-8 character.
size_t FitUtf8(std::string_view text, size_t maxBytes);

class CHalvosetDlg : public ui::Dialog {
public:
    explicit CHalvosetDlg(ui::Dialog* parent = nullptr);

    // The shell version as major * 100 + minor.
    static int GetShellVersion();
    // What GetShellVersion answers: no shell library is there to ask (tests change it).
    static int s_ShellVersion;

    void UpdateControlStates();
    void OnOptionClicked();
    void OnBrowseLogFolder();
    void OnBrowseSoundFile();
    void OnHelp();

    int m_ErrBalloon = 1;
    int m_ErrPopup = 1;
    int m_ErrSound = 1;
    int m_Resident = 1;
    std::string m_LogFolder;
    std::string m_SoundFile;
    unsigned m_hIcon = IDR_MAINFRAME;
    CompanionSettings m_Settings{};
    int m_ShellVersion = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

private:
    void OnPaintWindow();
    void OnDestroyWindow();
    // Keeps an edit's path within the registry field, cut after a whole character.
    void FitPathEdit(unsigned id);
};
