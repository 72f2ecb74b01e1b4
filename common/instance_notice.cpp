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

void TellStartRefused(const char* program) {
    std::fprintf(stderr,
                 "%s cannot start: it has no private runtime folder for its single-instance "
                 "lock (XDG_RUNTIME_DIR, else one it makes in the temporary folder).\n",
                 program);
}
