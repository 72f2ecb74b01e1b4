/*
 * Runs a line-sensor test on the scanner and graphs the samples of each side and colour channel.
 * Start locks the scanner, checks that it is idle, turns sleep off for some models, and sets
 * shading, gain levels and a test mode according to the model group. It then arms a timer. Each
 * Tick reads a line into the shared CisLineBuffers, redraws the CLineGraphView and re-arms the
 * timer. Stop undoes Start group by group and unlocks. The model code also decides the pixel
 * count, which controls are shown, how gains are read and where the paper markers fall.
 */
#include "diagnostics/cis_focus_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/remembered_settings.h"
#include "common/units.h"
#include "platform/os/ini.h"
#include "platform/os/messages.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scanner/level_records.h"
#include "scanner/model_sets.h"
#include "scanner/scanner_context.h"
#include "scanner/scanner_status.h"
#include "scsi/scanner_lock.h"
#include "scsi/sensor_commands.h"
#include "scsi/test_commands.h"

using namespace line_graph;

namespace {

// Controls of dialog 149 beyond the view's.
constexpr unsigned IDC_START = 1042;
constexpr unsigned IDC_STOP = 1043;
constexpr unsigned IDC_SAVE = 1008;
constexpr unsigned IDC_REVISE = 1004;
constexpr unsigned IDC_REVISE_ALL_CLEAR = 1005;
constexpr unsigned IDC_300DPI = 1200;
constexpr unsigned IDC_600DPI = 1201;
constexpr unsigned IDC_COLOR = 1202;
constexpr unsigned IDC_GRAY = 1023;
constexpr unsigned IDC_R = 1211;
constexpr unsigned IDC_G = 1212;
constexpr unsigned IDC_B = 1213;
constexpr unsigned IDC_GAIN = 1180;
constexpr unsigned IDC_GAIN_SPIN = 1191;
constexpr unsigned IDC_GAIN_LABEL = 1215;
constexpr unsigned IDC_SHADING = 1214;
constexpr unsigned IDC_OFFSET_LABEL = 1345;
constexpr unsigned IDC_OFFSET = 1346;
constexpr unsigned IDC_OFFSET_SPIN = 1347;
constexpr unsigned IDC_TEST_RANGE_LABEL = 1337;
constexpr unsigned IDC_EFFECTIVE = 1219;
constexpr unsigned IDC_POSSIBLE = 1220;
constexpr unsigned IDC_TEST_RANGE_TEXT = 1336;
constexpr unsigned IDC_LINE_CYCLE_LABEL = 1317;
constexpr unsigned IDC_LINE_CYCLE = 1182;
constexpr unsigned IDC_LINE_MODE_GROUP = 1263;
// The index of a radio is the line-mode number handed to OnLineMode and exchanged into
// m_Files.lineMode, so this order must match the mode values.
constexpr unsigned kLineModeRadios[] = {1266, 1267, 1282, 1283};
// Index 0 shows the raw line, 1 the white reference and 2 the black reference. The same index
// selects the buffer in GraphSettings and the caption in OnReviseRadio.
constexpr unsigned kReviseRadios[] = {1221, 1222, 1223};

constexpr unsigned kStringFocus = 3272;
constexpr unsigned kStringImageSensorOutput = 3241;
constexpr unsigned kStringInUse = 5094;

// Model groups of the tool.
constexpr ModelSet kGroupB = Codes({13}) | Range(17, 24) | Codes({28, 29});
constexpr ModelSet kGroupC = Range(33, 35);
constexpr ModelSet kGroupD1 = Range(37, 39);
constexpr ModelSet kGroupD2 = Range(40, 43);
constexpr ModelSet kWide = Codes({42, 43});
constexpr ModelSet kColourPair = Codes({22, 23});

bool In(ModelSet set, int code) {
    return InSet(set, code);
}

// The first matching set wins. For example, code 18 gives 7134 in focus mode and 7488 otherwise,
// and code 22 gives 7301 or 7488. kGroupD2 depends only on the resolution (1 means 600 dpi), and
// an unknown code gets 7120.
int FocusPixelCount(int code, int focus, int resolution) {
    if (In(Codes({13, 18, 20, 21, 24, 28, 29}), code))
        return focus ? 7134 : 7488;
    if (code == 14)
        return 5360;
    if (In(Codes({17, 19}), code))
        return focus ? 5262 : 5616;
    if (In(kColourPair, code))
        return focus ? 7301 : 7488;
    if (In(kGroupC, code))
        return 5000;
    if (In(kGroupD1, code))
        return 5400;
    if (In(kGroupD2, code))
        return resolution == 1 ? kPixels600 : kPixels300;
    return 7120;
}

// Rounds half up only for non-negative values. For example, 1305.1 becomes 1305, while -1.5 would
// become -1.
int Round(double v) {
    return static_cast<int>(v + 0.5);
}

}  // namespace

