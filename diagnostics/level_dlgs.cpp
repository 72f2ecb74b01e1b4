// The four level dialogs: what each brings to the shared level test (values, back-side
// controls, record, test parameter, peaks) and what it does beyond it.
#include <string>

#include "diagnostics/black_level_dlg.h"
#include "diagnostics/ccd_level_dlg.h"
#include "diagnostics/cis_led_level_dlg.h"
#include "diagnostics/cis_level_dlg.h"
#include "platform/ui/resources.h"
#include "scanner/level_records.h"
#include "scanner/model_sets.h"
#include "scanner/record_commands.h"
#include "scanner/scanner_context.h"

namespace {

// The channel argument the black-offset dialog passes to SetLevel, GetLevel and StartTest, where
// the LED dialog passes Channel().
constexpr uint8_t kBlackChannel = 255;
// The models whose back black offset is set apart from the front.
constexpr ModelSet kBackOffsetModels = Codes({3, 4, 5, 9, 10});
// The colour models that leave the dialog with their starting gains.
constexpr ModelSet kRestoreGainsModels = kFamilyBColor;

// The ids of the six colour peak texts that ShowColorPeaks fills. Init empties them all, so a
// one-sided scanner's back texts stay empty.
constexpr unsigned kColorPeaks[] = {1140, 1142, 1143, 1141, 1144, 1145};
constexpr unsigned kLedPeaks[] = {1095, 1096, 1098, 1097};

// Keeps the low eight bits. The fields reach the record only after Exchange's 0 to 255 check or
// OnSpin's clamp, so nothing is cut there.
uint8_t Byte(int v) {
    return static_cast<uint8_t>(v);
}

// Colour peaks: red, blue, green front, then back on a two-sided scanner.
int ShowColorPeaks(ui::Dialog& d, CLevelData& record, bool twoSided) {
    // A failed read returns 0 and changes no text; LevelTest::OnTick takes that 0 as a reason to
    // stop the test.
    if (!record.ReadPeaks())
        return 0;
    d.SetDlgItemText(1140, record.GetFrontRedPeakText());
    d.SetDlgItemText(1142, record.GetFrontBluePeakText());
    d.SetDlgItemText(1143, record.GetFrontGreenPeakText());
    if (twoSided) {
        d.SetDlgItemText(1141, record.GetBackRedPeakText());
        d.SetDlgItemText(1144, record.GetBackBluePeakText());
        d.SetDlgItemText(1145, record.GetBackGreenPeakText());
    }
    return 1;
}

// CIS and digital-gain peaks of the LED level (first = 0) or the black level (first = 4).
int ShowCisPeaks(ui::Dialog& d, const CScannerContext& context, int first) {
    CCisPeakLevels peaks;
    if (!ReadPeakLevels(context.hostAdapterId, context.targetId, &peaks))
        return 0;
    // Reads index first + i: the LED dialog shows values 0 to 3 and the black dialog values 4 to
    // 7, the back two only on a two-sided scanner.
    const auto text = [&](int i) { return std::to_string(peaks.values[first + i]); };
    d.SetDlgItemText(1095, text(0));
    d.SetDlgItemText(1096, text(1));
    if (context.numberOfSides == 2) {
        d.SetDlgItemText(1098, text(2));
        d.SetDlgItemText(1097, text(3));
    }
    return 1;
}

}  // namespace

// --- CDlgCcdLevel ---------------------------------------------------------------------

