/*
 * Runs the shading checker dialog. It reads the scanner's shading data for the model's family,
 * median-filters the gains, and derives for each pixel, face and colour the per cent deviation of
 * the gain from its median. Compute fills the gain, median and dust-plot lines and the per-face,
 * per-colour statistics. RangeRefresh writes those statistics into the texts, and GraphSettings
 * hands the lines to the shared line graph view, which owns the range controls. The range and
 * display mode are kept in the ini file on close, and Save writes a CSV and a dust report beside
 * it.
 */
#include "diagnostics/shading_checker_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/remembered_settings.h"
#include "common/work_folder.h"
#include "imaging/shading_models.h"
#include "platform/os/format.h"
#include "platform/os/ini.h"
#include "platform/os/spawn.h"
#include "platform/os/text_file.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pump.h"
#include "platform/ui/resources.h"
#include "scanner/scanner_context.h"
#include "scsi/debug_settings.h"

using namespace line_graph;

namespace {

// The gain, median and dust views, in m_View order 0, 1, 2 as GraphSettings and RangeRefresh read
// them.
constexpr unsigned kViewRadios[] = {1200, 1201, 1202};
// Statistic texts (R, G, B) and their labels.
constexpr unsigned kMaxDustTexts[] = {1287, 1290, 1292};
constexpr unsigned kNumDustTexts[] = {1294, 1296, 1298};
constexpr unsigned IDC_MEDIAN_WIDTH = 1230;
constexpr unsigned IDC_THRESHOLD = 1232;
constexpr unsigned kStatisticLabels[] = {1286, 1289, 1291, 1293, 1295, 1297, 1229, 1231};

constexpr unsigned kStringNoData = 3460;
constexpr unsigned kStringNothingSaved = 3461;
constexpr unsigned kStringCannotWrite = 3462;
constexpr unsigned kStringCannotOpen = 5084;

constexpr const char* kReportFile = "ShadingDustInf.txt";
// Indexed by the statistic index WriteDustReport computes. Each row takes the 1-based pixel, the
// deviation, the gain and the median.
constexpr const char* kReportRows[6] = {
    "[Front:Red   Pix:%04d Dust:%04d White Coff:%04d Median:%04d]\n",
    "[Front:Green Pix:%04d Dust:%04d White Coff:%04d Median:%04d]\n",
    "[Front:Blue  Pix:%04d Dust:%04d White Coff:%04d Median:%04d]\n",
    "[Back :Red   Pix:%04d Dust:%04d White Coff:%04d Median:%04d]\n",
    "[Back :Green Pix:%04d Dust:%04d White Coff:%04d Median:%04d]\n",
    "[Back :Blue  Pix:%04d Dust:%04d White Coff:%04d Median:%04d]\n",
};

// The deviation of a gain from its median in per cent, truncated; 0 without a median.
int Deviation(int gain, int median) {
    // Gain 900 with median 1000 gives (900 - 1000) * 100 / 1000 = -10. Gain 1005 gives 0, because
    // integer division truncates toward zero.
    return median == 0 ? 0 : (gain - median) * 100 / median;
}

// Value i of a table, 0 past its end (a gray triple computes its first array only).
int ValueAt(const ShadingArray& array, int i) {
    return i < static_cast<int>(array.size()) ? array[static_cast<size_t>(i)] : 0;
}

// The folder of a path with its trailing separator, or empty when it names none that exists.
std::string ExistingFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return {};
    std::string folder = path.substr(0, slash + 1);
    std::error_code ec;
    // The error_code overload is used, so a failing filesystem query counts as no folder instead
    // of throwing.
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

std::string WorkScanLog() {
    std::string folder;
    if (!GetWorkFolder(folder, "ScanLog"))
        return {};
    return folder + "/";
}

// "SC%04d": the number of the remembered file name (after its first two characters, cut at
// its first dot) plus one, 0 outside 0 .. 9999.
int NextFileNumber(const std::string& remembered) {
    // A remembered path ending in SC0041.csv gives the name SC0041; atol of "0041" is 41, so the
    // next number is 42. SC9999 gives 10000, which falls back to 0. A name of two characters or
    // fewer gives 1.
    std::string name = std::filesystem::path(remembered).filename().string();
    name = name.substr(0, name.find('.'));
    const long number = name.size() > 2 ? std::atol(name.c_str() + 2) + 1 : 1;
    return number < 0 || number > 9999 ? 0 : static_cast<int>(number);
}

}  // namespace

