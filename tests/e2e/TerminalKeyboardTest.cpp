// The TCP terminal typed at through a real terminal (a tmux session).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "TcpPeer.h"
#include "TerminalSession.h"

namespace {

// The reason these tests do not run against the Windows build.
constexpr const char* kConsoleKeys =
    "these keys are typed into a Unix terminal (tmux); the Windows build reads the keys of a Windows console, "
    "where WindowsConsoleKeyboardTest types them";

struct Connected {
    TcpListener listener;
    TerminalSession session{listener.Server()};
    TcpConnection peer = listener.Accept();
};

TEST(TerminalKeyboard, TypedLineReachesThePeerWithCrLf) {
    SKIP_FOR_WINDOWS_TOOL(kConsoleKeys);
    Connected run;
    ASSERT_TRUE(run.peer.IsOpen());
    ASSERT_TRUE(WaitFor([&] { return run.session.InKeyMode(); }));
    run.session.Keys({"a", "b", "Enter"});
    EXPECT_EQ(run.peer.Read(4, Millis(10000)), "ab\r\n");
    EXPECT_TRUE(WaitFor([&] { return run.session.Screen().find("ab\n") != std::string::npos; }));
    run.peer.Close();
    ASSERT_TRUE(run.session.Ended());
    EXPECT_EQ(run.session.ExitCode(), 0);
    EXPECT_EQ(run.session.ModeAfter(), run.session.ModeBefore());
    EXPECT_NE(run.session.ModeBefore(), "");
}

TEST(TerminalKeyboard, CtrlF10EndsKeyboardInputWhileDataStillShows) {
    SKIP_FOR_WINDOWS_TOOL(kConsoleKeys);
    Connected run;
    ASSERT_TRUE(run.peer.IsOpen());
    ASSERT_TRUE(WaitFor([&] { return run.session.InKeyMode(); }));
    run.session.Keys({"x", "C-F10", "z", "z"});
    EXPECT_EQ(run.peer.Read(1, Millis(10000)), "x");
    ASSERT_TRUE(run.peer.SendAll("still shown"));
    EXPECT_TRUE(WaitFor([&] { return run.session.Screen().find("still shown") != std::string::npos; }));
    EXPECT_EQ(run.session.Screen().find("zz"), std::string::npos);
    run.peer.ShutdownWrite();
    EXPECT_EQ(run.peer.ReadToEnd(Millis(10000)), "");  // the keys after Ctrl+F10 were never sent
    ASSERT_TRUE(run.session.Ended());
    EXPECT_EQ(run.session.ExitCode(), 0);
    EXPECT_EQ(run.session.ModeAfter(), run.session.ModeBefore());
}

// Only Ctrl+C interrupts: the job-control, quit, flow-control and
// literal-next keys reach the peer with their console codes, Backspace is
// 0x08, and Ctrl+@ (NUL) is an extended key that is dropped without taking
// the key after it.
TEST(TerminalKeyboard, ControlKeysAreKeysWithTheirConsoleCodes) {
    SKIP_FOR_WINDOWS_TOOL(kConsoleKeys);
    Connected run;
    ASSERT_TRUE(run.peer.IsOpen());
    ASSERT_TRUE(WaitFor([&] { return run.session.InKeyMode(); }));
    run.session.Keys({"C-z", "C-\\", "C-s", "C-q", "C-v", "BSpace", "C-Space", "g", "x"});
    EXPECT_EQ(run.peer.Read(8, Millis(10000)), "\x1a\x1c\x13\x11\x16\x08gx");
    run.peer.Close();
    ASSERT_TRUE(run.session.Ended());
    EXPECT_EQ(run.session.ExitCode(), 0);
    EXPECT_EQ(run.session.ModeAfter(), run.session.ModeBefore());
}

// A shell gives a stopped job's terminal its own mode; on continue the key
// mode comes back, so a key is sent once and shown once.
TEST(TerminalKeyboard, ContinuedRunTakesTheKeyModeAgain) {
    SKIP_FOR_WINDOWS_TOOL(kConsoleKeys);
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs a signal's handler only when the thread that took the signal reaches "
                    "one of its own points; the thread blocked reading the interrupt pipe may hold SIGCONT "
                    "until its next read";
#endif
    Connected run;
    ASSERT_TRUE(run.peer.IsOpen());
    ASSERT_TRUE(WaitFor([&] { return run.session.InKeyMode(); }));
    const int pid = run.session.ToolPid();
    ASSERT_GT(pid, 1);
    kill(pid, SIGSTOP);
    ASSERT_EQ(RunProcess({"/bin/stty", "-F", run.session.Tty(), "sane"}, Millis(5000)).exitCode, 0);
    kill(pid, SIGCONT);
    ASSERT_TRUE(WaitFor([&] { return run.session.InKeyMode(); }));
    run.session.Keys({"k", "q"});
    EXPECT_EQ(run.peer.Read(2, Millis(10000)), "kq");
    EXPECT_TRUE(WaitFor([&] { return run.session.Screen().find("kq") != std::string::npos; }));
    EXPECT_EQ(run.session.Screen().find("kkqq"), std::string::npos);
    run.peer.Close();
    ASSERT_TRUE(run.session.Ended());
}

// Keys typed before the connection is made (here the input file, a FIFO, is
// not open yet) wait unechoed, and are shown once, by the terminal, when read.
TEST(TerminalKeyboard, KeysTypedWhileStartingAreShownOnce) {
    SKIP_FOR_WINDOWS_TOOL(kConsoleKeys);
    TcpListener listener;
    ScratchDir dir;
    const std::string fifo = dir.Path("in");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TerminalSession session(listener.Server() + " " + fifo);
    ASSERT_TRUE(WaitFor([&] { return session.InKeyMode(); }));
    session.Keys({"w", "x", "y", "z"});
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // lets the start-up go on
    ASSERT_GE(writer, 0);
    close(writer);
    TcpConnection peer = listener.Accept();
    ASSERT_TRUE(peer.IsOpen());
    EXPECT_EQ(peer.Read(4, Millis(10000)), "wxyz");
    EXPECT_TRUE(WaitFor([&] { return session.Screen().find("wxyz") != std::string::npos; }));
    const std::string screen = session.Screen();
    EXPECT_EQ(screen.find("wxyz"), screen.rfind("wxyz")) << screen;
    EXPECT_EQ(screen.find("wxyzwxyz"), std::string::npos) << screen;
    peer.Close();
    ASSERT_TRUE(session.Ended());
}

// SIGHUP (the terminal closed) stops the run as SIGTERM does; SIGQUIT ends it
// at once, with the terminal given back and no core dumped.
TEST(TerminalKeyboard, InterruptedRunGivesTheTerminalItsModeBack) {
    SKIP_FOR_WINDOWS_TOOL(kConsoleKeys);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        Connected run;
        ASSERT_TRUE(run.peer.IsOpen());
        ASSERT_TRUE(WaitFor([&] { return run.session.InKeyMode(); }));
        if (sig == SIGINT) {
            run.session.Keys({"C-c"});
        } else {
            const int pid = run.session.ToolPid();
            ASSERT_GT(pid, 1);
            kill(pid, sig);
        }
        ASSERT_TRUE(run.session.Ended()) << sig;
        EXPECT_EQ(run.session.ExitCode(), 128 + sig);
        EXPECT_EQ(run.session.ModeAfter(), run.session.ModeBefore()) << sig;
        EXPECT_EQ(run.session.Screen().find("core dumped"), std::string::npos) << sig;
    }
}

}  // namespace
