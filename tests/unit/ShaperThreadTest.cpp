/*
 * Checks how the shaper thread times its cycles, what tree it comes with, and that its cycles
 * reach waiting connections. Each thread object is already running once constructed, so the tests
 * hold GlobalSocketLock while they read its tree or attach a limiter and ask it for bytes. They
 * release the lock before blocking on an event or stopping the thread.
 */
#include "shaper/ShaperThread.h"
#include <gtest/gtest.h>
#include "base/Win32Lock.h"

namespace {

TEST(ShaperThread, WaitKeepsCyclesOnAFixedGrid) {
    struct Case {
        win::DWORD due, now, wait;
    };
    // Due and now are 32-bit ticks, so their distance counts modulo 2^32. From 0xFFFFFF00 there
    // are 256 ticks to the wrap and 100 more to the due time, which makes 356. In the last row the
    // due time lies 356 ticks back, so the wait is 0 and not a huge unsigned number.
    const Case cases[] = {
        {200, 0, 200},   {200, 199, 1},       {200, 200, 0},          {200, 350, 0},
        {200, 90000, 0},  // far behind: the missed cycles follow at once
        {100, 0xFFFFFF00u, 356},  // the tick count wraps before the cycle is due
        {0xFFFFFF00u, 100, 0},    // and after it was due
    };
    for (const Case& c : cases) EXPECT_EQ(CZunShaperThread::WaitUntil(c.due, c.now), c.wait) << c.due << " " << c.now;
}

TEST(ShaperThread, BuildsTheFixedTree) {
    CZunShaperThread thread;
    struct Expect {
        CZunTcpShaper* root;
        CZunTcpShaper* limit;
        const char* name;
    };
    for (const Expect& e : {Expect{thread.GetSendRoot(), thread.GetSendLimit(), "send"},
                            Expect{thread.GetRecvRoot(), thread.GetRecvLimit(), "recv"}}) {
        CZunLockGuard guard(GlobalSocketLock());
        EXPECT_STREQ(e.root->GetName().GetBuffer(), e.name);
        EXPECT_EQ(e.root->GetParent(), nullptr);
        EXPECT_EQ(e.root->GetMaxSpeed(), 429496729);
        EXPECT_EQ(e.root->GetWeight(), 1.0);
        EXPECT_EQ(e.root->FindChild("102400"), e.limit);
        EXPECT_EQ(e.root->FirstChild(), e.limit);
        EXPECT_EQ(e.root->NextChild(e.limit), nullptr);
        EXPECT_EQ(e.limit->GetMaxSpeed(), 2);
        EXPECT_EQ(e.limit->GetWeight(), 10.0);
    }
    EXPECT_NE(thread.GetSendLimit(), thread.GetRecvLimit());
}

TEST(ShaperThread, CyclesWakeConnectionsUntilStopped) {
    CZunShaperThread thread;
    ASSERT_TRUE(thread.HasThread());
    CZunTcpLLShaper limiter(nullptr);
    // With a limit of 0 the request below is refused, which leaves the connection waiting for a
    // cycle.
    limiter.SetMaxSpeedLimit(0);
    for (int round = 0; round < 3; ++round) {
        {
            CZunLockGuard guard(GlobalSocketLock());
            limiter.Attach(thread.GetSendLimit());
            ASSERT_EQ(limiter.GetAllowed(100), 0);
        }
        // Only a cycle sets the event of a refused connection again.
        EXPECT_EQ(win::WaitForSingleObject(limiter.GetEvent(), 10000), win::WAIT_OBJECT_0) << round;
    }
    int cycles = 0;
    {
        CZunLockGuard guard(GlobalSocketLock());
        // Five sub-cycles make a second, so second 1 with sub-cycle 2 counts as 7 cycles.
        cycles = thread.GetTree().GetSecond() * 5 + thread.GetTree().GetSubCycle();
    }
    EXPECT_GE(cycles, 3);
    limiter.Detach();
    EXPECT_TRUE(thread.StopThread(10000));
    win::DWORD code = win::STILL_ACTIVE;
    ASSERT_TRUE(win::GetExitCodeThread(thread.GetThreadHandle(), &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