// m_Lines is created before m_View, which is built with callbacks into this dialog. m_Sleep starts
// from the context's timers, so Stop always has settings to write back.
CDlgCisFocus::CDlgCisFocus(CScannerContext* context, ui::Dialog* parent)
    : ui::Dialog(IDD_CIS_FOCUS, parent),
      m_Lines(std::make_unique<CisLineBuffers>()),
      m_View(
          *this, [this](int side) { return GraphSettings(side); }, ViewRules(this)),
      m_pContext(context) {
    m_Sleep = StartingTimers(context);
    m_Files.lines = m_Lines.get();
    // The line-file code calls this to move values between the fields and the controls. After a
    // load (save false), the new pixel count is also shown.
    m_Files.exchange = [this](bool save) {
        UpdateData(save);
        if (!save)
            ShowPixelCount();
    };

    m_View.Wire();
    OnClicked(IDC_START, [this] { Start(); });
    OnClicked(IDC_STOP, [this] { Stop(); });
    OnClicked(IDC_SAVE, [this] { OnSave(); });
    OnClicked(IDC_REVISE, [this] { OnRevise(); });
    OnClicked(IDC_REVISE_ALL_CLEAR, [this] {
        m_Files.ReviseAllClear();
        Redraw();
    });
    for (unsigned id : {kFront, kBack})
        OnClicked(id, [this] { OnSide(); });
    for (unsigned id : {IDC_COLOR, IDC_GRAY})
        OnClicked(id, [this] { OnColour(); });
    for (unsigned id : {IDC_300DPI, IDC_600DPI})
        OnClicked(id, [this] { OnResolution(); });
    OnClicked(IDC_SHADING, [this] { OnShading(); });
    for (int mode = 0; mode < 4; ++mode)
        OnClicked(kLineModeRadios[mode], [this, mode] { OnLineMode(mode); });
    for (int view = 0; view < 3; ++view)
        OnClicked(kReviseRadios[view], [this, view] { OnReviseRadio(view); });
    for (unsigned id : {IDC_EFFECTIVE, IDC_POSSIBLE})
        OnClicked(id, [this] { OnTestRange(); });
    // Each colour box updates its flag and redraws at once, even while a test runs.
    for (auto [id, flag] : {std::pair{IDC_R, &m_R}, {IDC_G, &m_G}, {IDC_B, &m_B}}) {
        OnClicked(id, [this, id, flag] {
            *flag = IsDlgButtonChecked(id);
            Redraw();
        });
    }
    OnCommand(IDC_GAIN, ui::EN_CHANGE, [this] {
        // The dialog's own writes (the initialisation's, a side's gain shown) are no user's
        // change.
        if (m_WritingGain || !m_View.m_Initialised || GetDlgItemText(IDC_GAIN).empty())
            return;
        UpdateData(true);
        // A typed gain becomes the stored gain of both sides, clamped to a byte.
        m_FrontGain = m_BackGain = static_cast<uint8_t>(std::clamp(m_Gain, 0, 255));
    });
    OnDeltaPos(IDC_GAIN_SPIN, [this](ui::NMUPDOWN& nm) -> intptr_t {
        // The value moves against iDelta and stays within 0..255.
        m_Gain = std::clamp(m_Gain - nm.iDelta, 0, 255);
        SetDlgItemInt(IDC_GAIN, m_Gain);
        return 0;
    });
    OnTimer([this](unsigned id) {
        if (id == kTimerId)
            Tick();
    });
    OnPaint([this] {
        if (m_View.m_Initialised && !m_Running)
            Redraw();
    });
    OnSysCommand([this](unsigned id) {
        // The system menu's Close is disabled while the test runs.
        return (id & 0xFFF0) == os::SC_CLOSE && m_Running;
    });
    OnDestroy([this] { OnDestroyWindow(); });
}

CDlgCisFocus::~CDlgCisFocus() = default;

CLineGraphView::Rules CDlgCisFocus::ViewRules(CDlgCisFocus* self) {
    CLineGraphView::Rules r;
    r.spinsKeepOrder = true;
    r.limitMoveWidth = [self](int w, int n) {
        // Models that read at most n pixels cannot scroll a window wider than n; it is cut to n -
        // 1.
        if (In(Codes({14, 17, 19}) | kGroupD1 | kGroupD2, self->m_pContext->modelCode) && w > n)
            return n - 1;
        return w;
    };
    r.keepX = {IDC_SHADING, IDC_OFFSET_LABEL, IDC_OFFSET, IDC_OFFSET_SPIN};
    r.moveRightDown = {IDC_START,       IDC_STOP,   ui::IDCANCEL,         IDC_SAVE,
                       kLastPixelLabel, IDC_REVISE, IDC_REVISE_ALL_CLEAR, IDC_LINE_MODE_GROUP};
    for (unsigned id : kReviseRadios)
        r.moveRightDown.push_back(id);
    for (unsigned id : kLineModeRadios)
        r.moveRightDown.push_back(id);
    // The statistics labels 1224..1261 and 1268..1279 are moved together with the buttons,
    // although OnInitDialog hides them.
    for (unsigned id = 1224; id <= 1261; ++id)
        r.moveRightDown.push_back(id);
    for (unsigned id = 1268; id <= 1279; ++id)
        r.moveRightDown.push_back(id);
    return r;
}

uint8_t CDlgCisFocus::Ha() const {
    return m_pContext->hostAdapterId;
}
uint8_t CDlgCisFocus::Target() const {
    return m_pContext->targetId;
}

std::string CDlgCisFocus::IniPath() const {
    return GetKpTremIniPath();
}

void CDlgCisFocus::DoDataExchange(ui::DataExchange& dx) {
    m_View.Exchange(dx);
    ui::DDX_Radio(dx, IDC_300DPI, m_Files.resolution);
    ui::DDX_Radio(dx, IDC_COLOR, m_Files.gray);
    ui::DDX_Check(dx, IDC_R, m_R);
    ui::DDX_Check(dx, IDC_G, m_G);
    ui::DDX_Check(dx, IDC_B, m_B);
    // The flag is raised only while the field is copied into the control, so the EN_CHANGE this
    // write causes is not taken as a user edit.
    m_WritingGain = !dx.SaveAndValidate();
    ui::DDX_Text(dx, IDC_GAIN, m_Gain);
    m_WritingGain = false;
    ui::DDV_MinMaxInt(dx, m_Gain, 0, 255);
    ui::DDX_Text(dx, IDC_OFFSET, m_Offset);
    ui::DDV_MinMaxInt(dx, m_Offset, 0, 65535);
    ui::DDX_Radio(dx, kReviseRadios[0], m_ReviseSelection);
    ui::DDX_Radio(dx, kLineModeRadios[0], m_Files.lineMode);
    ui::DDX_Check(dx, IDC_SHADING, m_Files.shading);
    ui::DDX_Text(dx, IDC_LINE_CYCLE, m_LineCycle);
    ui::DDV_MinMaxInt(dx, m_LineCycle, 150, 2000);
    ui::DDX_Radio(dx, IDC_EFFECTIVE, m_TestRange);
}

