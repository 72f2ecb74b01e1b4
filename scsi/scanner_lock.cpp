/*
 * Tracks, in one file-level flag, whether this program holds the current device's lock.
 * AcquireScanner probes with TEST UNIT READY and locks only a scanner that is not busy, pausing
 * between attempts. ReportAcquireError shows the failure and, when interactive, makes one attempt
 * per Retry click. ReleaseScanner unlocks only while the flag is set.
 */
#include "scsi/scanner_lock.h"

#include "platform/os/clock.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "scsi/scsi_request.h"
#include "scsi/scsi_strings.h"
#include "transport/transport.h"

namespace {

int g_scannerHeld = 0;

}  // namespace

int AcquireScanner(uint8_t haId, uint8_t targetId, int tries, uint32_t pauseMs) {
    if (g_scannerHeld || g_bDummyDevice)
        return 0;
    // The 2-second lock timeout lasts only during acquisition; 30 seconds is restored on success
    // and on failure alike.
    SetStiLockTimeout(2000);
    int result = 0;
    const int attempts = tries < 1 ? 1 : tries;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (ScsiTestUnitReady(haId, targetId) == kScsiResultBusy) {
            result = kTransportLockFailed;
        } else {
            result = LockCurrentDevice();
            if (result == 0) {
                g_scannerHeld = 1;
                SetStiLockTimeout(30000);
                return 0;
            }
            // No device ends the attempts at once. A busy scanner or any other lock error waits
            // pauseMs and tries again.
            if (result == kTransportNoDevice)
                break;
        }
        os::Sleep(pauseMs);
    }
    SetStiLockTimeout(30000);
    return result;
}

int ReportAcquireError(uint8_t haId, uint8_t targetId, int code, int interactive) {
    if (code == 0)
        return 1;
    auto text = [](int c) {
        return ui::LoadString(c == kTransportNoDevice ? kIdsNoTargetDevice : kIdsScannerInUse);
    };
    if (!interactive) {
        ui::MessageBox(text(code), ui::MB_OK);
        return 0;
    }
    for (;;) {
        if (ui::MessageBox(text(code), ui::MB_RETRYCANCEL) != ui::IDRETRY)
            return 0;
        // Each Retry makes a single attempt. A new failure shows the message for the new code.
        code = AcquireScanner(haId, targetId, 1, 1000);
        if (code == 0)
            return 1;
    }
}

void ReleaseScanner() {
    if (!g_scannerHeld)
        return;
    UnlockCurrentDevice();
    g_scannerHeld = 0;
}

int IsScannerHeld() {
    return g_scannerHeld;
}
