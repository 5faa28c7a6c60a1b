/*
 * Runs thread bodies that return, throw or leave through eExitThread, and reads back the exit code
 * each ending gives. Plain CZunThread objects cover the base body and stop requests made with no
 * thread started. StopThread both records the request, which CheckExit then turns into an
 * exception, and waits up to the given time, so its result tells whether the thread has ended.
 */
#include "base/Thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "BodyThread.h"

namespace {

TEST(Thread, ExitCodeFollowsHowTheBodyEnds) {
    struct Case {
        const char* name;
        std::function<win::DWORD(BodyThread&)> body;
        win::DWORD exitCode;
    };
    const Case cases[] = {
        {"returns 7", [](BodyThread&) -> win::DWORD { return 7; }, 7},
        {"throws int", [](BodyThread&) -> win::DWORD { throw 1; }, 0xFFFFFFFF},
        {"throws runtime_error", [](BodyThread&) -> win::DWORD { throw std::runtime_error("x"); }, 0xFFFFFFFF},
        {"leaves by eExitThread",
         [](BodyThread& self) -> win::DWORD {
             // CheckExit throws once StopThread has asked for the stop. The bounded loop lets the
             // body end with 1, a visible failure, if the request never arrives.
             for (int i = 0; i < 1000; ++i) self.CheckExit(100);
             return 1;
         },
         0xFFFFFFFF},
        {"maps eExitThread to 4",
         [](BodyThread& self) -> win::DWORD {
             try {
                 for (int i = 0; i < 1000; ++i) self.CheckExit(100);
             } catch (eExitThread) {
                 return 4;
             }
             return 1;
         },
         4},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        BodyThread thread(t.body);
        ASSERT_TRUE(thread.Create());
        EXPECT_TRUE(thread.HasThread());
        EXPECT_NE(thread.GetThreadId(), 0xFFFFFFFFu);
        EXPECT_TRUE(thread.StopThread(60000));
        EXPECT_EQ(thread.ExitCode(), t.exitCode);
    }
}

TEST(Thread, BaseBodyEndsWithZero) {
    CZunThread thread;
    ASSERT_TRUE(thread.Create());
    EXPECT_EQ(thread.StopAndWait(), 0);
    win::DWORD code = 1;
    EXPECT_TRUE(win::GetExitCodeThread(thread.GetThreadHandle(), &code));
    EXPECT_EQ(code, 0u);
}

TEST(Thread, CheckExitReturnsUntilStopIsRequestedAndThrowsFromThenOn) {
    CZunThread thread;
    EXPECT_NO_THROW(thread.CheckExit(0));
    EXPECT_NO_THROW(thread.CheckExit(1));
    EXPECT_FALSE(thread.StopThread(0));  // no thread: nothing to wait for
    // The request is kept although no thread ran, and throwing does not use it up, so the second
    // check throws as well.
    EXPECT_THROW(thread.CheckExit(0), eExitThread);
    EXPECT_THROW(thread.CheckExit(0), eExitThread);
}

TEST(Thread, WithoutThreadStopReportsFalse) {
    CZunThread thread;
    EXPECT_FALSE(thread.HasThread());
    EXPECT_FALSE(thread.StopThread(60000));
}

TEST(Thread, StopReportsFalseWhileBodyIgnoresTheRequest) {
    // Manual-reset and unset at first, so the body blocks until SetEvent and the zero wait below
    // surely finds it running.
    win::HANDLE release = win::CreateEventW(nullptr, win::TRUE, win::FALSE, nullptr);
    BodyThread thread([release](BodyThread&) -> win::DWORD {
        win::WaitForSingleObject(release, 60000);
        return 3;
    });
    ASSERT_TRUE(thread.Create());
    EXPECT_FALSE(thread.StopThread(0));
    EXPECT_EQ(thread.ExitCode(), win::STILL_ACTIVE);
    win::SetEvent(release);
    EXPECT_TRUE(thread.StopThread(60000));
    EXPECT_EQ(thread.ExitCode(), 3u);
    // Closed only after the thread has ended, because its body waits on this handle.
    win::CloseHandle(release);
}

}  // namespace