CDlgShadingChecker::CDlgShadingChecker(ui::Dialog* parent)
    : ui::Dialog(IDD_SHADING_CHECKER, parent),
      m_GraphView(
          *this, [this](int side) { return GraphSettings(side); }, ViewRules()) {
    m_GraphView.Wire();
    // The view's own display-mode handler would skip the statistics.
    for (unsigned id : {kFullDisplay, kPartialDisplay, kFront, kBack}) {
        OnClicked(id, [this] {
            RangeRefresh(true);
            m_GraphView.Draw();
        });
    }
    // Get Data reads fresh data before the refresh without taking the controls' values first, so
    // the texts and plot show the new statistics.
    OnClicked(IDC_GET_DATA, [this] {
        GetData();
        RangeRefresh(false);
        m_GraphView.Draw();
    });
    OnClicked(IDC_SAVE, [this] { OnSave(); });
    OnClicked(IDC_INFO, [this] { OnInfo(); });
    for (unsigned id : kViewRadios)
        OnClicked(id, [this] { OnViewRadio(); });
    for (unsigned id : {IDC_300DPI, IDC_600DPI})
        OnClicked(id, [this] { OnResolution(); });
    for (unsigned id : {IDC_COLOR, IDC_GRAY})
        OnClicked(id, [this] { OnColourRadio(); });
    OnClicked(IDC_R, [this] { OnSeriesCheck(IDC_R, m_R); });
    OnClicked(IDC_G, [this] { OnSeriesCheck(IDC_G, m_G); });
    OnClicked(IDC_B, [this] { OnSeriesCheck(IDC_B, m_B); });
    OnPaint([this] { m_GraphView.Draw(); });
    // Only the two two-block families' buffers are freed here; the default family frees its own
    // after each read or save.
    OnDestroy([this] {
        m_Shading7542.FreeBuffers();
        m_Shading7572.FreeBuffers();
    });
}

// The statistic texts, their labels and the median-width and threshold texts keep their x and only
// move down on resize. Cancel, Save, Info, Get Data and the last-pixel label move right and down.
CLineGraphView::Rules CDlgShadingChecker::ViewRules() {
    CLineGraphView::Rules r;
    r.spinsKeepOrder = false;
    r.keepX.assign(std::begin(kMaxDustTexts), std::end(kMaxDustTexts));
    r.keepX.insert(r.keepX.end(), std::begin(kNumDustTexts), std::end(kNumDustTexts));
    r.keepX.push_back(IDC_MEDIAN_WIDTH);
    r.keepX.push_back(IDC_THRESHOLD);
    for (unsigned id : kStatisticLabels)
        r.keepX.push_back(id);
    r.moveRightDown = {ui::IDCANCEL, IDC_SAVE, kLastPixelLabel, IDC_INFO, IDC_GET_DATA};
    return r;
}

void CDlgShadingChecker::SetScannerContext(CScannerContext* context) {
    m_pContext = context;
    // Only the buffer object of the model's family is initialised. Every later method picks that
    // same object by family.
    switch (ShadingFamilyOf(context->modelCode)) {
        case ShadingFamily::R7542C:
            m_Shading7542.Init(context);
            break;
        case ShadingFamily::R7572C:
            m_Shading7572.Init(context);
            break;
        case ShadingFamily::Default:
            m_Shading.Init(context);
            break;
    }
}

bool CDlgShadingChecker::Wide() const {
    return ShadingFamilyOf(m_pContext->modelCode) == ShadingFamily::R7572C;
}

