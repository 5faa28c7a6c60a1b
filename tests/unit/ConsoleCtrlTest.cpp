// Console control handlers: SIGINT, SIGHUP and SIGTERM reach the handlers on
// a thread of their own as CTRL_C_EVENT, CTRL_CLOSE_EVENT and
// CTRL_SHUTDOWN_EVENT, the most recent handler first, until one handles the
// event.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace {

struct Call {
    int handler;
    win::DWORD type;
    std::thread::id thread;
};

std::vector<Call> g_Calls;  // written by the dispatch thread, read after g_Done
std::atomic<int> g_Done{0};
std::atomic<bool> g_NewestHandles{true};

win::BOOL Older(win::DWORD type) {
    g_Calls.push_back({1, type, std::this_thread::get_id()});
    ++g_Done;
    return win::TRUE;
}

win::BOOL Newer(win::DWORD type) {
    g_Calls.push_back({2, type, std::this_thread::get_id()});
    if (g_NewestHandles) ++g_Done;
    return g_NewestHandles ? win::TRUE : win::FALSE;
}

// Sends the signal to this process and waits (bounded) until a handler has
// finished with it.
bool Deliver(int signal) {
    const int before = g_Done;
    g_Calls.clear();
    ::kill(::getpid(), signal);
    for (int i = 0; i < 1000 && g_Done == before; ++i) ::usleep(10000);
    return g_Done == before + 1;
}

TEST(ConsoleCtrl, SignalsReachTheHandlersOnTheirOwnThreadNewestFirst) {
    ASSERT_TRUE(win::SetConsoleCtrlHandler(Older, win::TRUE));
    ASSERT_TRUE(win::SetConsoleCtrlHandler(Newer, win::TRUE));

    ASSERT_TRUE(Deliver(SIGINT));
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].handler, 2);
    EXPECT_EQ(g_Calls[0].type, win::CTRL_C_EVENT);
    EXPECT_NE(g_Calls[0].thread, std::this_thread::get_id());

    ASSERT_TRUE(Deliver(SIGTERM));
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].type, win::CTRL_SHUTDOWN_EVENT);

    ASSERT_TRUE(Deliver(SIGHUP));
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].type, win::CTRL_CLOSE_EVENT);

    // A handler that declines passes the event on.
    g_NewestHandles = false;
    ASSERT_TRUE(Deliver(SIGINT));
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[0].handler, 2);
    EXPECT_EQ(g_Calls[1].handler, 1);

    ASSERT_TRUE(win::SetConsoleCtrlHandler(Newer, win::FALSE));
    ASSERT_TRUE(Deliver(SIGTERM));
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].handler, 1);
    EXPECT_EQ(g_Calls[0].type, win::CTRL_SHUTDOWN_EVENT);
}

TEST(ConsoleCtrl, NullOrUnknownHandlersAreRefused) {
    EXPECT_FALSE(win::SetConsoleCtrlHandler(nullptr, win::TRUE));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(win::SetConsoleCtrlHandler(Newer, win::FALSE));  // not registered
}

}  // namespace
