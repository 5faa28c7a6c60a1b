// An interrupt during a run asks the tools' thread to end and turns a normal
// end into the exit code of an interrupted run.
#include <gtest/gtest.h>

#include "LoopSockets.h"
#include "RunInterrupt.h"
#include "Utf8Console.h"
#include "platform/Platform.h"

namespace {

constexpr win::DWORD kBoundMs = 10000;  // only ends a broken wait

struct RunningTools {
    std::deque<loop::Seen> records;
    CZunSockThread tools{nullptr};
    RunningTools() {
        records.emplace_back();
        new loop::UdpSocket(tools.GetFdSockets(), records.back());  // keeps the thread running
        EXPECT_TRUE(tools.Create());
    }
    bool Ended(win::DWORD ms = kBoundMs) {
        return win::WaitForSingleObject(tools.GetThreadHandle(), ms) == win::WAIT_OBJECT_0;
    }
};

// One test, because the interrupt is the process's state from then on.
TEST(RunInterrupt, CtrlCEndsThePublishedToolsThreadAndLaterOnesAtPublication) {
    peers::WinsockSession session;
    EXPECT_EQ(InterruptedExitCode(0), 0);
    {
        RunningTools run;
        CZunInterruptTarget target(run.tools);
        EXPECT_FALSE(run.Ended(0));
        EXPECT_TRUE(OnConsoleCtrl(win::CTRL_C_EVENT));
        ASSERT_TRUE(run.Ended());
    }
    EXPECT_EQ(InterruptedExitCode(0), 130);
    EXPECT_EQ(InterruptedExitCode(3), 3);  // a failed run keeps its own code
    {
        RunningTools run;
        CZunInterruptTarget target(run.tools);  // the stop asked for earlier reaches it now
        ASSERT_TRUE(run.Ended());
    }
    EXPECT_TRUE(OnConsoleCtrl(win::CTRL_SHUTDOWN_EVENT));  // nothing published: only remembered
    EXPECT_EQ(InterruptedExitCode(0), 143);
    EXPECT_TRUE(OnConsoleCtrl(win::CTRL_CLOSE_EVENT));  // the terminal closed: SIGHUP's code
    EXPECT_EQ(InterruptedExitCode(0), 129);
}

// The end that skips the destructors still gives the console its code pages
// back, once: the console's own restore later changes nothing.
TEST(RunInterrupt, ForcedEndPutsTheCodePagesBack) {
    win::SetConsoleCP(437);
    win::SetConsoleOutputCP(850);
    if (win::GetConsoleCP() != 437) GTEST_SKIP() << "no console whose code pages could be set";
    CZunUtf8Console console;
    ASSERT_EQ(win::GetConsoleOutputCP(), 65001u);
    RestoreForForcedEnd();
    EXPECT_EQ(win::GetConsoleCP(), 437u);
    EXPECT_EQ(win::GetConsoleOutputCP(), 850u);
    win::SetConsoleOutputCP(1252);
    console.Restore();
    EXPECT_EQ(win::GetConsoleOutputCP(), 1252u);
}

}  // namespace