bool CDlgShadingChecker::TwoBlocks() const {
    return ShadingFamilyOf(m_pContext->modelCode) != ShadingFamily::Default;
}

const char* CDlgShadingChecker::Section() const {
    switch (ShadingFamilyOf(m_pContext->modelCode)) {
        case ShadingFamily::R7542C:
            return "ShadingCheckR7542C";
        case ShadingFamily::R7572C:
            return "ShadingCheckR7572C";
        case ShadingFamily::Default:
            break;
    }
    return "ShadingCheck";
}

void CDlgShadingChecker::DoDataExchange(ui::DataExchange& dx) {
    m_GraphView.Exchange(dx);
    ui::DDX_Check(dx, IDC_B, m_B);
    ui::DDX_Check(dx, IDC_G, m_G);
    ui::DDX_Check(dx, IDC_R, m_R);
    ui::DDX_Radio(dx, kViewRadios[0], m_View);
    ui::DDX_Radio(dx, IDC_300DPI, m_Resolution);
    ui::DDX_Radio(dx, IDC_COLOR, m_Colour);
}

bool CDlgShadingChecker::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // Two-block families start with the 300 dpi line length; the default family uses the full
    // kMaxPixels.
    const int n = TwoBlocks() ? kPixels300 : kMaxPixels;
    m_GraphView.m_PixelCount = n;
    m_R = m_G = m_B = 1;

    const std::string ini = GetKpTremIniPath();
    const int start = os::GetPrivateProfileInt("Setup", "ShadingGraphStart", 1, ini.c_str());
    const int end = os::GetPrivateProfileInt("Setup", "ShadingGraphEnd", n, ini.c_str());
    // Any stored mode other than 1 falls back to full display.
    m_GraphView.m_DispMode =
        os::GetPrivateProfileInt("Setup", "ShadingGraphDispMode", 0, ini.c_str()) == 1 ? 1 : 0;
    // The stored range is limited before the spins get their range. A stored end of 5184 with n =
    // 2592 becomes 2592.
    m_GraphView.SetLimitedRange(start, end);
    m_GraphView.SetSpinRanges();
    m_GraphView.KeepGeometry();
    m_GraphView.m_Initialised = true;
    m_GraphView.UpdateScrollBar();

    if (!TwoBlocks()) {
        for (unsigned id : {IDC_300DPI, IDC_600DPI}) {
            ShowItem(id, false);
            EnableItem(id, false);
        }
    }
    // The result is not checked. A failed read leaves the statistics and m_HaveData as they were,
    // because Compute does not run.
    GetData();
    // Only the wide family shows the colour radios. Colour is disabled here and Gray just below
    // for every family, and OnResolution enables both when the wide family switches to 600 dpi.
    if (Wide()) {
        EnableItem(IDC_COLOR, false);
    } else {
        ShowItem(IDC_COLOR, false);
        EnableItem(IDC_COLOR, false);
        ShowItem(IDC_GRAY, false);
    }
    EnableItem(IDC_GRAY, false);
    RangeRefresh(false);
    m_GraphView.Draw();
    return true;
}

int CDlgShadingChecker::ReadAndFilter() {
    // A width outside the line would reach the filter as a window it cannot hold.
    const int width = std::clamp(m_MedianWidth, 1, std::max(PixelCount(), 1));
    m_MedianWidth = width;
    // Each family reads, builds its gain tables and filters its own buffers. A failed read returns
    // 0 before any gain table is built or filtered.
    switch (ShadingFamilyOf(m_pContext->modelCode)) {
        case ShadingFamily::R7542C:
            if (!m_Shading7542.GetShadingData())
                return 0;
            m_Shading7542.ComputeGainTables();
            m_Shading7542.MedianFilterGains(width);
            return 1;
        case ShadingFamily::R7572C:
            if (!m_Shading7572.GetShadingData())
                return 0;
            m_Shading7572.ComputeGainTables();
            m_Shading7572.MedianFilterGains(width);
            return 1;
        case ShadingFamily::Default:
            break;
    }
    if (!m_Shading.GetShadingData())
        return 0;
    m_Shading.ComputeGainTables();
    // The default family's filter also takes the line length, kMaxPixels.
    m_Shading.MedianFilterGains(kMaxPixels, width);
    return 1;
}

