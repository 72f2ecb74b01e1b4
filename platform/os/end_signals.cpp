#include "platform/os/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/window_registry.h"

namespace os {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

int endSignalRead = -1;
int endSignalWrite = -1;

void NoteSignal(int signal) {
    // Only what is safe in a handler: one byte into a pipe that never blocks (a full pipe
    // already tells that a signal came).
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(endSignalWrite, &byte, 1);
    errno = saved;
}

}  // namespace

bool CatchEndSignals() {
    if (endSignalRead >= 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    endSignalRead = fds[0];
    endSignalWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

int EndSignalFd() {
    return endSignalRead;
}

void EndOnSignal() {
    unsigned char byte = 0;
    if (endSignalRead < 0 || ::read(endSignalRead, &byte, 1) != 1)
        return;
    const int signal = byte;
    RemoveOwnWindowRegistrations();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);  // not reached: the signal's default action ends the program
}

}  // namespace os