void CDlgCisFocus::SetPixelCount(int count) {
    // The count is kept between 1 and the buffer length, so no draw or copy runs past
    // kCisLineSamples.
    m_Files.pixelCount = std::clamp(count, 1, kCisLineSamples);
    m_View.m_PixelCount = m_Files.pixelCount;
}

void CDlgCisFocus::ShowGainSet() {
    for (unsigned id : {IDC_R, IDC_G, IDC_B, IDC_GAIN_LABEL, IDC_GAIN, IDC_GAIN_SPIN})
        ShowItem(id, true);
    // Red and green start shown and blue hidden each time the gain set appears.
    m_R = m_G = 1;
    m_B = 0;
}

bool CDlgCisFocus::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const int code = m_pContext->modelCode;
    m_Files.modelCode = code;
    m_Files.product = m_pContext->productId;
    m_Files.focusMode = m_FocusMode;

    // The line-cycle and test-range controls are hidden and disabled for every model.
    for (unsigned id : {IDC_LINE_CYCLE, IDC_LINE_CYCLE_LABEL, IDC_TEST_RANGE_LABEL, IDC_EFFECTIVE,
                        IDC_POSSIBLE, IDC_TEST_RANGE_TEXT}) {
        ShowItem(id, false);
        EnableItem(id, false);
    }
    // In focus mode only the listed groups change the resource's title. Outside focus mode,
    // kGroupD2 gets the focus title and every other model gets the sensor-output title.
    if (m_FocusMode) {
        if (In(kColourPair | kGroupC | kGroupD1 | kGroupD2, code))
            SetWindowText(ui::LoadString(kStringFocus));
    } else {
        SetWindowText(ui::LoadString(In(kGroupD2, code) ? kStringFocus : kStringImageSensorOutput));
    }
    for (unsigned id : {IDC_300DPI, IDC_600DPI, IDC_COLOR, IDC_GRAY, IDC_OFFSET_LABEL, IDC_OFFSET,
                        IDC_OFFSET_SPIN}) {
        ShowItem(id, false);
        EnableItem(id, false);
    }
    if (code == 38) {
        ShowItem(kFront, false);
        ShowItem(kBack, false);
    }
    // These values feed the paper markers that GraphSettings draws when m_ServiceFlag is set.
    if (m_ServiceFlag && In(kGroupB | kGroupD1 | kGroupD2, code)) {
        m_AdjustValues.Init(m_pContext);
        m_AdjustValues.Read();
    }
    m_Debug.Load();
    for (unsigned id : {IDC_R, IDC_G, IDC_B, IDC_SHADING})
        ShowItem(id, false);

    SetPixelCount(FocusPixelCount(code, m_FocusMode, m_Files.resolution));
    if (In(kGroupB, code)) {
        if (!m_FocusMode) {
            ShowGainSet();
            ShowItem(IDC_SHADING, true);
        }
    } else if (code == 14) {
    } else if (In(kGroupC | kGroupD1, code)) {
        ShowGainSet();
    } else if (In(kGroupD2, code)) {
        for (unsigned id : {IDC_300DPI, IDC_600DPI}) {
            ShowItem(id, true);
            EnableItem(id, true);
        }
        ShowGainSet();
        if (!m_FocusMode)
            ShowItem(IDC_SHADING, true);
        if (In(kWide, code)) {
            for (unsigned id :
                 {IDC_COLOR, IDC_GRAY, IDC_OFFSET_LABEL, IDC_OFFSET, IDC_OFFSET_SPIN}) {
                ShowItem(id, true);
                EnableItem(id, true);
            }
        }
    } else {
        for (unsigned id : {IDC_GAIN_LABEL, IDC_GAIN, IDC_GAIN_SPIN})
            ShowItem(id, false);
    }
    for (unsigned id = 1224; id <= 1261; ++id)
        ShowItem(id, false);
    for (unsigned id = 1268; id <= 1279; ++id)
        ShowItem(id, false);
    ShowItem(IDC_LINE_MODE_GROUP, false);
    for (unsigned id : kLineModeRadios)
        ShowItem(id, false);
    for (unsigned id : kReviseRadios)
        ShowItem(id, false);
    ShowItem(IDC_REVISE, false);
    ShowItem(IDC_REVISE_ALL_CLEAR, false);

    // Debug widths greater than zero override the model's pixel count from above.
    if (m_Debug.cisFocusWidth > 0)
        SetPixelCount(m_Debug.cisFocusWidth);
    if (m_Debug.cisFocusLRMargin > 0)
        m_LeftRightMargin = m_Debug.cisFocusLRMargin;

    const std::string ini = IniPath();
    const int n = PixelCount();
    // The saved range defaults to the whole line, 1..n.
    const int start = os::GetPrivateProfileInt("Setup", "CISFocusStart", 1, ini.c_str());
    const int end = os::GetPrivateProfileInt("Setup", "CISFocusEnd", n, ini.c_str());
    m_View.m_DispMode = os::GetPrivateProfileInt("Setup", "CISFocusDispMode", 0, ini.c_str());
    m_View.SetLimitedRange(start, end);

    // Only a failed kGroupC block read returns false. The rest of the setup is then skipped, and
    // m_View.m_Initialised stays false, so painting and gain edits do nothing.
    if (!ReadGains())
        return true;

    // For example, kGroupB gets guides at 35 and 15, and codes 14..16, 25..27 and 32 get 45 and 5.
    // Other models get 60 and 10, and the Debug keys override each default.
    int line1 = 60, line2 = 10;
    if (In(kGroupB, code)) {
        line1 = 35;
        line2 = 15;
    } else if (In(Range(14, 16) | Range(25, 27) | Codes({32}), code)) {
        line1 = 45;
        line2 = 5;
    }
    m_GuideLine1 = os::GetPrivateProfileInt("Debug", "CISFocusLine1", line1, ini.c_str());
    m_GuideLine2 = os::GetPrivateProfileInt("Debug", "CISFocusLine2", line2, ini.c_str());
    m_TimerPeriod = os::GetPrivateProfileInt("Debug", "CISFocusTimer", 100, ini.c_str());
    m_TimedSave = os::GetPrivateProfileInt("Debug", "CISFocusTimerSave", 0, ini.c_str());
    m_AllPixels = os::GetPrivateProfileInt("Debug", "CISFocusAllPix", 1, ini.c_str());

    m_View.SetSpinRanges();
    SetRange(IDC_OFFSET_SPIN, 0, 65535);
    m_View.KeepGeometry();

    EnableItem(IDC_STOP, false);
    // Paint redraws and gain edits take effect only from here on.
    m_View.m_Initialised = true;
    m_Running = 0;
    m_View.UpdateScrollBar();
    ClearSamples();
    std::memset(m_Lines->raw, 0, sizeof m_Lines->raw);
    std::memset(m_Lines->white, 0, sizeof m_Lines->white);
    std::memset(m_Lines->black, 0, sizeof m_Lines->black);

    std::string revise = os::GetPrivateProfileString("Setup", "CISReviceDataPath", "", ini.c_str());
    if (!revise.empty())
        m_Files.reviseFolder = revise;
    std::string data = os::GetPrivateProfileString(
        "Setup", m_FocusMode ? "CISFocusDataFile" : "IMGSensorOutFile", "", ini.c_str());
    if (!data.empty()) {
        m_Files.lastDataFile = data;
        // A loaded file may carry gray or shading settings; models outside kWide offer neither, so
        // both are reset after the load.
        if (m_Files.ReadLineFile(data, 0, kCisSamples)) {
            if (!In(kWide, code)) {
                m_Files.gray = 0;
                m_Files.shading = 0;
            }
            m_View.m_PixelCount = PixelCount();
            m_View.RangeRefresh(false);
        }
    }
    // A dark line mode restored from the file disables the revise radios, as OnLineMode does.
    if (IsDarkLineMode(m_Files.lineMode)) {
        UpdateData(false);
        for (unsigned id : kReviseRadios)
            EnableItem(id, false);
    }
    m_View.RangeRefresh(false);
    // Revision starts out covering the whole line.
    m_Files.reviseStart = 0;
    m_Files.reviseEnd = PixelCount();
    m_Files.blackReviseActive = 0;
    return true;
}

