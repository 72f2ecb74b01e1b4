/*
 * Replaces the four global operator new forms so that, while a ScopedAllocationLimit is alive, any
 * request of at least its size is refused and counted, and smaller ones go to the next definition
 * dlsym(RTLD_NEXT) finds. The limit and refusal count are shared atomics. The constructor swaps in
 * the new limit, keeping the old one and the current count, and the destructor restores the old
 * limit, so nested limits must end in reverse order.
 */
#include "unittests/diagnostics/allocation_limit.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// SIZE_MAX refuses only a request of SIZE_MAX bytes, which in effect means no limit.
std::atomic<size_t> g_limit{SIZE_MAX};
std::atomic<size_t> g_refused{0};

using Allocate = void* (*)(size_t);
using AllocateNoThrow = void* (*)(size_t, const std::nothrow_t&);

// The definition this program would have without ours: the sanitizer's or the C++
// library's, so that the matching operator delete stays theirs as well.
template <class F>
F Next(const char* symbol) {
    F next = reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
    if (!next)
        std::abort();
    return next;
}

bool Refuse(size_t bytes) {
    // The limit itself is refused: under a limit of 4194304, a 4194304-byte request fails and a
    // 4194303-byte one is served.
    if (bytes < g_limit.load(std::memory_order_relaxed))
        return false;
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace

void* operator new(size_t bytes) {
    // The static resolves the next definition once, on the first call, and is reused afterwards.
    static const Allocate next = Next<Allocate>("_Znwm");
    if (Refuse(bytes))
        throw std::bad_alloc();
    return next(bytes);
}

void* operator new[](size_t bytes) {
    static const Allocate next = Next<Allocate>("_Znam");
    if (Refuse(bytes))
        throw std::bad_alloc();
    return next(bytes);
}

void* operator new(size_t bytes, const std::nothrow_t& tag) noexcept {
    static const AllocateNoThrow next = Next<AllocateNoThrow>("_ZnwmRKSt9nothrow_t");
    return Refuse(bytes) ? nullptr : next(bytes, tag);
}

void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept {
    static const AllocateNoThrow next = Next<AllocateNoThrow>("_ZnamRKSt9nothrow_t");
    return Refuse(bytes) ? nullptr : next(bytes, tag);
}

namespace testsupport {

// Refused() subtracts the count taken here, so it reports every refusal since construction, from
// any thread.
ScopedAllocationLimit::ScopedAllocationLimit(size_t bytes)
    : previous_(g_limit.exchange(bytes)), refusedAtStart_(g_refused.load()) {}

ScopedAllocationLimit::~ScopedAllocationLimit() {
    g_limit.store(previous_);
}

size_t ScopedAllocationLimit::Refused() const {
    return g_refused.load() - refusedAtStart_;
}

}  // namespace testsupport