int CDlgShadingChecker::GetData() {
    const std::string ini = GetKpTremIniPath();
    // The width and threshold are read again from the family's section on each Get Data, so ini
    // edits apply without reopening. The defaults are 15 and 50.
    m_MedianWidth = os::GetPrivateProfileInt(Section(), "MedianWidth", 15, ini.c_str());
    m_Threshold = os::GetPrivateProfileInt(Section(), "Threshold", 50, ini.c_str());
    if (!ReadAndFilter())
        return 0;
    Compute();
    // The default family's data serve this computation only; the others' stay for the
    // resolution and colour radios.
    if (!TwoBlocks())
        m_Shading.FreeBuffers();
    return 1;
}

void CDlgShadingChecker::Compute() {
    // Every statistic is cleared first, because Compute runs again on Get Data, Save, resolution
    // and colour changes.
    std::fill(std::begin(m_MaxDust), std::end(m_MaxDust), 0);
    std::fill(std::begin(m_MaxDustPixel), std::end(m_MaxDustPixel), 0);
    std::fill(std::begin(m_DustCount), std::end(m_DustCount), 0);
    for (int k = 0; k < 6; ++k) {
        m_DustPixels[k].clear();
        m_DustDeviations[k].clear();
    }
    // The source tables of a face: gains and medians of the family and resolution.
    const ShadingTriple* gains[2];
    const ShadingTriple* medians[2];
    // n stays kMaxPixels for the default family. The two-block families set it from the
    // resolution, and the wide family also from the colour.
    int n = kMaxPixels;
    for (int face = 0; face < 2; ++face) {
        switch (ShadingFamilyOf(m_pContext->modelCode)) {
            case ShadingFamily::R7542C:
                gains[face] = &m_Shading7542.gains[m_Resolution][face];
                medians[face] = &m_Shading7542.filtered[m_Resolution][face];
                n = m_Resolution == 1 ? kPixels600 : kPixels300;
                break;
            case ShadingFamily::R7572C: {
                // Resolution 0 picks the 300 dpi tables whatever the colour. At 600 dpi, colour 1
                // picks the gray tables.
                const CShadingDataR7572C::Kind kind =
                    m_Resolution == 0 ? CShadingDataR7572C::k300Dpi
                    : m_Colour == 1   ? CShadingDataR7572C::k600DpiGray
                                      : CShadingDataR7572C::k600Dpi;
                gains[face] = &m_Shading7572.gains[kind][face];
                medians[face] = &m_Shading7572.filtered[kind][face];
                n = static_cast<int>(CShadingDataR7572C::PixelsOfKind(kind));
                break;
            }
            case ShadingFamily::Default:
                gains[face] = face == 0 ? &m_Shading.gainFront : &m_Shading.gainBack;
                medians[face] = face == 0 ? &m_Shading.filteredFront : &m_Shading.filteredBack;
                break;
        }
    }
    // For one pixel with gain 1100 and median 1000, d is 10 and the plot value is 10 / 2 + 50 =
    // 55, so -100 .. +100 per cent maps onto 0 .. 100. With threshold 50 this pixel is not counted
    // as dust.
    for (int i = 0; i < n; ++i) {
        for (int face = 0; face < 2; ++face) {
            for (int c = 0; c < 3; ++c) {
                const int line = LineIndex(face, c);
                const int stat = StatIndex(face, c);
                const int g = ValueAt(gains[face]->colour[c], i);
                const int m = ValueAt(medians[face]->colour[c], i);
                m_Gain[line][i] = g;
                m_Median[line][i] = m;
                const int d = Deviation(g, m);
                // Strict > keeps the first pixel among equal largest magnitudes. The stored pixel
                // is 1-based and stays 0 when every deviation is 0.
                if (std::abs(d) > std::abs(m_MaxDust[stat])) {
                    m_MaxDust[stat] = d;
                    m_MaxDustPixel[stat] = i + 1;
                }
                // Dust pixels are stored 0-based, in step with their deviations; the report adds 1
                // when writing them.
                if (std::abs(d) >= m_Threshold) {
                    ++m_DustCount[stat];
                    m_DustPixels[stat].push_back(i);
                    m_DustDeviations[stat].push_back(d);
                }
                m_DustPlot[line][i] = d / 2 + 50;
            }
        }
    }
    // Set only here, so Info needs at least one Compute to have run.
    m_HaveData = true;
}

