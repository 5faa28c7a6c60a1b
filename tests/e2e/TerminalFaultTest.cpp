// The TCP terminal when things go wrong around it: its standard output is a
// pipe whose reader is gone, was closed at start or is left non-blocking, its
// input file cannot be read, its output file's disk is full, its peer resets
// the connection or never reads (and a receiver whose output reader goes).
// Every run ends by itself or on Ctrl+C, with no signal, a clear outcome and
// an empty standard error (where the sanitizer build reports leaks).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DatagramPeer.h"
#include "Process.h"
#include "TcpPeer.h"
#include "ToolWithStdout.h"

namespace {

std::string ConnectedLine(std::uint16_t port) {
    return "CZunVantrel::Notify_Connected(127.0.0.1:" + std::to_string(port) + ")\n";
}

std::string WriteFailedLine(int error) {
    return "CZunVantrel::Notify_Read() write failed: " + std::string(std::strerror(error)) + "\n";
}

// Reads a pipe until its writers are gone or `timeout` passed.
std::string ReadPipeToEnd(int fd, Millis timeout) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
    }
    return text;
}

// A pipe whose reading end is already closed, or no standard output at all:
// what arrives cannot be written, so the run ends without a signal. The pipe
// stops the run as the console's close does (129); with no standard output
// the terminal ends by itself (0).
TEST(TerminalFault, StandardOutputThatCannotBeWrittenEndsTheRunWithoutASignal) {
    SKIP_FOR_WINDOWS_TOOL("the test finds the tool's standard output among its Unix descriptors in /proc");
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "broken pipe");
        int pipe[2];
        ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
        close(pipe[0]);
        TcpListener listener;
        ToolWithStdout tool({listener.Server()}, closed ? -1 : pipe[1]);
        close(pipe[1]);
        ASSERT_GT(tool.Pid(), 0);
        TcpConnection peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        if (closed) {
            // Nothing of the run took the free number: what is printed goes nowhere.
            char target[256] = {};
            const std::string fd1 = "/proc/" + std::to_string(tool.Pid()) + "/fd/1";
            ASSERT_GT(readlink(fd1.c_str(), target, sizeof target - 1), 0);
            EXPECT_STREQ(target, "/dev/null");
        }
        // Eight bytes: the size of an event counter's write.
        ASSERT_TRUE(peer.SendAll("12345678"));
        int status = 0;
        ASSERT_TRUE(tool.Wait(Millis(20000), status));
        EXPECT_FALSE(WIFSIGNALED(status)) << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), closed ? 0 : 129);
        EXPECT_EQ(tool.Err(), "");
        EXPECT_EQ(peer.ReadToEnd(Millis(10000)), "");  // closed by the terminal's end
    }
}

// A receiver that never ends by itself, its output piped into a reader that
// takes one line and goes (| head -1): the next line it prints stops the run,
// as the console's close does.
TEST(TerminalFault, ReceiverWhoseOutputReaderIsGoneStops) {
    SKIP_FOR_WINDOWS_TOOL("the Windows run-time reports a pipe without reader in its own way");
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    ToolWithStdout tool({"/udpr", "5031", "127.0.0.1"}, pipe[1]);
    close(pipe[1]);
    ASSERT_GT(tool.Pid(), 0);
    char first[64];
    ASSERT_GT(read(pipe[0], first, sizeof first), 0);
    close(pipe[0]);
    DatagramPeer peer("127.0.0.1", 0);
    ASSERT_TRUE(peer.SendTo("127.0.0.1", 5031, std::string("hello") + '\0'));
    int status = 0;
    ASSERT_TRUE(tool.Wait(Millis(10000), status));
    ASSERT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 129);
    EXPECT_EQ(tool.Err(), "");
}

