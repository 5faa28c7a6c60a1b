// The library object runs the shaper's cycles for as long as it lives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LoopSockets.h"
#include "PlatformSkips.h"
#include "base/Win32Lock.h"
#include "shaper/ShaperThread.h"

namespace {

// Threads of this process that carry the shaper thread's name, as far as
// the system keeps it.
int ShaperThreads() {
    const std::string name = std::string("CZunShaperThread").substr(0, 15);
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

// Polls until `want` shaper threads exist, for at most ten seconds.
bool ShaperThreadsBecome(int want) {
    for (int i = 0; i < 1000; ++i) {
        if (ShaperThreads() == want) return true;
        win::Sleep(10);
    }
    return false;
}

TEST(SockLibShaper, LibraryStartsTheShaperAndStopsItAgain) {
    SKIP_ON_WINDOWS("the shaper thread is counted by its name under /proc/self/task");
    ASSERT_EQ(ShaperThreads(), 0);
    for (int run = 0; run < 2; ++run) {
        auto* library = new loop::PublishedLibrary;
        CZunShaperThread& shaper = (*library)->m_ShaperThread;
        EXPECT_TRUE(ShaperThreadsBecome(1)) << run;
        CZunTcpLLShaper limiter(nullptr);
        limiter.SetMaxSpeedLimit(0);
        {
            CZunLockGuard guard(GlobalSocketLock());
            limiter.Attach(shaper.GetSendLimit());
            ASSERT_EQ(limiter.GetAllowed(1), 0);
        }
        // Its cycles run: only a cycle wakes a refused connection.
        EXPECT_EQ(win::WaitForSingleObject(limiter.GetEvent(), 10000), win::WAIT_OBJECT_0) << run;
        limiter.Detach();
        delete library;
        EXPECT_TRUE(ShaperThreadsBecome(0)) << run;
    }
}

}  // namespace