int CDlgShadingChecker::WriteDustReport(const std::string& path) {
    // Rows are written only for pixels at or over the threshold, so a line without dust gives a
    // report of just the two header lines. Success is decided by Close.
    os::TextFileWriter report(path);
    report.Printf("median width = %d\n", m_MedianWidth);
    report.Printf("threshold = %d %%\n", m_Threshold);
    for (int face = 0; face < 2; ++face) {
        for (int c = 0; c < 3; ++c) {
            const int stat = StatIndex(face, c);
            const int line = LineIndex(face, c);
            for (size_t k = 0; k < m_DustPixels[stat].size(); ++k) {
                const int i = m_DustPixels[stat][k];
                report.Printf(kReportRows[stat], i + 1, m_DustDeviations[stat][k], m_Gain[line][i],
                              m_Median[line][i]);
            }
        }
    }
    return report.Close() ? 1 : 0;
}

int CDlgShadingChecker::ChooseShadingFile(std::string& path, std::string& reportPath) {
    ui::FileDialogRequest request;
    request.open = false;
    request.filter = "Csv file (*.csv)|*.csv||";
    request.defaultExtension = "csv";
    request.overwritePrompt = true;
    // A remembered folder that still exists continues the numbering from the remembered name.
    // Otherwise the dialog opens in the work ScanLog folder at SC0000.csv.
    request.folder = ExistingFolderOf(path);
    int number = 0;
    if (!request.folder.empty())
        number = NextFileNumber(path);
    else
        request.folder = WorkScanLog();
    request.fileName = os::Format("SC%04d.csv", number);
    std::string chosen;
    if (!ui::GetFileName(request, chosen))
        return 0;
    path = chosen;
    // The report goes beside the file the user chose, under its name.
    const std::filesystem::path file(chosen);
    // Choosing SC0042.csv gives SC0042-DustInfo.txt in the same folder.
    reportPath = (file.parent_path() / (file.stem().string() + "-DustInfo.txt")).string();
    return 1;
}