bool CDlgCisFocus::ReadGains() {
    const int code = m_pContext->modelCode;
    uint8_t block[kLevelBlockLength] = {};
    // Front and back bytes alternate in the block. For example, smallest(0, 3) takes bytes 0, 2
    // and 4, and smallest(1, 3) takes bytes 1, 3 and 5. A block {40, 50, 30, 60, 35, 55} gives
    // front 30 and back 50.
    auto smallest = [&](int first, int count) {
        uint8_t v = 255;
        for (int i = 0; i < count; ++i)
            v = std::min(v, block[first + 2 * i]);
        return v;
    };
    // In this branch front and back sit at bytes 0 and 4; WriteLevels(2) writes the same two
    // bytes.
    if (!m_FocusMode && In(Codes({13}) | Range(17, 21) | Codes({24, 28, 29}) | kGroupD2, code)) {
        // A failed read here leaves the gains as they were and still returns true.
        if (ReadLevelBlock(Ha(), Target(), block)) {
            m_FrontGain = block[0];
            m_BackGain = block[4];
        }
    } else if (!m_FocusMode && In(kColourPair, code)) {
        if (ReadLevelBlock(Ha(), Target(), block)) {
            for (int i = 0; i < 6; ++i)
                m_SavedLevels[i] = block[i];
            m_HaveSavedLevels = true;
            m_FrontGain = smallest(0, 3);
            m_BackGain = smallest(1, 3);
        }
    } else if (In(kGroupC, code)) {
        if (!ReadLevelBlock(Ha(), Target(), block))
            return false;
        m_FrontGain = smallest(0, 6);
        m_BackGain = smallest(1, 6);
    } else if (In(kGroupD1, code)) {
        if (ReadLevelBlock(Ha(), Target(), block)) {
            m_FrontGain = smallest(0, 3);
            m_BackGain = smallest(1, 3);
        }
    }
    // The gain edit always opens on the front side's value.
    m_Gain = m_FrontGain;
    UpdateData(false);
    return true;
}

bool CDlgCisFocus::WriteLevels(int count) {
    uint8_t block[kLevelBlockLength] = {};
    const uint8_t gain = static_cast<uint8_t>(std::clamp(m_Gain, 0, 255));
    // A count of 2 fills only bytes 0 and 4. Any other count fills that many leading bytes (6 or
    // 12 in Start), and the rest of the block is sent as zeros.
    if (count == 2) {
        block[0] = block[4] = gain;
    } else {
        std::fill(block, block + count, gain);
    }
    if (WriteLevelBlock(Ha(), Target(), block))
        return true;
    // Stop clears the test mode and unlocks the scanner; the false return makes Start end at once.
    Stop();
    return false;
}

