// The library's threads as the Linux system sees them: a thread that cannot
// have its stack, and the names in the system's thread names.
#include <pthread.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "BodyThread.h"

namespace {

#if !defined(__SANITIZE_ADDRESS__)
long VirtualSizeBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kb;
            break;
        }
    }
    return kb * 1024;
}

TEST(ThreadDeathTest, CreateThatCannotStartAThreadReturnsFalse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // No room left for a thread's stack (1 MB).
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(VirtualSizeBytes() + (256 << 10));
            setrlimit(RLIMIT_AS, &limit);
            CZunThread thread;
            bool created = thread.Create();
            std::exit(!created && !thread.HasThread() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif

TEST(Thread, SetThreadNameNamesTheCallingThread) {
    struct Case {
        const char* name;
        const char* seen;  // the system keeps 15 characters
    };
    for (Case t : {Case{"CZunSockThread", "CZunSockThread"}, Case{"CZunShaperThread", "CZunShaperThrea"}}) {
        SCOPED_TRACE(t.name);
        std::string seen;
        BodyThread thread([&](BodyThread&) -> win::DWORD {
            SetThreadName(t.name);
            char buffer[64] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            seen = buffer;
            return 0;
        });
        ASSERT_TRUE(thread.Create());
        thread.StopAndWait();
        EXPECT_EQ(seen, t.seen);
    }
}

}  // namespace
