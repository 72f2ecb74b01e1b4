/*
 * Prints to standard error the one-line notice for a start stopped by the single-instance check,
 * naming the program given.
 */
#include "common/instance_notice.h"

#include <cstdio>

void TellAlreadyRunning(const char* program, bool broughtToFront) {
    if (broughtToFront) {
        std::fprintf(stderr, "%s is already running; its window was brought to the front.\n",
                     program);
    } else {
        std::fprintf(stderr, "%s is already running.\n", program);
    }
}

void TellStartRefused(const char* program, const os::NamedMutex& refused) {
    // An empty failed path means no runtime folder was had, so there is no lock path to name and
    // only the reason is printed.
    if (refused.FailedPath().empty()) {
        std::fprintf(stderr,
                     "%s cannot start: it has no private runtime folder for its single-instance "
                     "lock (XDG_RUNTIME_DIR, else one it makes in the temporary folder): %s.\n",
                     program, refused.FailedReason().c_str());
    } else {
        std::fprintf(stderr, "%s cannot start: its single-instance lock %s cannot be taken: %s.\n",
                     program, refused.FailedPath().c_str(), refused.FailedReason().c_str());
    }
}
