// Exclusive use of the scanner while a test or an adjustment runs: the lock of the current
// device, held by this program from AcquireScanner to ReleaseScanner.
#pragma once

#include <cstdint>

// 0 held, 3 busy, 4 no device, or another lock error.
int AcquireScanner(uint8_t haId, uint8_t targetId, int tries, uint32_t pauseMs);
// 1 when the scanner is held, 0 when not (after the user has seen why).
int ReportAcquireError(uint8_t haId, uint8_t targetId, int code, int interactive);
void ReleaseScanner();
// 1 while this program holds the scanner through AcquireScanner.
int IsScannerHeld();