// Standard output left non-blocking by the parent, which reads it late: every
// byte arrives, from the connection line to the last received byte.
TEST(TerminalFault, NonBlockingStandardOutputLosesNothing) {
    SKIP_FOR_WINDOWS_TOOL("a Windows handle is never non-blocking");
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(pipe[1], F_SETFL, O_NONBLOCK), 0);  // shared with the tool's descriptor 1
    TcpListener listener;
    ToolWithStdout tool({listener.Server()}, pipe[1]);
    close(pipe[1]);
    ASSERT_GT(tool.Pid(), 0);
    TcpConnection peer = listener.Accept();
    ASSERT_TRUE(peer.IsOpen());
    const std::string data = Pattern(2u << 20, 11);
    std::thread sender([&] {
        peer.SendAll(data);
        peer.Close();
    });
    std::this_thread::sleep_for(Millis(500));  // the pipe fills meanwhile
    const std::string out = ReadPipeToEnd(pipe[0], Millis(30000));
    sender.join();
    close(pipe[0]);
    int status = 0;
    ASSERT_TRUE(tool.Wait(Millis(10000), status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(tool.Err(), "");
    EXPECT_EQ(out.size(), ConnectedLine(listener.Port()).size() + data.size());
    EXPECT_TRUE(out == ConnectedLine(listener.Port()) + data);
}

// The output file on a full disk: /dev/full, and a small file system of the
// test's own in a private mount namespace. What fitted is the start of what
// was sent; the failure is reported and the run ends.
TEST(TerminalFault, FullDiskForTheOutputFileIsReportedAndEndsTheRun) {
    SKIP_FOR_WINDOWS_TOOL("wine's C run-time reports a full disk as EINVAL, not ENOSPC");
    const std::string data = Pattern(1 << 20, 7);
    struct Case {
        const char* name;
        bool smallDisk;
    };
    for (const Case c : {Case{"/dev/full", false}, Case{"64 KB file system", true}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        TcpListener listener;
        std::vector<std::string> argv{ZunnetPath(), listener.Server(), "stdin", "/dev/full"};
        if (c.smallDisk) {
            ASSERT_EQ(mkdir(dir.Path("disk").c_str(), 0700), 0);
            argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                    "mount -t tmpfs -o size=64k zunfull \"$0\" || exit 99; \"$1\" \"$2\" stdin \"$0/out.bin\"; s=$?; "
                    "cp \"$0/out.bin\" \"$0.bin\"; exit $s",
                    dir.Path("disk"), ZunnetPath(), listener.Server()};
        }
        ChildProcess tool(argv);
        TcpConnection peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        peer.SendAll(data);  // the terminal may end, and reset, before all is sent
        ASSERT_TRUE(tool.Wait(Millis(30000)));
        EXPECT_EQ(tool.ExitCode(), 0);
        EXPECT_EQ(tool.Out(), ConnectedLine(listener.Port()) + WriteFailedLine(ENOSPC));
        EXPECT_EQ(tool.Err(), "");
        if (c.smallDisk) {
            const std::string kept = dir.Read("disk.bin");
            EXPECT_GT(kept.size(), 0u);
            ASSERT_LT(kept.size(), data.size());
            EXPECT_TRUE(kept == data.substr(0, kept.size()));
        }
    }
}

// An input file whose read fails (the tool's own memory at offset 0): the
// failure is reported once, the file input ends, and the connection goes on.
TEST(TerminalFault, InputFileThatFailsToReadIsReportedOnceAndTheConnectionGoesOn) {
    TcpListener listener;
    ChildProcess tool({ZunnetPath(), listener.Server(), "/proc/self/mem"});
    TcpConnection peer = listener.Accept();
    ASSERT_TRUE(peer.IsOpen());
    // The text after the call is the system's own.
    const std::string failed = ConnectedLine(listener.Port()) + "CZunVantrel::Notify_Write() read failed: ";
    ASSERT_TRUE(tool.WaitForOutput(failed, Millis(10000))) << tool.Out();
    ASSERT_TRUE(peer.SendAll("still here"));
    ASSERT_TRUE(tool.WaitForOutput("still here", Millis(10000))) << tool.Out();
    peer.Close();
    ASSERT_TRUE(tool.Wait(Millis(10000)));
    EXPECT_EQ(tool.ExitCode(), 0);
    EXPECT_EQ(tool.Err(), "");
    const std::string out = tool.Out();
    ASSERT_EQ(out.rfind(failed, 0), 0u) << out;
    const std::string text = out.substr(failed.size(), out.find('\n', failed.size()) - failed.size());
    if (!ToolIsWindowsBuild()) {
        EXPECT_EQ(text, std::strerror(EIO));
    }
    EXPECT_EQ(out, failed + text + "\nstill here");
}

// Resets the connection: a close that discards what is queued.
void Reset(TcpConnection& peer) {
    const linger abort{1, 0};
    setsockopt(peer.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    peer.Close();
}

// The peer resets the connection while the terminal sends a file to it and
// while it receives: the terminal ends, and what arrived before the reset is
// in its output file.
TEST(TerminalFault, PeerResetMidTransferEndsTheTerminalKeepingWhatArrived) {
    ScratchDir dir;
    const std::string data = Pattern(100000, 9);
    const std::string in = dir.Write("in.bin", Pattern(50u << 20, 8));
    TcpListener listener(4096);
    ChildProcess tool({ZunnetPath(), listener.Server(), in, dir.Path("out.bin")});
    TcpConnection peer = listener.Accept();
    ASSERT_TRUE(peer.IsOpen());
    EXPECT_EQ(peer.Read(65536, Millis(10000)).size(), 65536u);  // the file is on its way
    ASSERT_TRUE(peer.SendAll(data));
    long queue = -1;
    for (int i = 0; i < 2000 && queue != 0; ++i) {
        queue = ReceiveQueue(peer.RemotePort());
        if (queue != 0) std::this_thread::sleep_for(Millis(5));
    }
    ASSERT_EQ(queue, 0);  // the terminal has read it all
    Reset(peer);
    ASSERT_TRUE(tool.Wait(Millis(20000)));
    EXPECT_EQ(tool.ExitCode(), 0);
    EXPECT_EQ(tool.Err(), "");
    EXPECT_TRUE(dir.Read("out.bin") == data);
    const std::string out = tool.Out();
    ASSERT_EQ(out.rfind(ConnectedLine(listener.Port()), 0), 0u) << out;
}

// A peer that accepts and resets at once: the connection was made, so its
// line comes first, then the reset's error line. Several rounds, since the
// reset may come before or after the terminal looks at its connect.
TEST(TerminalFault, PeerThatResetsAtOnceStillConnectsFirst) {
    SKIP_FOR_WINDOWS_TOOL("wine reports a reset connection's close with error 0, not WSAECONNRESET");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TcpListener listener;
        ChildProcess tool({ZunnetPath(), listener.Server()});
        TcpConnection peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        Reset(peer);
        ASSERT_TRUE(tool.Wait(Millis(10000)));
        EXPECT_EQ(tool.ExitCode(), 0);
        EXPECT_EQ(tool.Err(), "");
        EXPECT_EQ(tool.Out(), ConnectedLine(listener.Port()) + "CZunVantrel::Notify_Error() WSAECONNRESET - " +
                                  std::strerror(ECONNRESET) + "\n");
    }
}

// A peer that accepts and never reads: the terminal holds back the rest of
// its input file and still ends at once on Ctrl+C or SIGTERM.
TEST(TerminalFault, PeerThatNeverReadsLeavesTheTerminalStoppable) {
    ScratchDir dir;
    const std::string in = dir.Write("in.bin", Pattern(50u << 20, 10));
    for (const int sig : {SIGINT, TerminationSignal()}) {
        SCOPED_TRACE(sig);
        TcpListener listener(4096);
        ChildProcess tool({ZunnetPath(), listener.Server(), in});
        TcpConnection peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        // Bounded: the socket buffers fill, then the queue stops growing.
        long queue = -1, last = -2;
        for (int i = 0; i < 200 && queue != last; ++i) {
            last = queue;
            std::this_thread::sleep_for(Millis(50));
            queue = ReceiveQueue(listener.Port());
        }
        EXPECT_GT(queue, 0);
        EXPECT_LT(queue, 50l << 20);
        EXPECT_FALSE(tool.Exited());
        tool.Signal(sig);
        ASSERT_TRUE(tool.Wait(Millis(20000)));
        EXPECT_EQ(tool.ExitCode(), 128 + sig);
        EXPECT_EQ(tool.Err(), "");
        EXPECT_EQ(tool.Out(), ConnectedLine(listener.Port()));
    }
}

}  // namespace
