#include <gtest/gtest.h>

#include "BodyThread.h"
#include "base/LockedEvent.h"

namespace {

TEST(LockedEvent, ManualEventStaysSetForEveryWaitUntilReset) {
    CZunLockedEvent event(true);
    EXPECT_FALSE(event.Wait(0));
    event.SetAll();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(event.Wait(60000));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(LockedEvent, SetAllReleasesBlockedWaiter) {
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual);
        CZunLockedEvent event(manual);
        BodyThread waiter([&](BodyThread&) -> win::DWORD { return event.Wait(60000) ? 1 : 0; });
        ASSERT_TRUE(waiter.Create());
        // An automatic event only releases the waiters already inside Wait,
        // so repeat until this one has been let through.
        for (int i = 0; i < 2000 && !waiter.StopThread(0); ++i) {
            event.SetAll();
            win::Sleep(5);
        }
        EXPECT_TRUE(waiter.StopThread(60000));
        EXPECT_EQ(waiter.ExitCode(), 1u);
        // The automatic event is reset once its last waiter is through.
        EXPECT_EQ(event.Wait(0), manual);
    }
}

}  // namespace
