// The TCP terminal when things go wrong around it: its standard output is a
// pipe whose reader is gone or was closed at start, its output file's disk is
// full, its peer resets the connection or never reads. Every run ends by
// itself or on Ctrl+C, with no signal, a clear outcome and an empty standard
// error (where the sanitizer build reports leaks).
#include <fcntl.h>
#include <gtest/gtest.h>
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

#include "Process.h"
#include "TcpPeer.h"

namespace {

std::string ConnectedLine(std::uint16_t port) {
    return "CZunVantrel::Notify_Connected(127.0.0.1:" + std::to_string(port) + ")\n";
}

std::string WriteFailedLine(int error) {
    return "CZunVantrel::Notify_Read() write failed: " + std::string(std::strerror(error)) + "\n";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The terminal with a standard output of the test's choice: `out` is put on
// descriptor 1, or descriptor 1 is closed when `out` is -1. SIGPIPE has its
// default action, as a shell leaves it. Standard input is /dev/null.
class TerminalWithStdout {
public:
    TerminalWithStdout(const std::string& server, int out) : m_Err(m_Dir.Path("err")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (out < 0) {
            posix_spawn_file_actions_addclose(&actions, 1);
        } else {
            posix_spawn_file_actions_adddup2(&actions, out, 1);
        }
        posix_spawn_file_actions_addopen(&actions, 2, m_Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &pipe);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const std::string path = ZunnetPath();
        std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>(server.c_str()), nullptr};
        if (posix_spawn(&m_Pid, path.c_str(), &actions, &attributes, argv.data(), environ) != 0) m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~TerminalWithStdout() {
        if (m_Pid > 0 && !m_bDone) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    TerminalWithStdout(const TerminalWithStdout&) = delete;
    TerminalWithStdout& operator=(const TerminalWithStdout&) = delete;

    int Pid() const { return m_Pid; }
    std::string Err() const { return ReadText(m_Err); }
    // Waits at most `timeout` for the end; the status as waitpid gives it.
    bool Wait(Millis timeout, int& status) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (waitpid(m_Pid, &status, WNOHANG) != m_Pid) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(Millis(5));
        }
        m_bDone = true;
        return true;
    }

private:
    ScratchDir m_Dir;
    std::string m_Err;
    pid_t m_Pid = -1;
    bool m_bDone = false;
};

// A pipe whose reading end is already closed, or no standard output at all:
// what arrives cannot be written, so the terminal ends, by itself.
TEST(TerminalFault, StandardOutputThatCannotBeWrittenEndsTheRunWithoutASignal) {
    SKIP_FOR_WINDOWS_TOOL("the test finds the tool's standard output among its Unix descriptors in /proc");
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "broken pipe");
        int pipe[2];
        ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
        close(pipe[0]);
        TcpListener listener;
        TerminalWithStdout tool(listener.Server(), closed ? -1 : pipe[1]);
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
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(tool.Err(), "");
        EXPECT_EQ(peer.ReadToEnd(Millis(10000)), "");  // closed by the terminal's end
    }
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
