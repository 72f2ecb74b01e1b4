// Window messages as the system numbers them, and the record that carries one between
// windows and programs. The numbers are the system's; handlers are registered by them.
#pragma once

#include <cstdint>

namespace os {

struct WindowMessage {
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

inline constexpr unsigned WM_NULL = 0x0000;
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_SIZE = 0x0005;
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_GETMINMAXINFO = 0x0024;
inline constexpr unsigned WM_NOTIFY = 0x004E;
inline constexpr unsigned WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_INITDIALOG = 0x0110;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;
inline constexpr unsigned WM_TIMER = 0x0113;
inline constexpr unsigned WM_HSCROLL = 0x0114;
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_POWERBROADCAST = 0x0218;
inline constexpr unsigned WM_DEVICECHANGE = 0x0219;
inline constexpr unsigned WM_USER = 0x0400;

// The waiting-loop filter: a pump during a long job takes only messages up to this one.
inline constexpr unsigned kPumpLastMessage = 0x0380;

// WM_SYSCOMMAND codes.
inline constexpr uintptr_t SC_CLOSE = 0xF060;
inline constexpr uintptr_t SC_MINIMIZE = 0xF020;
inline constexpr uintptr_t SC_RESTORE = 0xF120;

// A private message of the window registry: the receiving program brings its window to the
// front. Taken from the private range so that no system message collides with it.
inline constexpr unsigned kMessageBringToFront = 0x8000 + 0x4F1;

}  // namespace os