void CDlgCisFocus::Start() {
    const int code = m_pContext->modelCode;
    int lock = AcquireScanner(Ha(), Target(), 5, 1000);
    // From here every early return must unlock the scanner. The returns below do so through
    // ReleaseScanner, or through Stop when WriteLevels or the test mode fails.
    if (!ReportAcquireError(Ha(), Target(), lock, 0))
        return;
    if (In(kGroupC, code))
        m_pContext->WakeUp();
    if (In(kGroupD1, code)) {
        // kGroupD1 has its sleep test mode set on and then off before the status read.
        SetTestMode(Ha(), Target(), kTestSleep, 1, 0, 0, 0);
        SetTestMode(Ha(), Target(), kTestSleep, 0, 0, 0, 0);
    }
    CScannerStatus status;
    status.context = m_pContext;
    if (!status.Read(0)) {
        ReleaseScanner();
        return;
    }
    // Status 1 or 2 means the scanner is busy, so the test is refused.
    if (status.statusByte0 == 1 || status.statusByte0 == 2) {
        ui::MessageBox(ui::LoadString(kStringInUse), ui::MB_OK);
        ReleaseScanner();
        return;
    }
    if (!UpdateData(true)) {
        ReleaseScanner();
        return;
    }
    // This must agree with the condition in Stop: only models that saved m_Sleep here have it
    // written back there.
    const bool keepsSleep = !In(kGroupC | kGroupD2, code);
    if (keepsSleep) {
        CSleepTimerSettings sleep = StartingTimers(m_pContext);
        if (!sleep.Read()) {
            ReleaseScanner();
            return;
        }
        m_Sleep = sleep;
        m_pContext->WakeUp();
        // Only the copy written to the scanner has sleep turned off; m_Sleep keeps the original
        // for Stop.
        sleep.sleepOn = 0;
        sleep.Write();
    }

    m_Running = 1;
    EnableItem(IDC_STOP, true);
    SetFocus(IDC_STOP);
    EnableItem(IDC_START, false);
    EnableItem(ui::IDCANCEL, false);
    EnableSystemMenuClose(false);

    // The colour pair belongs to kGroupB, so it also gets this shading call before its own branch
    // below.
    if (In(kGroupB, code)) {
        if (m_FocusMode)
            SetShadingCorrectionEx(Ha(), Target(), 0, 1);
        else
            SetShadingCorrectionEx(Ha(), Target(), 1, m_Files.shading);
    }
    if (In(kGroupD1, code) && m_AllPixels)
        SetShadingCorrection(Ha(), Target(), 1);

    const int mode = m_Files.lineMode;
    const bool dark = IsDarkLineMode(mode);
    // In a dark line mode the line cycle is sent first, ten times the field's value: 150 gives
    // "linecycle 1500". The reply is read and ignored. The parameter is 0xFF for VMDK, or for a
    // non-dark mode when the black reference view is chosen.
    auto testModeA = [&](bool lineCycle) {
        if (lineCycle && dark) {
            char text[32];
            std::snprintf(text, sizeof text, "linecycle %d\r", m_LineCycle * 10);
            SendTextCommand(Ha(), Target(), text);
            uint8_t reply[256] = {};
            uint32_t length = sizeof reply;
            ReadTextCommandReply(Ha(), Target(), reply, &length);
        }
        int parameter = mode == kLineModeVmdk ? 0xFF : 0;
        if (!dark)
            parameter = m_ReviseSelection == 2 ? 0xFF : 0;
        m_pFocusTest->SetTestMode(1, parameter, dark ? 1 : 0, 0, 0);
    };
    // The colour pair writes its levels before the test mode, whereas kGroupC and kGroupD1 write
    // them after.
    if (In(kColourPair, code) && !m_FocusMode) {
        for (unsigned id : {IDC_GAIN, IDC_GAIN_SPIN, IDC_SHADING})
            EnableItem(id, false);
        if (!WriteLevels(6))
            return;
        testModeA(true);
    } else if (In(kGroupC | kGroupD1, code)) {
        EnableItem(IDC_GAIN, false);
        EnableItem(IDC_GAIN_SPIN, false);
        testModeA(false);
        if (!WriteLevels(In(kGroupC, code) ? 12 : 6))
            return;
    } else if (In(kGroupD2, code)) {
        if (In(kWide, code)) {
            for (unsigned id : {IDC_OFFSET_LABEL, IDC_OFFSET, IDC_OFFSET_SPIN})
                EnableItem(id, false);
        }
        SetShadingCorrectionEx(Ha(), Target(), 1, m_Files.shading);
        for (unsigned id : {IDC_GAIN, IDC_GAIN_SPIN, IDC_300DPI, IDC_600DPI, IDC_COLOR, IDC_GRAY})
            EnableItem(id, false);
        // optionA is 1 at 600 dpi.
        const int optionA = m_Files.resolution == 1 ? 1 : 0;
        int ok = 1;
        if (mode == kLineModeVmdk)
            m_pFocusTest->SetTestMode(1, 0xFF, 1, optionA, 0);
        else if (mode == kLineModeMeiko)
            m_pFocusTest->SetTestMode(1, 0, 1, optionA, 0);
        else if (m_ReviseSelection == 2)
            m_pFocusTest->SetTestMode(1, 0xFF, 0, optionA, 0);
        else
            ok = m_pFocusTest->SetTestMode(1, 0, 0, optionA, m_Files.gray ? 1 : 0);
        if (!ok) {
            Stop();
            return;
        }
        if (!WriteLevels(2))
            return;
        EnableItem(IDC_SHADING, false);
    } else {
        // The remaining models, including the rest of kGroupB, code 14 and unknown codes, end up
        // here.
        testModeA(true);
        if (!m_FocusMode && In(Codes({13}) | Range(17, 21) | Codes({24, 28, 29}), code)) {
            EnableItem(IDC_SHADING, false);
            if (!WriteLevels(2))
                return;
        }
    }
    for (unsigned id : kReviseRadios)
        EnableItem(id, false);
    for (unsigned id : kLineModeRadios)
        EnableItem(id, false);
    // The period is never below 1 ms, even if the ini holds 0 or less.
    SetTimer(kTimerId, static_cast<uint32_t>(std::max(m_TimerPeriod, 1)));
}

