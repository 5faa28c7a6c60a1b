// The TCP terminal run as a user runs it, against peers of the test's own and
// socat, inside the test's private network namespace. Standard input is
// /dev/null unless a test says otherwise: its end ends keyboard input at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "OutputLines.h"
#include "Process.h"
#include "TcpPeer.h"

namespace {

constexpr std::size_t k50MB = 50u << 20;
const Millis kLong(45000);

std::string ConnectedLine(std::uint16_t port) {
    return "CZunVantrel::Notify_Connected(127.0.0.1:" + std::to_string(port) + ")\n";
}

std::vector<std::string> Terminal(const std::string& server, const std::string& in = "stdin",
                                  const std::string& out = "stdout") {
    return {ZunnetPath(), server, in, out};
}

// Compares big byte strings without printing them.
void ExpectSameBytes(const std::string& got, const std::string& want) {
    ASSERT_EQ(got.size(), want.size());
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    EXPECT_TRUE(diff.first == got.end()) << "first difference at byte " << (diff.first - got.begin());
}

TEST(Terminal, InputFileReachesASlowReaderWhole) {
    ScratchDir dir;
    const std::string data = Pattern(k50MB, 1);
    const std::string in = dir.Write("in.bin", data);
    TcpListener listener(4096);
    ChildProcess tool(Terminal(listener.Server(), in));
    TcpConnection peer = listener.Accept();
    ASSERT_TRUE(peer.IsOpen());
    std::string got;
    while (got.size() < data.size()) {
        const std::string piece = peer.Read(std::min<std::size_t>(4096, data.size() - got.size()), Millis(10000));
        if (piece.empty()) break;
        got += piece;
        if (got.size() % (1 << 20) == 0) std::this_thread::sleep_for(Millis(10));  // a slow reader
    }
    ExpectSameBytes(got, data);
    // The file is over; the connection lasts until the peer ends it.
    EXPECT_FALSE(tool.Exited());
    peer.Close();
    ASSERT_TRUE(tool.Wait(Millis(10000)));
    EXPECT_EQ(tool.ExitCode(), 0);
    EXPECT_EQ(tool.Out(), ConnectedLine(listener.Port()));
}

TEST(Terminal, SocatStreamLandsInTheOutputFileUnchanged) {
    ScratchDir dir;
    const std::string data = Pattern(k50MB, 2);
    const std::string source = dir.Write("source.bin", data);
    const std::uint16_t port = UnusedPort();
    ChildProcess socat({"/usr/bin/socat", "-u", "OPEN:" + source, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1"});
    ASSERT_TRUE(WaitListening(port, Millis(10000)));
    const std::string out = dir.Path("out.bin");
    ChildProcess tool(Terminal("127.0.0.1:" + std::to_string(port), "stdin", out));
    ASSERT_TRUE(tool.Wait(kLong));
    EXPECT_EQ(tool.ExitCode(), 0);
    EXPECT_EQ(tool.Out(), ConnectedLine(port));
    ExpectSameBytes(dir.Read("out.bin"), data);
    EXPECT_TRUE(socat.Wait(Millis(10000)));
}

TEST(Terminal, DataStillWaitingAtThePeersCloseIsAllWritten) {
    const std::string data = Pattern(3 << 20, 3);
    TcpListener listener;
    ChildProcess tool(Terminal(listener.Server()));
    TcpConnection peer = listener.Accept();
    ASSERT_TRUE(peer.SendAll(data));
    peer.Close();
    ASSERT_TRUE(tool.Wait(Millis(20000)));
    EXPECT_EQ(tool.ExitCode(), 0);
    const std::string line = ConnectedLine(listener.Port());
    const std::string out = tool.Out();
    ASSERT_EQ(out.compare(0, line.size(), line), 0) << out.substr(0, 80);
    ExpectSameBytes(out.substr(line.size()), data);
}

// With no name before the port, the terminal connects to its own host
// (here loopback, the namespace's only interface).
TEST(Terminal, PeerThatClosesAtOnceEndsTheRunSilently) {
    TcpListener listener;
    for (const std::string& server : {listener.Server(), ":" + std::to_string(listener.Port())}) {
        SCOPED_TRACE(server);
        ChildProcess tool(Terminal(server));
        listener.Accept().Close();
        ASSERT_TRUE(tool.Wait(Millis(10000)));
        EXPECT_EQ(tool.ExitCode(), 0);
        EXPECT_EQ(tool.Out(), ConnectedLine(listener.Port()));
        EXPECT_EQ(tool.Err(), "");
    }
}

TEST(Terminal, RefusedConnectionPrintsOneErrorLine) {
    const ProcessResult r = RunZunnet({"127.0.0.1:" + std::to_string(UnusedPort())});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_TRUE(IsErrorLine(Lines(r.out)[0], "CZunVantrel::Notify_Error() WSAECONNREFUSED")) << r.out;
}

TEST(Terminal, UnresolvableNameIsReportedByTheFrontEnd) {
    // The lookup asks a name server on this namespace's loopback, where
    // nobody answers, so it fails here and reaches nothing outside.
    ScratchDir dir;
    const std::string resolver = dir.Write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    const ProcessResult r = RunProcess({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                        "mount --bind \"$0\" /etc/resolv.conf && exec \"$1\" nosuch.invalid:23",
                                        resolver, ZunnetPath()},
                                       Millis(30000));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // No answer is a temporary failure, as Windows documents it.
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_TRUE(IsErrorLine(Lines(r.out)[0],
                            "Error: Connection to nosuch.invalid:23:gethostbyname(\"nosuch.invalid\") WSATRY_AGAIN"))
        << r.out;
}

// Missing files, and directories given as files.
TEST(Terminal, FilesThatCannotBeOpenedEndTheRunBeforeConnecting) {
    TcpListener listener;
    ScratchDir dir;
    const std::string directory = dir.Path(".");
    const std::vector<std::vector<std::string>> runs = {
        {listener.Server(), "/nonexistent/in"},
        {listener.Server(), "stdin", "/nonexistent/dir/out"},
        {listener.Server(), directory},
        {listener.Server(), "stdin", directory},
    };
    for (const auto& args : runs) {
        const ProcessResult r = RunZunnet(args);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_EQ(r.out, "catch(...)\n") << args.back();
    }
    EXPECT_FALSE(listener.Accept(Millis(0)).IsOpen());
}

// Keys from a pipe: CR and LF go as CR LF, an extended key (0 and a code) is
// dropped, Ctrl+F10 (0, 0x67) ends keyboard input, and the pipe's end does
// too while the connection goes on.
TEST(Terminal, PipedKeysDriveTheKeyboardPath) {
    SKIP_FOR_WINDOWS_TOOL("keys come from the console there: piped standard input is no keyboard");
    struct Case {
        const char* what;
        std::string keys;
        std::string sent;
        std::string echo;
    };
    const Case cases[] = {
        {"lines", "ab\ncd\r", "ab\r\ncd\r\n", "ab\ncd\r\n"},
        {"extended keys dropped", std::string("x\0\x3by\xe0H", 6), "xy\xe0H", "xy\xe0H"},
        {"Ctrl+F10 ends the keys", std::string("go\0\x67zz", 6), "go", "go"},
        {"a last 0 leaves the end whole", std::string("ab\0", 3), "ab", "ab"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string pipe = dir.Path("keys");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        TcpListener listener;
        ChildProcess tool(Terminal(listener.Server()), pipe);
        const int writer = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        TcpConnection peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        ASSERT_EQ(write(writer, c.keys.data(), c.keys.size()), ssize_t(c.keys.size()));
        close(writer);
        EXPECT_EQ(peer.Read(c.sent.size(), Millis(10000)), c.sent) << c.what;
        // Received data still shows after the keyboard has ended.
        ASSERT_TRUE(peer.SendAll("[peer]"));
        ASSERT_TRUE(tool.WaitForOutput("[peer]", Millis(10000))) << c.what;
        peer.ShutdownWrite();
        EXPECT_EQ(peer.ReadToEnd(Millis(10000)), "") << c.what;  // nothing more was sent
        ASSERT_TRUE(tool.Wait(Millis(10000)));
        EXPECT_EQ(tool.ExitCode(), 0) << c.what;
        EXPECT_EQ(tool.Out(), ConnectedLine(listener.Port()) + c.echo + "[peer]") << c.what;
    }
}

// Input that has nothing yet never holds up what arrives: a FIFO input file
// whose writer is silent, and piped keys whose last byte is a lone 0 (the
// prefix of an extended key that no second code follows: the key (0, 3),
// dropped). What comes later is still sent.
TEST(Terminal, InputThatHasNothingYetLeavesWhatArrivesShowing) {
    SKIP_FOR_WINDOWS_TOOL("FIFOs and piped keys are Unix input here");
    struct Case {
        const char* what;
        bool keys;  // the FIFO is standard input, else the input file
        std::string first, firstSent, later;
        std::string echo;  // what the keys print
    };
    const Case cases[] = {
        {"silent FIFO input file", false, "", "", "file data", "[peer]"},
        {"piped keys ending in a lone 0", true, std::string("a\0", 2), "a", "b", "a[peer]b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string fifo = dir.Path("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // open at once, and silent
        ASSERT_GE(writer, 0);
        TcpListener listener;
        ChildProcess tool(c.keys ? Terminal(listener.Server()) : Terminal(listener.Server(), fifo),
                          c.keys ? fifo : "");
        TcpConnection peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        ASSERT_EQ(write(writer, c.first.data(), c.first.size()), ssize_t(c.first.size()));
        EXPECT_EQ(peer.Read(c.firstSent.size(), Millis(10000)), c.firstSent);
        ASSERT_TRUE(peer.SendAll("[peer]"));
        EXPECT_TRUE(tool.WaitForOutput("[peer]", Millis(5000))) << tool.Out();
        ASSERT_EQ(write(writer, c.later.data(), c.later.size()), ssize_t(c.later.size()));
        EXPECT_EQ(peer.Read(c.later.size(), Millis(10000)), c.later);
        close(writer);  // the end of the input
        peer.ShutdownWrite();
        EXPECT_EQ(peer.ReadToEnd(Millis(10000)), "");
        ASSERT_TRUE(tool.Wait(Millis(10000)));
        EXPECT_EQ(tool.ExitCode(), 0);
        EXPECT_EQ(tool.Out(), ConnectedLine(listener.Port()) + c.echo);
    }
}

// Keys that never end and store nothing (0, 0: an extended key, again and
// again) take one bounded read per tick: what arrives still shows, and the
// peer's close still ends the run.
TEST(Terminal, EndlessZeroKeysLeaveTheLoopRunning) {
    TcpListener listener;
    ChildProcess tool(Terminal(listener.Server()), "/dev/zero");
    TcpConnection peer = listener.Accept();
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(tool.WaitForOutput("Notify_Connected", Millis(10000)));
    ASSERT_TRUE(peer.SendAll("[peer]"));
    EXPECT_TRUE(tool.WaitForOutput("[peer]", Millis(5000)));
    peer.Close();
    ASSERT_TRUE(tool.Wait(Millis(5000)));
    EXPECT_EQ(tool.ExitCode(), 0);
}

// Interrupted runs end cleanly: the exit code says so, and what arrived
// before is in the output file.
TEST(Terminal, InterruptedRunKeepsWhatArrived) {
    for (const int sig : {SIGINT, TerminationSignal()}) {
        const int code = 128 + sig;
        ScratchDir dir;
        TcpListener listener;
        ChildProcess tool(Terminal(listener.Server(), "stdin", dir.Path("out.bin")));
        TcpConnection peer = listener.Accept();
        const std::string data = Pattern(100000, unsigned(sig));
        ASSERT_TRUE(peer.SendAll(data));
        // The terminal has read it all once its socket's queue is empty.
        long queue = -1;
        for (int i = 0; i < 2000 && queue != 0; ++i) {
            queue = ReceiveQueue(peer.RemotePort());
            if (queue != 0) std::this_thread::sleep_for(Millis(5));
        }
        ASSERT_EQ(queue, 0);
        tool.Signal(sig);
        ASSERT_TRUE(tool.Wait(Millis(10000)));
        EXPECT_EQ(tool.ExitCode(), code);
        ExpectSameBytes(dir.Read("out.bin"), data);
    }
}

}  // namespace
