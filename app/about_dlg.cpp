/*
 * Fills the About box when it opens. The service flag picks the icon and product-string resources,
 * and the product name becomes both the window title and a label. The file version is parsed and
 * rewritten into the version label.
 */
#include "app/about_dlg.h"

#include <cstdio>

#include "platform/ui/resources.h"

namespace {

constexpr unsigned IDC_ABOUT_ICON = 1166;
constexpr unsigned IDC_ABOUT_PRODUCT = 1167;
constexpr unsigned IDC_ABOUT_VERSION = 1093;

}  // namespace

std::string CAboutDlg::GetProgramVersion() {
    ui::VersionInfo info = ui::GetVersionInfo();
    unsigned parts[4] = {};
    // Anything but four unsigned parts gives an empty string, so the version label stays blank.
    if (std::sscanf(info.fileVersion.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2],
                    &parts[3]) != 4) {
        return {};
    }
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

bool CAboutDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // A nonzero flag selects 128 and 3100; zero selects 130 and 3141.
    unsigned icon = m_ServiceFlag ? 128 : 130;
    std::string product = ui::LoadString(m_ServiceFlag ? 3100 : 3141);
    SetWindowText(product);
    SetDlgItemText(IDC_ABOUT_PRODUCT, product);
    SetControlIcon(IDC_ABOUT_ICON, ui::FindIcon(icon));
    SetIcon(icon);
    SetDlgItemText(IDC_ABOUT_VERSION, GetProgramVersion());
    return true;
}