bool CDlgCisFocus::ReadLine() {
    const int code = m_pContext->modelCode;
    const int n = PixelCount();
    // Without reference lines only channel 0 of each side is filled, copied from the test's front
    // and back lines.
    if (!UsesReferenceLines(code, m_FocusMode)) {
        if (!m_pFocusTest->ReadLines())
            return false;
        ClearSamples();
        for (int i = 0; i < n; ++i) {
            m_Lines->samples[CisLineIndex(0, 0)][i] = m_pFocusTest->frontLine[i];
            m_Lines->samples[CisLineIndex(1, 0)][i] = m_pFocusTest->backLine[i];
        }
        return true;
    }
    int channel0Only = 0, wide = 0;
    // A wide model in gray reads channel 0 alone, and one with shading off asks for the wide read.
    if (In(kWide, code)) {
        channel0Only = m_Files.gray;
        wide = m_Files.shading ? 0 : 1;
    }
    if (!m_pReferenceReader->ReadLines(channel0Only, wide))
        return false;
    // The channels not read stay zero: the reader keeps an earlier capture's there.
    ClearSamples();
    const int channels = channel0Only ? 1 : 3;
    for (int face = 0; face < 2; ++face)
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy(m_Lines->samples[CisLineIndex(face, ch)],
                        m_pReferenceReader->lines[CReferenceReader::Slot(face, ch)],
                        static_cast<size_t>(n) * sizeof(uint16_t));
    return true;
}

void CDlgCisFocus::Tick() {
    // The timer is stopped while the line is read so that a slow read cannot stack up ticks; it is
    // re-armed only if no Stop ran in between.
    KillTimer(kTimerId);
    if (!ReadLine()) {
        Stop();
        return;
    }
    Redraw();
    if (m_TimedSave)
        m_Files.WriteLineFile(m_Files.MakeTimedSaveName(), kCisSamples);
    if (m_Running)
        SetTimer(kTimerId, static_cast<uint32_t>(std::max(m_TimerPeriod, 1)));
}

void CDlgCisFocus::Stop() {
    const int code = m_pContext->modelCode;
    KillTimer(kTimerId);
    m_Running = 0;
    // Each step mirrors a part of Start for the same model group, turning off what Start turned
    // on.
    if (In(kGroupB, code) && !m_FocusMode) {
        SetShadingCorrectionEx(Ha(), Target(), 0, 1);
        EnableItem(IDC_SHADING, true);
    }
    if (In(kGroupD1 | kGroupD2, code) && m_AllPixels)
        SetShadingCorrection(Ha(), Target(), 0);
    if (In(kColourPair | kGroupC | kGroupD1, code)) {
        m_pFocusTest->SetTestMode(0, 0, 0, 0, 0);
        EnableItem(IDC_GAIN, true);
        EnableItem(IDC_GAIN_SPIN, true);
    } else if (In(kGroupD2, code)) {
        m_pFocusTest->SetTestMode(0, 0, 0, m_Files.resolution == 1 ? 1 : 0, 0);
        for (unsigned id : {IDC_GAIN, IDC_GAIN_SPIN, IDC_300DPI, IDC_600DPI})
            EnableItem(id, true);
        if (In(kWide, code)) {
            EnableItem(IDC_COLOR, m_Files.resolution == 1);
            EnableItem(IDC_GRAY, m_Files.resolution == 1);
            for (unsigned id : {IDC_OFFSET_LABEL, IDC_OFFSET, IDC_OFFSET_SPIN})
                EnableItem(id, !m_Files.shading);
        }
        if (!m_FocusMode)
            EnableItem(IDC_SHADING, true);
    } else {
        m_pFocusTest->SetReferenceTestMode(0, 0);
    }
    EnableItem(IDC_START, true);
    SetFocus(IDC_START);
    EnableItem(IDC_STOP, false);
    EnableItem(ui::IDCANCEL, true);
    EnableSystemMenuClose(true);
    // The same condition as in Start, so the saved timers are written back only where they were
    // read.
    if (!In(kGroupC | kGroupD2, code))
        m_Sleep.Write();
    const bool dark = IsDarkLineMode(m_Files.lineMode);
    for (unsigned id : kReviseRadios)
        EnableItem(id, !dark);
    for (unsigned id : kLineModeRadios)
        EnableItem(id, true);
    // The scanner is unlocked last, after every command that Stop sends.
    ReleaseScanner();
}

// Enter does nothing; the dialog closes only through Cancel.
void CDlgCisFocus::OnOK() {}

void CDlgCisFocus::OnCancel() {
    // Escape while the test runs leaves the dialog as it is: Close is disabled then.
    if (m_Running)
        return;
    // The graph's range and display mode are remembered for the next opening, as read back in
    // OnInitDialog.
    SaveRememberedValues({{"Setup", "CISFocusStart", std::to_string(m_View.m_Start)},
                          {"Setup", "CISFocusEnd", std::to_string(m_View.m_End)},
                          {"Setup", "CISFocusDispMode", std::to_string(m_View.m_DispMode)}},
                         IniPath());
    EndDialog(ui::IDCANCEL);
}

void CDlgCisFocus::OnDestroyWindow() {
    if (m_Running)
        Stop();
    // The saved levels exist only if ReadGains read them, so a failed read is never followed by
    // this write.
    if (In(kColourPair, m_pContext->modelCode) && !m_FocusMode && m_HaveSavedLevels) {
        uint8_t block[kLevelBlockLength] = {};
        for (int i = 0; i < 6; ++i)
            block[i] = static_cast<uint8_t>(m_SavedLevels[i]);
        WriteLevelBlock(Ha(), Target(), block);
    }
}

void CDlgCisFocus::ClearSamples() {
    std::memset(m_Lines->samples, 0, sizeof m_Lines->samples);
}

void CDlgCisFocus::Redraw() {
    m_View.m_PixelCount = PixelCount();
    m_View.Draw();
    WriteStatistics();
}

