// One event loop for the user-interface thread: timers on the injectable clock, posted
// messages, messages from other programs and backend input all flow through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/messages.h"

namespace ui {

class Dialog;

class EventLoop {
public:
    static EventLoop& Get();

    // Thread-safe: workers may post to a dialog of the user-interface thread.
    void Post(Dialog* target, unsigned message, uintptr_t wParam, intptr_t lParam);

    // Timers fire in the order of their due time, equal times in the order they were set.
    // Setting a timer id again restarts it with the new interval.
    void SetTimer(Dialog* target, unsigned id, uint32_t milliseconds);
    bool KillTimer(Dialog* target, unsigned id);
    bool HasTimer(const Dialog* target, unsigned id) const;

    // A file descriptor read when it is readable (messages from other programs). One whose
    // handler only queues messages (`whileBoxOpen`) is read while a box is open too, so that
    // a close request from another program is taken at once.
    void AddInputSource(int fd, std::function<void()> onReadable, bool whileBoxOpen = false);
    void RemoveInputSource(int fd);
    // The sources read while a box is open, and their reading, for a box's own loop.
    std::vector<int> BoxOpenSources() const;
    void ReadBoxOpenSources();

    // Another program asked a window to close: a box open goes at once and no new one shows
    // (ui::MessageBox gives 0) until the close message has been dispatched.
    void RequestClose() { closeRequested_ = true; }
    bool CloseRequested() const { return closeRequested_; }

    // Forgets the dialog's timers and messages (it is going away).
    void Forget(Dialog* target);

    // Dispatches what waits now: due timers and queued messages whose number lies in
    // first..last; WM_NCRBUTTONDOWN is dropped when `dropNcRightButton`. Messages outside
    // the range stay queued. Returns the number dispatched.
    size_t ProcessPending(unsigned first, unsigned last, bool dropNcRightButton);

    // Milliseconds until the next timer is due (0 when one is due, UINT32_MAX for none).
    uint32_t NextTimerDelay() const;

    // Reads the input sources and the backend; cheap when nothing waits.
    void PollInput();

    // Fast check for the pump: true when something may wait.
    bool MaybePending();

    // On virtual time: moves the clock forward by `milliseconds`, stopping at each timer's
    // due time to dispatch it, so every timer fires in order and as often as it would have.
    void AdvanceVirtualTime(os::VirtualClock& clock, uint32_t milliseconds);

private:
    struct Timer {
        Dialog* target;
        unsigned id;
        uint32_t interval;
        uint32_t due;
        uint64_t order;
    };
    struct Queued {
        Dialog* target;
        os::WindowMessage message;
    };
    struct Source {
        int fd;
        std::function<void()> onReadable;
        bool whileBoxOpen;
    };

    bool DispatchDueTimer(uint32_t now);
    void Dispatch(Dialog* target, const os::WindowMessage& message);
    void ReadSources(bool boxOpen);

    mutable std::mutex queueMutex_;
    std::deque<Queued> queue_;
    std::atomic<bool> queueNonEmpty_{false};
    std::vector<Timer> timers_;
    uint64_t timerOrder_ = 0;
    std::vector<Source> sources_;
    bool closeRequested_ = false;
    uint32_t pumpCalls_ = 0;
    uint32_t lastInputPoll_ = 0;
};

}  // namespace ui
