// What a real window says to the window manager and what the window manager allows it, read
// from the X server through the connection Qt opened on the test's desktop.
#pragma once

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

inline xcb_connection_t* XConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t XAtom(const std::string& name) {
    xcb_connection_t* c = XConnection();
    if (!c)
        return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The 32-bit items of a property of the window; empty when it has none.
inline std::vector<uint32_t> XProperty(const QWidget* w, const std::string& name) {
    std::vector<uint32_t> items;
    xcb_connection_t* c = XConnection();
    if (!c || !w)
        return items;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, static_cast<xcb_window_t>(w->winId()),
                                                XAtom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr);
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        items.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

inline bool HasAtom(const std::vector<uint32_t>& atoms, const std::string& name) {
    const xcb_atom_t atom = XAtom(name);
    for (uint32_t a : atoms) {
        if (a == atom)
            return true;
    }
    return false;
}

// The Motif hints a window gives: flags, functions, decorations (input mode and status
// follow). The bits the window manager reads for its buttons and actions:
inline constexpr uint32_t kMwmHintsFunctions = 1u << 0;
inline constexpr uint32_t kMwmHintsDecorations = 1u << 1;
inline constexpr uint32_t kMwmAll = 1u << 0;  // in functions and decorations alike
inline constexpr uint32_t kMwmFuncMinimize = 1u << 3;
inline constexpr uint32_t kMwmFuncMaximize = 1u << 4;
inline constexpr uint32_t kMwmDecorMinimize = 1u << 5;
inline constexpr uint32_t kMwmDecorMaximize = 1u << 6;

// True when the window's Motif hints offer neither a minimise nor a maximise function or
// button; a window without the hints offers everything.
inline bool MotifHintsOfferNoMinimiseOrMaximise(const QWidget* w) {
    const std::vector<uint32_t> hints = XProperty(w, "_MOTIF_WM_HINTS");
    if (hints.size() < 3)
        return false;
    const bool functions = hints[0] & kMwmHintsFunctions;
    const bool decorations = hints[0] & kMwmHintsDecorations;
    if (!functions || (hints[1] & (kMwmAll | kMwmFuncMinimize | kMwmFuncMaximize)))
        return false;
    return decorations && !(hints[2] & (kMwmAll | kMwmDecorMinimize | kMwmDecorMaximize));
}

// The window the window manager keeps this one above and with: WM_TRANSIENT_FOR, 0 for none.
inline uint32_t TransientFor(const QWidget* w) {
    const std::vector<uint32_t> owner = XProperty(w, "WM_TRANSIENT_FOR");
    return owner.empty() ? 0 : owner.front();
}

// Asks the window manager to size the window's client area to `size`, its top-left corner
// kept, as a pager asks it for the user (_NET_MOVERESIZE_WINDOW); the window manager then
// sizes the window itself, as when the user drags an edge.
inline void AskWindowManagerToResize(const QWidget* w, const QSize& size) {
    xcb_connection_t* c = XConnection();
    if (!c || !w)
        return;
    constexpr uint32_t kWidthGiven = 1u << 10, kHeightGiven = 1u << 11, kFromPager = 2u << 12;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(w->winId());
    message.type = XAtom("_NET_MOVERESIZE_WINDOW");
    message.data.data32[0] = kWidthGiven | kHeightGiven | kFromPager;
    message.data.data32[3] = static_cast<uint32_t>(size.width());
    message.data.data32[4] = static_cast<uint32_t>(size.height());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

}  // namespace testsupport
