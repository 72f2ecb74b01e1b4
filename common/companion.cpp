/*
 * Finds the companion's window by its marking property to post messages to it, and by its window
 * class to close it; each reports false when no window is found.
 */
#include "common/companion.h"

os::WindowHandle FindCompanionWindow() {
    return os::FindWindowWithProp(kCompanionWindowProperty);
}

os::WindowHandle FindCompanionWindowByClass() {
    return os::FindWindowByClass(kCompanionWindowClass);
}

bool PostToCompanion(unsigned message) {
    os::WindowHandle window = FindCompanionWindow();
    return window && os::PostMessage(window, message, 0, 0);
}

bool CloseCompanion() {
    os::WindowHandle window = FindCompanionWindowByClass();
    return window && os::SendCloseCommand(window);
}
