// Where the display-only window opens: where the user last put it, else where it covers no
// window of the program.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/calverin_dlg.h"
#include "platform/os/registry.h"
#include "platform/os/window_registry.h"
#include "platform/ui/backend.h"
#include "scanner/scanner_list.h"

namespace {

// Below the program's own key, beside the last scanner used: the corner of the window's
// frame on the screen, each a 32-bit value that may be negative (a screen left of the
// first one).
const std::string& DisplayOnlyPlaceKey() {
    static const std::string key = std::string(GetProgramRegistryKey()) + "\\Indicator";
    return key;
}
constexpr const char* kLeftValue = "WindowLeft";
constexpr const char* kTopValue = "WindowTop";

// The area of `r` that the windows of `taken` cover (counted once for each).
long long Covered(const ui::Rect& r, const std::vector<ui::Rect>& taken) {
    long long covered = 0;
    for (const ui::Rect& t : taken) {
        const long long w = std::min(r.right, t.right) - std::max(r.left, t.left);
        const long long h = std::min(r.bottom, t.bottom) - std::max(r.top, t.top);
        if (w > 0 && h > 0)
            covered += w * h;
    }
    return covered;
}

bool ReadCoordinate(os::HKEY key, const char* name, int* value) {
    uint32_t type = 0;
    uint32_t data = 0;
    uint32_t size = sizeof data;
    if (os::RegQueryValueEx(key, name, &type, &data, &size) != os::ERROR_SUCCESS ||
        type != os::REG_DWORD || size != sizeof data)
        return false;
    *value = static_cast<int32_t>(data);
    return true;
}

// Both values or none.
std::optional<ui::Point> LoadDisplayOnlyPlace() {
    os::HKEY key{};
    if (os::RegOpenKeyEx(os::HKEY_CURRENT_USER, DisplayOnlyPlaceKey().c_str(), os::KEY_QUERY_VALUE,
                         &key) != os::ERROR_SUCCESS)
        return std::nullopt;
    ui::Point place;
    const bool read =
        ReadCoordinate(key, kLeftValue, &place.x) && ReadCoordinate(key, kTopValue, &place.y);
    os::RegCloseKey(key);
    return read ? std::optional(place) : std::nullopt;
}

}  // namespace

ui::Rect PlaceClearOf(const ui::Rect& window, const std::vector<ui::Rect>& taken,
                      const ui::Rect& area) {
    const int width = window.Width();
    const int height = window.Height();
    const int centreLeft = area.left + (area.Width() - width) / 2;
    const int centreTop = area.top + (area.Height() - height) / 2;
    auto at = [&](int left, int top) {
        return ui::KeepWithin({left, top, left + width, top + height}, area);
    };
    const ui::Rect centred = at(centreLeft, centreTop);
    std::vector<ui::Rect> places = {centred};
    for (const ui::Rect& t : taken) {
        places.insert(places.end(), {at(t.right, centreTop), at(t.left - width, centreTop),
                                     at(centreLeft, t.bottom), at(centreLeft, t.top - height)});
    }
    // The least covered, and of those the nearest to the middle.
    auto cost = [&](const ui::Rect& r) {
        const long long dx = r.left - centred.left;
        const long long dy = r.top - centred.top;
        return std::pair(Covered(r, taken), dx * dx + dy * dy);
    };
    return *std::min_element(
        places.begin(), places.end(),
        [&](const ui::Rect& a, const ui::Rect& b) { return cost(a) < cost(b); });
}

void CCalverinDlg::PlaceDisplayOnlyWindow() {
    ui::Rect window = GetWindowRect();
    const ui::Backend& backend = ui::GetBackend();
    if (std::optional<ui::Point> saved = LoadDisplayOnlyPlace()) {
        const ui::Rect at = window.Offset(saved->x - window.left, saved->y - window.top);
        MoveWindow(ui::KeepWithin(at, backend.WorkArea(at)));
        return;
    }
    // Before the window system has framed a first window its frame is not known; the
    // place is chosen for the frame it will get, so that the frame covers nothing either.
    const ui::Rect client = GetClientRect();
    if (window.Width() == client.Width() && window.Height() == client.Height()) {
        const ui::FrameMetrics frame;
        window.right += 2 * frame.border;
        window.bottom += 2 * frame.border + frame.caption;
    }
    std::vector<ui::Rect> taken;
    for (const os::ScreenRect& r : os::WindowRectsOfClass(kMainWindowClass))
        taken.push_back({r.left, r.top, r.right, r.bottom});
    const ui::Rect place = PlaceClearOf(window, taken, backend.WorkArea(window));
    const ui::Rect now = GetWindowRect();
    MoveWindow(now.Offset(place.left - now.left, place.top - now.top));
}

void CCalverinDlg::SaveDisplayOnlyPlace() {
    const ui::Rect window = GetWindowRect();
    if (window.left == m_DisplayOnlyOpenedAt.x && window.top == m_DisplayOnlyOpenedAt.y)
        return;
    const uint32_t left = static_cast<uint32_t>(window.left);
    const uint32_t top = static_cast<uint32_t>(window.top);
    // Saved together; a store that cannot take them leaves the window to open where it
    // covers nothing, as on a first start.
    os::RegSession session;
    session.SetValue(DisplayOnlyPlaceKey().c_str(), kLeftValue, os::REG_DWORD, &left, sizeof left);
    session.SetValue(DisplayOnlyPlaceKey().c_str(), kTopValue, os::REG_DWORD, &top, sizeof top);
    session.Save();
}