CDlgCcdLevel::CDlgCcdLevel(ui::Dialog* parent)
    : testdlg::LevelDialog(IDD, parent, m_Running, m_pContext) {
    // Each field pairs an edit id, its spin id and the member it edits; LevelTest binds their
    // handlers and exchanges them in this order.
    testdlg::LevelMember m;
    m.fields = {{1070, 1071, &m_GreenFront}, {1063, 1065, &m_BlueFront}, {1073, 1074, &m_GreenBack},
                {1067, 1068, &m_BlueBack},   {1056, 1057, &m_RedFront},  {1058, 1059, &m_RedBack}};
    m.backControls = {1062, 1066, 1072, 1058, 1067, 1073, 1059, 1068,
                      1074, 1078, 1146, 1147, 1148, 1141, 1144, 1145};
    m.toRecord = [this] {
        // The record takes each colour back then front, in the order red, blue, green, and
        // fromRecord reads that same order back.
        m_pLevelData->Set(Byte(m_RedBack), Byte(m_RedFront), Byte(m_BlueBack), Byte(m_BlueFront),
                          Byte(m_GreenBack), Byte(m_GreenFront));
    };
    m.fromRecord = [this] {
        uint8_t g[6] = {};
        m_pLevelData->Get(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5]);
        // On a one-sided scanner the back members keep the values they held; only the front ones
        // come from the record.
        if (m_Test.TwoSided()) {
            m_RedBack = g[0];
            m_BlueBack = g[2];
            m_GreenBack = g[4];
        }
        m_RedFront = g[1];
        m_BlueFront = g[3];
        m_GreenFront = g[5];
        // The values just read are kept as the starting gains that OnDestroy restores. For this
        // dialog fromRecord runs only from Init's Apply(false), so these are the values found on
        // opening.
        m_OpenRedFront = m_RedFront, m_OpenGreenFront = m_GreenFront, m_OpenBlueFront = m_BlueFront;
        m_OpenRedBack = m_RedBack, m_OpenGreenBack = m_GreenBack, m_OpenBlueBack = m_BlueBack;
    };
    m.writeRecord = [this] { return m_pLevelData->Write(); };
    m.readRecord = [this] { return m_pLevelData->Read(); };
    m.levelTest = [this](int start) { return m_pLevelData->StartTest(start); };
    m.readPeaks = [this] { return ShowColorPeaks(*this, *m_pLevelData, m_Test.TwoSided()); };
    m_Test.Bind(std::move(m));
    // On closing, the models in kRestoreGainsModels get the starting gains written back, whatever
    // was sent during the test; the write's result is not checked.
    OnDestroy([this] {
        if (InSet(kRestoreGainsModels, m_pContext->modelCode)) {
            m_pLevelData->Set(Byte(m_OpenRedBack), Byte(m_OpenRedFront), Byte(m_OpenBlueBack),
                              Byte(m_OpenBlueFront), Byte(m_OpenGreenBack), Byte(m_OpenGreenFront));
            m_pLevelData->Write();
        }
    });
}

bool CDlgCcdLevel::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The context must be set before Init: Init's Apply(false) ends in UpdateButtons, whose
    // TwoSided reads it through LevelTest's reference to m_pContext.
    m_pContext = m_pLevelData->context;
    m_Test.Init(kColorPeaks);
    return true;
}

// --- CDlgCisLevel ---------------------------------------------------------------------

CDlgCisLevel::CDlgCisLevel(ui::Dialog* parent)
    : testdlg::LevelDialog(IDD, parent, m_Running, m_pContext) {
    testdlg::LevelMember m;
    m.fields = {{1056, 1057, &m_FrontGain}, {1058, 1059, &m_BackGain}};
    m.backControls = {1062, 1058, 1059, 1078, 1146, 1141, 1147, 1144, 1148, 1145};
    // Only the two gains go into the record; its other four places are sent as 0.
    m.toRecord = [this] { m_pLevelData->Set(Byte(m_BackGain), Byte(m_FrontGain), 0, 0, 0, 0); };
    m.fromRecord = [this] {
        uint8_t back = 0, front = 0;
        m_pLevelData->Get(&back, &front);
        if (m_Test.TwoSided())
            m_BackGain = back;
        m_FrontGain = front;
    };
    m.writeRecord = [this] { return m_pLevelData->Write(); };
    m.readRecord = [this] { return m_pLevelData->Read(); };
    m.levelTest = [this](int start) { return m_pLevelData->StartTest(start); };
    m.readPeaks = [this] { return ShowColorPeaks(*this, *m_pLevelData, m_Test.TwoSided()); };
    m_Test.Bind(std::move(m));
}

bool CDlgCisLevel::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    m_pContext = m_pLevelData->context;
    m_Test.Init(kColorPeaks);
    return true;
}

// --- CUDlgCISLevel --------------------------------------------------------------------

CUDlgCISLevel::CUDlgCISLevel(ui::Dialog* parent)
    : testdlg::LevelDialog(IDD, parent, m_Running, m_pContext) {
    testdlg::LevelMember m;
    m.fields = {{1056, 1057, &m_FrontLevel}, {1058, 1059, &m_BackLevel}};
    // The back peak texts 1098 and 1097 are among the controls that a one-sided scanner disables.
    m.backControls = {1062, 1058, 1059, 1078, 1080, 1098, 1081, 1097};
    m.toRecord = [this] {
        m_pLedLevels->SetLevel(Channel(), Byte(m_FrontLevel), Byte(m_BackLevel));
    };
    m.fromRecord = [this] {
        uint8_t front = 0, back = 0;
        m_pLedLevels->GetLevel(Channel(), &front, &back);
        m_FrontLevel = front;
        m_BackLevel = back;
    };
    m.writeRecord = [this] { return m_pLedLevels->Write(); };
    m.readRecord = [this] { return m_pLedLevels->Read(); };
    m.levelTest = [this](int start) { return m_pLedLevels->StartTest(start, Channel()); };
    m.readPeaks = [this] { return ShowCisPeaks(*this, *m_pContext, 0); };
    m_Test.Bind(std::move(m));
    OnCommand(IDC_COLOR, ui::CBN_SELCHANGE, [this] { OnColorChange(); });
}

