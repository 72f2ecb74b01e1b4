// OMBRELAY_SCREENSHOT=<file.png>: a program shown on a machine without a display saves its
// first visible window there after a delay, and prints the path (or "screenshot failed").
#pragma once

namespace ui::qt {

// Arms the one-shot save when the variable is set; call after the QApplication exists.
void ScheduleScreenshotFromEnvironment(int delayMs);

}  // namespace ui::qt
