// The status companion as both programs see it: its names, its window and the messages
// they post to it. The companion itself is not part of this system.
#pragma once

#include "platform/os/window_registry.h"

inline constexpr char kCompanionExecutable[] = "Lumesign.exe";
inline constexpr char kCompanionWindowClass[] = "ZBLumsigWindowClass";
// The window property that marks the companion's window (any non-null value).
inline constexpr char kCompanionWindowProperty[] = "ZBLumsigWindowClass";
// The companion's start-up entry: an XDG autostart desktop entry in the user's autostart
// folder, standing for the start-up shortcut of the desktop the system was made for.
inline constexpr char kCompanionStartupShortcut[] = "LumesignZB.desktop";
// The entry's Name=.
inline constexpr char kCompanionEntryName[] = "Lumesign";

// Posted by Fenwarde after it wrote the settings (loading to the task tray on).
inline constexpr unsigned kCompanionSettingsChanged = 0x500;
// Posted by Ombrelay after the user confirmed a scanner.
inline constexpr unsigned kCompanionScannerSelected = 0x501;

// The first window that carries the companion's property.
os::WindowHandle FindCompanionWindow();
// The window of the companion's class.
os::WindowHandle FindCompanionWindowByClass();

// Posts `message` with both parameters 0 to the first window with the companion's
// property; false when there is none (nothing is sent).
bool PostToCompanion(unsigned message);

// Sends the close command to the window of the companion's class; false when none.
bool CloseCompanion();