// Builds what the view draws for one side. Samples come from the live buffer while the test runs;
// when it is stopped, revise views 1 and 2 show the white or black reference.
LineGraphSettings CDlgCisFocus::GraphSettings(int side) const {
    const int code = m_pContext->modelCode;
    LineGraphSettings s;
    s.rule = In(kGroupD1, code) ? GridRule::A : GridRule::B;
    s.fullEndsAtN = true;
    s.growAllSides = true;
    s.limitValues = false;
    // A wide model without shading gives full 16-bit values, which are scaled by 65535 after
    // subtracting the offset.
    if (In(kWide, code) && !m_Files.shading) {
        s.divisor = 65535;
        s.subtract = m_Offset;
    }
    auto series = [&](int channel, ui::Color color, bool drawn) {
        LineSeries l;
        int index = CisLineIndex(side, channel);
        if (!m_Running && m_ReviseView == 1)
            l.bytes = m_Lines->white[index];
        else if (!m_Running && m_ReviseView == 2)
            l.bytes = m_Lines->black[index];
        else
            l.shorts = m_Lines->samples[index];
        l.length = kCisLineSamples;
        l.color = color;
        l.drawn = drawn;
        return l;
    };
    const ui::Color red = ui::RGB(255, 0, 0), green = ui::RGB(0, 255, 0), blue = ui::RGB(0, 0, 255);
    if (!UsesReferenceLines(code, m_FocusMode)) {
        s.series[0] = series(0, blue, true);
    } else if (In(kGroupB, code)) {
        s.series[0] = series(0, red, m_R != 0);
        s.series[1] = series(1, green, m_G != 0);
        s.series[2] = series(2, blue, m_B != 0);
    } else {
        const bool gray = m_Files.gray != 0;
        // In gray only channel 0 is drawn, in dark gray, whatever the colour boxes say.
        s.series[0] = series(0, gray ? ui::RGB(50, 50, 50) : red, m_R != 0 || gray);
        s.series[1] = series(1, green, m_G != 0 && !gray);
        s.series[2] = series(2, blue, m_B != 0 && !gray);
    }
    if (m_FocusMode && !In(kGroupD2, code)) {
        s.guides = {{green, m_GuideLine1}, {red, m_GuideLine2}};
    }
    if (m_ServiceFlag) {
        const int dpi = m_Files.resolution == 1 ? 600 : 300;
        const double h = side == 0 ? m_AdjustValues.frontHorizontalPosition
                                   : m_AdjustValues.backHorizontalPosition;
        const double wp =
            side == 0 ? m_AdjustValues.frontPaperWidth : m_AdjustValues.backPaperWidth;
        // p uses the current resolution, while q always counts pixels at 600 dpi.
        const int p = MmToPixels(h, dpi);
        const int q = static_cast<int>(h * 600 * 10 / 254 + 0.5);
        const int n = PixelCount();
        int c = 0, w = 0;
        bool have = true;
        if (In(Codes({40, 41}), code)) {
            // For example, codes 40 and 41 on the front at 300 dpi with h = 0 give c = 1305 and w
            // = 2551, so the markers fall at 30 and 2580.
            c = side == 0 ? Round(dpi * 110.5 * 10 / 254) - p : Round(dpi * 108.5 * 10 / 254) + p;
            w = Round(dpi * 216.0 * 10 / 254);
        } else if (In(kWide, code)) {
            c = Round(dpi * 110.5 * 10 / 254) - p;
            w = Round(dpi * 216.0 * 10 / 254);
        } else if (In(kGroupD1, code)) {
            c = n / 2 - q;
            // For example, wp = 2.5 gives 5150 * 975 / 1000 = 5021 in integer arithmetic.
            w = 5150 * (1000 - static_cast<int>(10 * wp)) / 1000;
        } else if (In(kColourPair, code)) {
            c = m_FocusMode ? (side == 0 ? 3647 : 3654) : (side == 0 ? 3834 : 3654) - q;
            w = 7205 * (1000 - static_cast<int>(10 * wp)) / 1000;
        } else if (!m_FocusMode && In(Codes({13, 18, 20, 21, 24, 28, 29}), code)) {
            c = n / 2 - q;
            w = 7134;
        } else if (!m_FocusMode && In(Codes({17, 19}), code)) {
            c = n / 2 - q;
            w = 5362;
        } else {
            have = false;
        }
        // Models that match no case above get no markers.
        if (have)
            s.markers = {c - w / 2, c + w / 2};
    }
    return s;
}

void CDlgCisFocus::WriteStatistics() {
    // The statistics are not computed; their labels stay hidden and show zeros.
    const bool dark = IsDarkLineMode(m_Files.lineMode);
    const unsigned prnu1[] = {1224, 1227, 1230}, prnu2[] = {1225, 1228, 1231},
                   mtf[] = {1226, 1229, 1232}, mtfLabels[] = {1239, 1240, 1241};
    for (int i = 0; i < 3; ++i) {
        SetDlgItemText(prnu1[i], "000%");
        SetDlgItemText(prnu2[i], m_View.m_Side == 1 && i == 2 ? "000%(P:0001)" : "000% (P:0001)");
        SetDlgItemText(mtf[i], dark ? "" : "000%");
        SetDlgItemText(mtfLabels[i],
                       dark ? (m_Files.lineMode == kLineModeVmdk ? "VMDK" : "VMKO") : "MTF:");
    }
    for (unsigned id : {1243u, 1251u, 1257u, 1247u, 1253u, 1259u, 1249u, 1255u, 1261u})
        SetDlgItemText(id, "000");
    for (unsigned id : {1269u, 1271u, 1273u, 1275u, 1277u, 1279u})
        SetDlgItemText(id, dark ? "000 (P:1)" : "000% (P:1)");
}

void CDlgCisFocus::OnSide() {
    // The side radio is read first, so the gain shown belongs to the newly chosen side;
    // m_WritingGain keeps that write from reaching both gains.
    UpdateData(true);
    m_Gain = m_View.m_Side == 0 ? m_FrontGain : m_BackGain;
    UpdateData(false);
    Redraw();
}

