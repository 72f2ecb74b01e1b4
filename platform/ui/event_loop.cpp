/*
 * A single process-wide loop that queues posted messages for their target dialogs, keeps interval
 * timers keyed by target and id, and reads file descriptors registered as input sources. The queue
 * is guarded by a mutex and mirrored by an atomic flag, so posting may come from other threads;
 * timers and sources are touched without a lock. PumpMessages first asks MaybePending, a cheap
 * check, and only then polls the backend and the sources and dispatches queued messages and due
 * timers through ProcessPending. Forget must run when a dialog goes, so that nothing queued or
 * timed still points at it.
 */
#include "platform/ui/event_loop.h"

#include <poll.h>

#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/dialog.h"

namespace ui {
namespace {

// Other programs' messages and the backend are looked at every this many pump calls, or
// when the tick count has moved this far; a per-byte pump stays cheap.
constexpr uint32_t kInputPollCalls = 256;
constexpr uint32_t kInputPollMilliseconds = 10;

// The signed difference keeps the order across the tick count's wraparound: due 5 with now
// 0xFFFFFFF0 gives 21, not yet due; due 0xFFFFFFF0 with now 5 gives -21, due.
bool IsDue(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(due - now) <= 0;
}

}  // namespace

EventLoop& EventLoop::Get() {
    static EventLoop loop;
    return loop;
}

// The release store lets MaybePending see a new message without taking the lock.
void EventLoop::Post(Dialog* target, unsigned message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back({target, {message, wParam, lParam}});
    queueNonEmpty_.store(true, std::memory_order_release);
}

// Setting a timer that exists restarts it from now with the new interval and a fresh order instead
// of adding a second entry.
void EventLoop::SetTimer(Dialog* target, unsigned id, uint32_t milliseconds) {
    uint32_t now = os::GetTickCount();
    for (Timer& t : timers_) {
        if (t.target == target && t.id == id) {
            t.interval = milliseconds;
            t.due = now + milliseconds;
            t.order = ++timerOrder_;
            return;
        }
    }
    timers_.push_back({target, id, milliseconds, now + milliseconds, ++timerOrder_});
}

bool EventLoop::KillTimer(Dialog* target, unsigned id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.target == target && t.id == id; });
    if (it == timers_.end())
        return false;
    timers_.erase(it);
    return true;
}

bool EventLoop::HasTimer(const Dialog* target, unsigned id) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return t.target == target && t.id == id; });
}

// A descriptor is held once: adding it again replaces its handler. Sources marked whileBoxOpen are
// the only ones ReadBoxOpenSources reads.
void EventLoop::AddInputSource(int fd, std::function<void()> onReadable, bool whileBoxOpen) {
    RemoveInputSource(fd);
    sources_.push_back({fd, std::move(onReadable), whileBoxOpen});
}

void EventLoop::RemoveInputSource(int fd) {
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [fd](const Source& s) { return s.fd == fd; }),
                   sources_.end());
}

std::vector<int> EventLoop::BoxOpenSources() const {
    std::vector<int> fds;
    for (const Source& s : sources_) {
        if (s.whileBoxOpen)
            fds.push_back(s.fd);
    }
    return fds;
}

void EventLoop::ReadBoxOpenSources() {
    ReadSources(true);
}

void EventLoop::Forget(Dialog* target) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [target](const Timer& t) { return t.target == target; }),
                  timers_.end());
    std::lock_guard lock(queueMutex_);
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [target](const Queued& q) { return q.target == target; }),
                 queue_.end());
    queueNonEmpty_.store(!queue_.empty(), std::memory_order_release);
    // A close request for a window that went is over.
    closeRequested_ =
        closeRequested_ && std::any_of(queue_.begin(), queue_.end(), [](const Queued& q) {
            return q.message.message == os::WM_CLOSE;
        });
}

// 0 as soon as any timer is due, UINT32_MAX with no timers, else the milliseconds to the nearest
// due time.
uint32_t EventLoop::NextTimerDelay() const {
    if (timers_.empty())
        return UINT32_MAX;
    uint32_t now = os::GetTickCount();
    uint32_t best = UINT32_MAX;
    for (const Timer& t : timers_) {
        if (IsDue(t.due, now))
            return 0;
        best = std::min(best, t.due - now);
    }
    return best;
}

// Fires the earliest due timer; the next one is due an interval after this firing.
bool EventLoop::DispatchDueTimer(uint32_t now) {
    Timer* next = nullptr;
    for (Timer& t : timers_) {
        if (!IsDue(t.due, now))
            continue;
        // Equal due times go to the lower order, the timer set or fired longest ago, so timers due
        // together take turns.
        if (!next || static_cast<int32_t>(t.due - next->due) < 0 ||
            (t.due == next->due && t.order < next->order)) {
            next = &t;
        }
    }
    if (!next)
        return false;
    // Target and id are copied first: the handler may set or kill timers and reallocate timers_,
    // leaving `next` dangling.
    Dialog* target = next->target;
    unsigned id = next->id;
    // Counting from now rather than the old due time means a late timer fires once, not in a
    // burst; an interval of 0 still waits 1 ms.
    next->due = now + std::max<uint32_t>(next->interval, 1);
    next->order = ++timerOrder_;
    target->Dispatch({os::WM_TIMER, id, 0});
    return true;
}

