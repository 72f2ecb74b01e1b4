// Memory running out, for the readers' memory errors: while a limit is set, every request
// of at least its size from the program's operator new fails as an exhausted heap makes it
// fail (std::bad_alloc, or null from the nothrow forms). Smaller requests are served as
// before, by the allocator the program would use without the limit (the sanitizer's in a
// sanitized build), so nothing else of the program's allocation changes.
#pragma once

#include <cstddef>

namespace testsupport {

class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(size_t bytes);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;
    // The requests refused so far under this limit.
    size_t Refused() const;

private:
    size_t previous_;
    size_t refusedAtStart_;
};

}  // namespace testsupport
