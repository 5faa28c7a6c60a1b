// Timed mutex waits and the wall clock: this program reads the wall clock
// through the definition below, which can move it, so that a test can show
// a wait that a clock change would cut short.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/Platform.h"

namespace {

std::atomic<long> g_WallClockShiftSeconds{0};

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* t) {
    using Call = int (*)(clockid_t, timespec*);
    static const Call system = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int rc = system(clock, t);
    if (rc == 0 && clock == CLOCK_REALTIME) t->tv_sec += g_WallClockShiftSeconds.load();
    return rc;
}

namespace {

using namespace win;

// The wall clock reads an hour early while another thread waits 200 ms for
// a mutex this thread holds: the wait still lasts its 200 ms.
TEST(PlatformSyncMutexClock, TimedWaitIgnoresTheWallClock) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    g_WallClockShiftSeconds = -3600;
    DWORD result = 0;
    std::chrono::steady_clock::duration waited{};
    std::thread waiter([&] {
        const auto start = std::chrono::steady_clock::now();
        result = WaitForSingleObject(mutex, 200);
        waited = std::chrono::steady_clock::now() - start;
    });
    waiter.join();
    g_WallClockShiftSeconds = 0;
    EXPECT_EQ(result, WAIT_TIMEOUT);
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(CloseHandle(mutex));
}

}  // namespace
