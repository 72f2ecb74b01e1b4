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
        const long long w =
            std::min<long long>(r.right, t.right) - std::max<long long>(r.left, t.left);
        const long long h =
            std::min<long long>(r.bottom, t.bottom) - std::max<long long>(r.top, t.top);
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
    // A hand-edited place far off any screen is no place.
    *value = static_cast<int32_t>(data);
    return os::IsScreenCoordinate(*value);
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
    // In 64 bits: a place beside a window far off the screen lies beyond an int before it
    // is brought back onto the screen.
    const long long width = static_cast<long long>(window.right) - window.left;
    const long long height = static_cast<long long>(window.bottom) - window.top;
    const long long centreLeft =
        area.left + (static_cast<long long>(area.right) - area.left - width) / 2;
    const long long centreTop =
        area.top + (static_cast<long long>(area.bottom) - area.top - height) / 2;
    // Moved onto the area as KeepWithin moves it: the right and bottom edges in, then the
    // left and top ones, which win for a window larger than the area.
    auto at = [&](long long left, long long top) {
        left = std::max<long long>(std::min<long long>(left, area.right - width), area.left);
        top = std::max<long long>(std::min<long long>(top, area.bottom - height), area.top);
        return ui::Rect{static_cast<int>(left), static_cast<int>(top),
                        static_cast<int>(left + width), static_cast<int>(top + height)};
    };
    const ui::Rect centred = at(centreLeft, centreTop);
    std::vector<ui::Rect> places = {centred};
    for (const ui::Rect& t : taken) {
        places.insert(places.end(), {at(t.right, centreTop), at(t.left - width, centreTop),
                                     at(centreLeft, t.bottom), at(centreLeft, t.top - height)});
    }
    // The least covered, and of those the nearest to the middle.
    auto cost = [&](const ui::Rect& r) {
        const long long dx = static_cast<long long>(r.left) - centred.left;
        const long long dy = static_cast<long long>(r.top) - centred.top;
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
    // Where it opened is the program's choice: brought onto a smaller screen, say. Only
    // the user's own move replaces the place the user chose.
    if (!MovedByUser())
        return;
    const ui::Rect window = GetWindowRect();
    const uint32_t left = static_cast<uint32_t>(window.left);
    const uint32_t top = static_cast<uint32_t>(window.top);
    // Saved together; a store that cannot take them leaves the window to open where it
    // covers nothing, as on a first start.
    os::RegSession session;
    session.SetValue(DisplayOnlyPlaceKey().c_str(), kLeftValue, os::REG_DWORD, &left, sizeof left);
    session.SetValue(DisplayOnlyPlaceKey().c_str(), kTopValue, os::REG_DWORD, &top, sizeof top);
    session.Save();
}
