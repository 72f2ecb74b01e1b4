// A journal that keeps its last `limit` entries and counts the ones it let go, so a long
// run does not grow without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace emu {

template <typename T>
class BoundedLog {
public:
    explicit BoundedLog(size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    // At least one entry is kept; a smaller limit lets the oldest go at once.
    void SetLimit(size_t limit) {
        limit_ = limit == 0 ? 1 : limit;
        Trim();
    }
    size_t Limit() const { return limit_; }

    void Push(T entry) {
        entries_.push_back(std::move(entry));
        Trim();
    }
    void Clear() {
        entries_.clear();
        dropped_ = 0;
    }

    std::vector<T> Entries() const { return {entries_.begin(), entries_.end()}; }
    size_t Size() const { return entries_.size(); }
    // Entries let go since the last Clear.
    uint64_t Dropped() const { return dropped_; }

private:
    void Trim() {
        while (entries_.size() > limit_) {
            entries_.pop_front();
            ++dropped_;
        }
    }

    size_t limit_;
    std::deque<T> entries_;
    uint64_t dropped_ = 0;
};

}  // namespace emu