bool CUDlgCISLevel::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    m_pContext = m_pLedLevels->context;
    for (unsigned id : {3076u, 3077u, 3078u})
        AddString(IDC_COLOR, ui::LoadString(id));
    // Index 0 is set both in the member and in the combo before Init, so the two agree when Init's
    // UpdateData(false) exchanges the index.
    m_ColorIndex = 0;
    SetCurSel(IDC_COLOR, 0);
    m_Test.Init(kLedPeaks);
    return true;
}

// Replaces LevelDialog's exchange, so the colour index goes through the same UpdateData as the
// level fields.
void CUDlgCISLevel::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_CBIndex(dx, IDC_COLOR, m_ColorIndex);
    m_Test.Exchange(dx);
}

void CUDlgCISLevel::OnColorChange() {
    // The levels shown belong to the colour chosen before: a value of theirs out of range
    // keeps that colour, so that it is corrected where it was typed.
    const int shown = m_ColorIndex;
    // One UpdateData(true) takes the new index together with the levels; if it fails, both the
    // member and the combo return to the previous colour.
    if (!UpdateData(true)) {
        m_ColorIndex = shown;
        SetCurSel(IDC_COLOR, shown);
        return;
    }
    // A running test is stopped on the previous colour's channel, which Channel(shown) names
    // because m_ColorIndex already holds the new index.
    if (m_Running) {
        m_pLedLevels->StartTest(0, Channel(shown));
        m_pContext->WakeUp();
    }
    m_Test.Apply(false);
    // A test that does not start again on the new channel is over: the scanner goes back.
    if (m_Running && !m_pLedLevels->StartTest(1, Channel()))
        m_Test.OnStop();
}

// --- CUDlgBlackLevel ------------------------------------------------------------------

CUDlgBlackLevel::CUDlgBlackLevel(ui::Dialog* parent)
    : testdlg::LevelDialog(IDD, parent, m_Running, m_pContext) {
    testdlg::LevelMember m;
    m.fields = {{1056, 1057, &m_FrontOffset}, {1058, 1059, &m_BackOffset}};
    // The back offset's edit, its spin and 1062 are left out here, because OnInitDialog sets them
    // once by model and side count.
    m.backControls = {1078, 1080, 1098, 1081, 1097};
    m.toRecord = [this] {
        m_pLedLevels->SetLevel(kBlackChannel, Byte(m_FrontOffset), Byte(m_BackOffset));
    };
    m.fromRecord = [this] {
        uint8_t front = 0, back = 0;
        m_pLedLevels->GetLevel(kBlackChannel, &front, &back);
        m_FrontOffset = front;
        m_BackOffset = back;
    };
    m.writeRecord = [this] { return m_pLedLevels->Write(); };
    m.readRecord = [this] { return m_pLedLevels->Read(); };
    m.levelTest = [this](int start) { return m_pLedLevels->StartTest(start, kBlackChannel); };
    m.readPeaks = [this] { return ShowCisPeaks(*this, *m_pContext, 4); };
    // A failed write leaves the black test running, and on leaving an edit the focus returns to
    // that edit.
    m.stopOnFailure = false;
    // Without a back offset of its own the back follows the front, shown before it is sent.
    m.beforeWrite = [this](testdlg::LevelField* changed) {
        if (m_BackEditable)
            return;
        // A null changed comes from a whole apply and a field from a spin step; only a front
        // change is copied. For example, a front spun from 10 to 11 while running: the back
        // becomes 11, edit 1058 shows 11, and the record gets 11 and 11.
        if (changed == nullptr || changed->value == &m_FrontOffset) {
            m_BackOffset = m_FrontOffset;
            SetDlgItemInt(1058, m_BackOffset);
        }
    };
    m_Test.Bind(std::move(m));
}

bool CUDlgBlackLevel::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    m_pContext = m_pLedLevels->context;
    // Only the models in kBackOffsetModels give the back offset its own value; for every other
    // model, beforeWrite copies the front into it.
    m_BackEditable = InSet(kBackOffsetModels, m_pContext->modelCode) ? 1 : 0;
    m_Test.Init(kLedPeaks);
    // The back offset's own controls only where the model takes one.
    const bool back = m_BackEditable && m_Test.TwoSided();
    // Init's UpdateButtons never touches these three controls, so this is the only place they are
    // enabled or disabled.
    for (unsigned id : {1062u, 1058u, 1059u})
        EnableItem(id, back);
    return true;
}