void CDlgCisFocus::OnColour() {
    const int before = m_Files.gray;
    UpdateData(true);
    for (unsigned id : {IDC_R, IDC_G, IDC_B})
        EnableItem(id, m_Files.gray == 0);
    // The samples are cleared only when the gray choice actually changed, since old channels would
    // no longer match.
    if (m_Files.gray != before) {
        ClearSamples();
        Redraw();
    }
}

void CDlgCisFocus::OnResolution() {
    const int code = m_pContext->modelCode;
    UpdateData(true);
    SetPixelCount(m_Files.resolution == 1 ? kPixels600 : kPixels300);
    ClearSamples();
    if (In(kWide, code)) {
        EnableItem(IDC_COLOR, m_Files.resolution == 1);
        EnableItem(IDC_GRAY, m_Files.resolution == 1);
        // At 300 dpi a wide model cannot use gray, so colour is forced and every colour box is
        // enabled.
        if (m_Files.resolution == 0) {
            for (unsigned id : {IDC_R, IDC_G, IDC_B})
                EnableItem(id, true);
            m_Files.gray = 0;
            UpdateData(false);
        }
    }
    ShowPixelCount();
    Redraw();
}

void CDlgCisFocus::ShowPixelCount() {
    m_View.m_PixelCount = PixelCount();
    // The range resets to the whole line only when its end lies past the new count. For example,
    // an end of 7488 after a drop to kPixels300 becomes 1..kPixels300.
    if (PixelCount() < m_View.m_End) {
        m_View.m_Start = 1;
        m_View.m_End = PixelCount();
        m_View.WriteRangeEdits();
    }
    SetDlgItemInt(kLastPixelLabel, PixelCount());
}

void CDlgCisFocus::OnShading() {
    // Only checking the box, outside focus mode, turns correction on here; unchecking sends
    // nothing until Stop.
    if (IsDlgButtonChecked(IDC_SHADING) && !m_FocusMode)
        SetShadingCorrectionEx(Ha(), Target(), 1, 1);
    UpdateData(true);
    if (In(kWide, m_pContext->modelCode)) {
        for (unsigned id : {IDC_OFFSET_LABEL, IDC_OFFSET, IDC_OFFSET_SPIN})
            EnableItem(id, !m_Files.shading);
    }
}

void CDlgCisFocus::OnLineMode(int mode) {
    // Choosing MTF again while it is already active does nothing, so the normalised line is not
    // processed twice.
    if (mode == kLineModeMtf && m_Files.lineMode == kLineModeMtf)
        return;
    const bool dark = IsDarkLineMode(mode);
    for (unsigned id : kReviseRadios)
        EnableItem(id, !dark);
    m_Files.SetLineMode(mode);
    ShowPixelCount();
    if (mode == kLineModeWhite)
        m_Files.blackReviseActive = 0;
    if (mode == kLineModeMtf) {
        // Normalisation runs over the whole line, and only when the references could be averaged.
        if (m_Files.AverageReferences()) {
            m_Files.reviseStart = 0;
            m_Files.reviseEnd = PixelCount();
            m_Files.Normalise(m_Files.reviseStart, m_Files.reviseEnd);
        }
    } else {
        m_Files.RestoreRaw();
    }
    Redraw();
}

void CDlgCisFocus::OnTestRange() {
    UpdateData(true);
    // For example, a margin of 0 starts the range at 38 for Effective and 187 for Possible. On a
    // 7488-pixel line it ends at 7483, and the text shows both ends plus one: "(39 - 7484)".
    m_TestRangeStart = m_LeftRightMargin + (m_TestRange == 0 ? 38 : 187);
    m_TestRangeEnd = PixelCount() - m_LeftRightMargin - 5;
    char text[48];
    std::snprintf(text, sizeof text, "(%d - %d)", m_TestRangeStart + 1, m_TestRangeEnd + 1);
    SetDlgItemText(IDC_TEST_RANGE_TEXT, text);
}

void CDlgCisFocus::OnSave() {
    const std::string ini = IniPath();
    const bool dark = IsDarkLineMode(m_Files.lineMode);
    std::string path;
    // In the raw view, or in any dark mode, the plain line is saved under a key that depends on
    // the focus mode. Otherwise a reference file is saved, with 1 marking the black one.
    if (m_ReviseSelection == 0 || dark) {
        if (!m_Files.ChooseDataFile(path))
            return;
        m_Files.WriteLineFile(path, kCisSamples);
        SaveRememberedValues(
            {{"Setup", m_FocusMode ? "CISFocusDataFile" : "IMGSensorOutFile", path}}, ini);
        return;
    }
    if (!m_Files.ChooseReferenceFile(path, m_ReviseSelection == 2 ? 1 : 0))
        return;
    m_Files.WriteLineFile(path, kCisSamples);
    SaveRememberedValues({{"Setup", "CISReviceDataPath", m_Files.reviseFolder}}, ini);
}

void CDlgCisFocus::OnRevise() {
    // A dark mode subtracts the dark offset. White mode turns on black revision over the revise
    // window. Every other mode leaves the data unchanged and skips the redraw.
    if (IsDarkLineMode(m_Files.lineMode)) {
        m_Files.SubtractDarkOffset();
    } else if (m_Files.lineMode == kLineModeWhite) {
        m_Files.blackReviseActive = 1;
        m_Files.AverageReferences();
        m_Files.SubtractBlack(m_Files.reviseStart, m_Files.reviseEnd);
    } else {
        return;
    }
    Redraw();
}

void CDlgCisFocus::OnReviseRadio(int view) {
    static const char* const kCaptions[] = {"Save(&A)", "White Revice Save(&A)",
                                            "Black Revice Save(&A)"};
    UpdateData(true);
    // Both reference views average the stored references before drawing; the raw view uses the
    // buffers as they are.
    if (view != 0)
        m_Files.AverageReferences();
    m_ReviseView = view;
    SetDlgItemText(IDC_SAVE, kCaptions[view]);
    Redraw();
}