void EventLoop::Dispatch(Dialog* target, const os::WindowMessage& message) {
    if (target)
        target->Dispatch(message);
}

// Only messages numbered first..last are taken; the others keep their place in the queue. Returns
// how many messages and timers were dispatched.
size_t EventLoop::ProcessPending(unsigned first, unsigned last, bool dropNcRightButton) {
    size_t dispatched = 0;
    // What is queued now is taken; messages posted by the handlers wait for the next round,
    // so a handler that posts to itself cannot keep the pump from returning.
    size_t budget;
    {
        std::lock_guard lock(queueMutex_);
        budget = queue_.size();
    }
    size_t index = 0;
    while (budget-- > 0) {
        Queued q;
        {
            // The lock is dropped before dispatching so that handlers can Post.
            std::lock_guard lock(queueMutex_);
            while (index < queue_.size() && (queue_[index].message.message < first ||
                                             queue_[index].message.message > last)) {
                ++index;
            }
            if (index >= queue_.size())
                break;
            q = queue_[index];
            // After the erase, `index` already points at the following message.
            queue_.erase(queue_.begin() + static_cast<long>(index));
            queueNonEmpty_.store(!queue_.empty(), std::memory_order_release);
        }
        // A dropped message still uses up one unit of the budget but is not counted.
        if (dropNcRightButton && q.message.message == os::WM_NCRBUTTONDOWN)
            continue;
        if (q.message.message == os::WM_CLOSE)
            closeRequested_ = false;
        Dispatch(q.target, q.message);
        ++dispatched;
    }
    if (first <= os::WM_TIMER && os::WM_TIMER <= last) {
        uint32_t now = os::GetTickCount();
        // Each fired timer is moved at least 1 ms past `now`, so with this limit no timer can fire
        // twice in one round.
        size_t limit = timers_.size();  // each timer at most once per round
        while (limit-- > 0 && DispatchDueTimer(now))
            ++dispatched;
    }
    return dispatched;
}

void EventLoop::PollInput() {
    lastInputPoll_ = os::GetTickCount();
    pumpCalls_ = 0;
    GetBackend().PollInput();
    ReadSources(false);
}

void EventLoop::ReadSources(bool boxOpen) {
    std::vector<pollfd> fds;
    // Handlers are copied and called after polling, since a handler may add or remove sources and
    // so change sources_.
    std::vector<std::function<void()>> handlers;
    for (const Source& s : sources_) {
        if (boxOpen && !s.whileBoxOpen)
            continue;
        fds.push_back({s.fd, POLLIN, 0});
        handlers.push_back(s.onReadable);
    }
    // A zero timeout keeps poll from blocking; an error or nothing readable returns at once.
    if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0)
        return;
    std::vector<std::function<void()>> ready;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN)
            ready.push_back(handlers[i]);
    }
    for (auto& f : ready)
        f();
}

bool EventLoop::MaybePending() {
    if (queueNonEmpty_.load(std::memory_order_acquire))
        return true;
    // Every 256th call reports pending work so that the backend and sources get polled; PollInput
    // resets the count.
    if (++pumpCalls_ >= kInputPollCalls)
        return true;
    if (timers_.empty() && sources_.empty())
        return false;
    uint32_t now = os::GetTickCount();
    // Unsigned subtraction gives the elapsed time even across wraparound.
    if (now - lastInputPoll_ >= kInputPollMilliseconds)
        return true;
    for (const Timer& t : timers_) {
        if (IsDue(t.due, now))
            return true;
    }
    return false;
}

// Steps the clock to each timer's due time in turn and dispatches there: with 100 ms asked and a
// timer every 30 ms, the clock stops at 30, 60 and 90, then moves the last 10.
void EventLoop::AdvanceVirtualTime(os::VirtualClock& clock, uint32_t milliseconds) {
    uint32_t end = clock.TickCount() + milliseconds;
    ProcessPending(0, UINT32_MAX, false);
    while (true) {
        // A handler may sleep on the same clock and carry it past the end.
        int32_t left = static_cast<int32_t>(end - clock.TickCount());
        if (left < 0)
            return;
        uint32_t delay = NextTimerDelay();
        // A timer due after the end is left for a later call.
        if (delay == UINT32_MAX || delay > static_cast<uint32_t>(left))
            break;
        clock.Advance(delay);
        ProcessPending(0, UINT32_MAX, false);
    }
    int32_t left = static_cast<int32_t>(end - clock.TickCount());
    if (left > 0)
        clock.Advance(static_cast<uint32_t>(left));
    ProcessPending(0, UINT32_MAX, false);
}

void PumpMessages() {
    EventLoop& loop = EventLoop::Get();
    if (!loop.MaybePending())
        return;
    loop.PollInput();
    // Non-client right-button presses are discarded here rather than dispatched.
    loop.ProcessPending(0, os::kPumpLastMessage, true);
}

}  // namespace ui
