/*
 * Checks that ScopedVirtualClock stands behind GetTickCount, Sleep and GetLocalTime for its scope
 * and hands the real clock back afterwards. Also checks that events and critical sections behave
 * as expected across threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/os/clock.h"
#include "platform/os/sync.h"

namespace {

TEST(VirtualClockTest, SleepAndAdvanceMoveTicksAndTimeOfDay) {
    // Ticks start 256 short of 2^32, so a 256 ms Sleep lands exactly on 0.
    os::ScopedVirtualClock clock(0xFFFFFF00u);
    EXPECT_EQ(os::GetTickCount(), 0xFFFFFF00u);
    os::Sleep(0x100);  // the tick count wraps at 2^32
    EXPECT_EQ(os::GetTickCount(), 0u);
    clock->Advance(15 * 60 * 60 * 1000 + 250);  // 09:00 plus 15 hours crosses midnight
    os::LocalTime now = os::GetLocalTime();
    EXPECT_EQ(now.day, 6);
    EXPECT_EQ(now.dayOfWeek, 2);
    EXPECT_EQ(now.hour, 0);
    EXPECT_EQ(now.minute, 0);
    EXPECT_EQ(now.second, 0);
    EXPECT_EQ(now.millisecond, 506);  // 256 of the Sleep plus 250
}

TEST(VirtualClockTest, RealClockReturnsWhenScopeEnds) {
    os::Clock* virtualOne = nullptr;
    {
        os::ScopedVirtualClock clock;
        virtualOne = &os::GetClock();
        EXPECT_EQ(virtualOne, &*clock);
    }
    EXPECT_NE(&os::GetClock(), virtualOne);
}

TEST(EventTest, ManualStaysSetAutoResetsOnWait) {
    os::Event manual(os::Event::Reset::Manual);
    os::Event automatic(os::Event::Reset::Auto, true);
    // Wait(0) only tests the state. A manual event stays set through any number of waits until
    // ResetEvent, while an automatic one created set is cleared by its first wait.
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.ResetEvent();
    EXPECT_FALSE(manual.IsSet());
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
}

TEST(EventTest, WakesAThreadThatWaits) {
    os::ScopedVirtualClock clock;  // waits must not depend on the virtual clock
    os::Event ready(os::Event::Reset::Auto);
    os::CriticalSection section;
    int shared = 0;
    std::thread worker([&] {
        ready.Wait();
        os::CriticalSectionLock lock(section);
        os::CriticalSectionLock again(section);  // the owner may enter again
        shared = 1;
    });
    {
        // The section is held while the event is set. The woken worker must therefore wait until
        // this scope releases the section before it writes shared.
        os::CriticalSectionLock lock(section);
        ready.Set();
    }
    worker.join();
    EXPECT_EQ(shared, 1);
}

}  // namespace