void CDlgShadingChecker::OnSave() {
    const std::string ini = GetKpTremIniPath();
    std::string path =
        os::GetPrivateProfileString("Setup", "ShadingGraphDataFile", "", ini.c_str());
    std::string reportPath;
    if (!ChooseShadingFile(path, reportPath))
        return;
    // The data are read again before writing, so the file holds what the scanner has now rather
    // than what the graph last showed.
    if (!ReadAndFilter()) {
        ui::MessageBox(ui::LoadString(kStringNothingSaved), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    // The report and the graph describe the data just read, which the file holds.
    Compute();
    switch (ShadingFamilyOf(m_pContext->modelCode)) {
        case ShadingFamily::R7542C:
            m_Shading7542.WriteValueCsv(path, 1);
            break;
        case ShadingFamily::R7572C:
            m_Shading7572.WriteValueCsv(path, 1);
            break;
        case ShadingFamily::Default:
            m_Shading.WriteValueCsv(path, 1);
            m_Shading.FreeBuffers();
            break;
    }
    if (!WriteDustReport(reportPath)) {
        ui::MessageBox(ui::LoadString(kStringCannotWrite) + "\n" + reportPath,
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    // The 7542 buffers are freed after the report. OnResolution then finds the image empty and
    // reads the data again before recomputing.
    if (ShadingFamilyOf(m_pContext->modelCode) == ShadingFamily::R7542C)
        m_Shading7542.FreeBuffers();
    // The chosen path is remembered only after a successful read, so the next Save numbers on from
    // it.
    SaveRememberedValues({{"Setup", "ShadingGraphDataFile", path}}, ini);
    RangeRefresh(false);
    m_GraphView.Draw();
}

void CDlgShadingChecker::OnInfo() {
    // The report is written from the last computed statistics, so at least one Compute must have
    // run.
    if (!m_HaveData) {
        ui::MessageBox(ui::LoadString(kStringNoData), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    const std::string ini = GetKpTremIniPath();
    std::string folder = ExistingFolderOf(
        os::GetPrivateProfileString("Setup", "ShadingGraphDataFile", "", ini.c_str()));
    if (folder.empty())
        folder = WorkScanLog();
    // The report has a fixed name and is overwritten each time. It goes in the remembered data
    // file's folder, or in the work ScanLog folder.
    const std::string report = folder + kReportFile;
    if (!WriteDustReport(report)) {
        ui::MessageBox(ui::LoadString(kStringCannotWrite) + "\n" + report,
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    if (os::ShellOpen(report, ui::PumpMessages) != os::ShellOpenResult::Opened) {
        ui::MessageBox(os::Format(ui::LoadString(kStringCannotOpen).c_str(), report.c_str()),
                       ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
}

void CDlgShadingChecker::OnCancel() {
    // Only the range and display mode are stored on close; Save stores the data path.
    SaveRememberedValues(
        {{"Setup", "ShadingGraphStart", std::to_string(m_GraphView.m_Start)},
         {"Setup", "ShadingGraphEnd", std::to_string(m_GraphView.m_End)},
         {"Setup", "ShadingGraphDispMode", std::to_string(m_GraphView.m_DispMode)}},
        GetKpTremIniPath());
    EndDialog(ui::IDCANCEL);
}

void CDlgShadingChecker::RangeRefresh(bool saveAndValidate) {
    m_GraphView.RangeRefresh(saveAndValidate);
    // Any side other than 1 reads as the front.
    const int face = m_GraphView.m_Side == 1 ? 1 : 0;
    for (int c = 0; c < 3; ++c) {
        const int stat = StatIndex(face, c);
        SetDlgItemText(kMaxDustTexts[c],
                       os::Format("%04d [P:%04d]", m_MaxDust[stat], m_MaxDustPixel[stat]));
        SetDlgItemText(kNumDustTexts[c], os::Format("%04d", m_DustCount[stat]));
    }
    SetDlgItemText(IDC_MEDIAN_WIDTH, os::Format("%d", m_MedianWidth));
    SetDlgItemText(IDC_THRESHOLD, os::Format("%d %%", m_Threshold));
    static const char* const kDust[] = {"100%", "0", "-100%"};
    static const char* const kWide[] = {"65535", "32767", "0"};
    static const char* const kTen[] = {"1023", "511", "0"};
    // The dust view labels span -100% .. 100%. The gain and median views label the top with the
    // divisor GraphSettings uses: 65535 for the wide family and 1023 otherwise.
    const char* const* labels = m_View == 2 ? kDust : Wide() ? kWide : kTen;
    SetDlgItemText(kTopValueLabel, labels[0]);
    SetDlgItemText(kMiddleValueLabel, labels[1]);
    SetDlgItemText(kBottomValueLabel, labels[2]);
}

LineGraphSettings CDlgShadingChecker::GraphSettings(int side) const {
    LineGraphSettings s;
    s.rule = GridRule::A;
    s.fullEndsAtN = false;
    s.growAllSides = false;
    s.limitValues = true;
    s.divisor = m_View == 2 ? 100 : Wide() ? 65535 : 1023;
    const int face = side == 1 ? 1 : 0;
    const int32_t(*lines)[kMaxPixels] = m_View == 0 ? m_Gain : m_View == 1 ? m_Median : m_DustPlot;
    const bool gray = m_Colour == 1;
    const ui::Color red = ui::RGB(255, 0, 0), green = ui::RGB(0, 255, 0), blue = ui::RGB(0, 0, 255);
    const ui::Color colours[3] = {gray ? ui::RGB(128, 128, 128) : red, green, blue};
    // Gray shows only the first series, drawn in gray; green and blue are hidden whatever their
    // checks.
    const bool drawn[3] = {m_R != 0, m_G != 0 && !gray, m_B != 0 && !gray};
    for (int c = 0; c < 3; ++c) {
        LineSeries& l = s.series[c];
        l.ints = lines[LineIndex(face, c)];
        l.length = kMaxPixels;
        l.color = colours[c];
        l.drawn = drawn[c];
    }
    if (m_View == 2) {
        // The threshold's -T and +T per cent on a plot of -100 .. +100.
        s.guides = {{green, 100 - m_Threshold, 200, false}, {red, m_Threshold + 100, 200, false}};
    }
    return s;
}

void CDlgShadingChecker::OnViewRadio() {
    UpdateData(true);
    RangeRefresh(true);
    m_GraphView.Draw();
}

void CDlgShadingChecker::OnSeriesCheck(unsigned id, int& flag) {
    // Only this one check is read, rather than the whole data exchange, so a series toggle does
    // not take the range edits.
    flag = IsDlgButtonChecked(id);
    m_GraphView.Draw();
}

void CDlgShadingChecker::OnResolution() {
    const int before = m_Resolution;
    UpdateData(true);
    // Clicking the radio that is already chosen does nothing.
    if (m_Resolution == before)
        return;
    const int n = m_Resolution == 1 ? kPixels600 : kPixels300;
    const int oldN = PixelCount();
    m_GraphView.m_PixelCount = n;
    if (Wide()) {
        // Going back to 300 dpi forces colour, since the gray tables are picked only at 600 dpi.
        // It also re-enables the three series checks that gray had disabled.
        if (m_Resolution == 0) {
            m_Colour = 0;
            CheckRadioButton(IDC_COLOR, IDC_COLOR, IDC_COLOR);
            CheckDlgButton(IDC_GRAY, 0);
            EnableItem(IDC_COLOR, false);
            EnableItem(IDC_GRAY, false);
            for (unsigned id : {IDC_R, IDC_G, IDC_B})
                EnableItem(id, true);
        } else {
            EnableItem(IDC_COLOR, true);
            EnableItem(IDC_GRAY, true);
        }
    }
    // Save frees the data of 40 and 41: they are read again rather than computed from
    // nothing.
    const bool freed = ShadingFamilyOf(m_pContext->modelCode) == ShadingFamily::R7542C &&
                       m_Shading7542.Image().empty();
    if (freed && !ReadAndFilter()) {
        // The line of the other resolution is not there to show: the radio goes back.
        m_Resolution = before;
        m_GraphView.m_PixelCount = oldN;
        UpdateData(false);
        return;
    }
    Compute();
    // The range is reset to the whole new line rather than limited, for example 1 .. 5184 after
    // switching to 600 dpi.
    m_GraphView.m_Start = 1;
    m_GraphView.m_End = n;
    m_GraphView.UpdateScrollBar();
    RangeRefresh(false);
    m_GraphView.Draw();
}

void CDlgShadingChecker::OnColourRadio() {
    const int before = m_Colour;
    UpdateData(true);
    if (m_Colour == before)
        return;
    // The series checks are usable only in colour, since GraphSettings draws just the first series
    // in gray.
    for (unsigned id : {IDC_R, IDC_G, IDC_B})
        EnableItem(id, m_Colour == 0);
    // Compute picks the gray or colour tables by m_Colour from the buffers the two-block families
    // keep, so no read is needed.
    Compute();
    m_GraphView.Draw();
}
