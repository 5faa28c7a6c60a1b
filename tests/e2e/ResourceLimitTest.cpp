// Runs under the shell's resource limits: the stack limit (ulimit -s) does not
// decide the size of any thread's stack, and a memory limit (ulimit -v) too
// tight for the run's threads fails the start-up with its line and exit code,
// never an abort.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "DatagramPeer.h"
#include "OutputLines.h"
#include "Process.h"
#include "TcpPeer.h"

namespace {

// The tool with `args` under the shell's `limit` ("-s 16", "-v 8192").
std::vector<std::string> Limited(const std::string& limit, const std::string& args) {
    return {"/bin/sh", "-c", "ulimit " + limit + " && exec " + ZunnetPath() + " " + args};
}

struct ReceiverCase {
    const char* args;
    const char* to;       // where the datagram goes
    const char* counted;  // the line that shows it was taken
};

// How a run that never got ready ended, for the failure message.
std::string Ending(ChildProcess& run) {
    if (!run.Wait(Millis(0))) return "still running; stderr: " + run.Err();
    return "exit " + std::to_string(run.ExitCode()) + ", signal " + std::to_string(run.TermSignal()) +
           "; stderr: " + run.Err();
}

const ReceiverCase kReceivers[] = {
    {"/udpr 7000 127.0.0.1", "127.0.0.1", "Recv#1: from 127.0.0.1"},
    {"/mp 127.0.0.1 239.1.1.1 7000", "239.1.1.1", "recv 1 datagrams"},
    {"/mr 127.0.0.1 239.1.1.1 7000", "239.1.1.1", "hello"},
};

// The output ends with the line of a failure for want of memory: a thread
// that could not be had, an unexpected exception, the tools' loop's failed
// wait.
bool EndsWithFailureLine(const std::string& out) {
    const std::vector<std::string> lines = Lines(out);
    if (lines.empty()) return false;
    const std::string& last = lines.back();
    return last == "!thr.Create()" || last == "catch(...)" || last == "WaitForSingleObject() failed" ||
           last.rfind("Select()", 0) == 0;
}

// The sanitizers' own code in a signal handler needs more than 16 KB of the
// first thread's stack, where the signal may land; their trees try 64 KB only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const char* const kStackLimits[] = {"-s 64"};
#else
const char* const kStackLimits[] = {"-s 16", "-s 64"};
#endif

TEST(ResourceLimits, SmallStackLimitLeavesEveryThreadItsStack) {
    SKIP_FOR_WINDOWS_TOOL("ulimit sets Unix process limits; wine itself does not start under them");
    for (const char* stack : kStackLimits) {
        for (const ReceiverCase& receiver : kReceivers) {
            SCOPED_TRACE(std::string(stack) + " " + receiver.args);
            ChildProcess run(Limited(stack, receiver.args));
            ASSERT_TRUE(CatchesSignal(run.Pid(), SIGINT)) << Ending(run);
            ASSERT_TRUE(run.WaitForOutput("\n", Millis(10000)));  // created: bound and joined
            DatagramPeer peer("127.0.0.1", 0);
            ASSERT_TRUE(peer.SendTo(receiver.to, 7000, std::string("hello") + '\0'));
            ASSERT_TRUE(run.WaitForOutput(receiver.counted, Millis(10000)));
            run.Signal(SIGINT);
            ASSERT_TRUE(run.Wait(Millis(10000)));
            EXPECT_EQ(run.ExitCode(), 130) << run.Err();
        }
        TcpListener listener;
        ChildProcess terminal(Limited(stack, listener.Server()));
        TcpConnection peer = listener.Accept();
        ASSERT_TRUE(peer.SendAll("shown"));
        EXPECT_TRUE(terminal.WaitForOutput("shown", Millis(10000))) << stack;
        peer.Close();
        ASSERT_TRUE(terminal.Wait(Millis(10000)));
        EXPECT_EQ(terminal.ExitCode(), 0) << stack;
    }
}

// Between the least memory the program loads in and the most its start-up
// needs, every step fails somewhere else: the dispatch thread of Ctrl+C, the
// library's first allocations, the tools' thread.
TEST(ResourceLimits, TooLittleMemoryForTheThreadsFailsTheStartUpCleanly) {
    SKIP_FOR_WINDOWS_TOOL("ulimit sets Unix process limits; wine itself does not start under them");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve far more address space than these limits";
#endif
    const std::string refused = "127.0.0.1:" + std::to_string(UnusedPort());
    for (int kb = 6144; kb <= 12800; kb += 512) {
        for (const std::string& args : {std::string("/xyz"), refused}) {
            SCOPED_TRACE(std::to_string(kb) + " KB: " + args);
            const ProcessResult result = RunProcess(Limited("-v " + std::to_string(kb), args), Millis(10000));
            ASSERT_FALSE(result.timedOut);
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.err, args == refused ? "" : NoModeLine(args));
            ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 2 || result.exitCode == 3) << result.exitCode;
            if (result.exitCode == 2) {
                EXPECT_EQ(result.out, "catch(...)\n");
            } else if (result.exitCode == 3) {
                EXPECT_TRUE(EndsWithFailureLine(result.out)) << result.out;
            }
        }
    }
}

// Whether the receiver still runs under the limit after its start-up.
bool RunsUnder(int kb) {
    ChildProcess run(Limited("-v " + std::to_string(kb), "/udpr 7000 127.0.0.1"));
    const bool runs = !run.Wait(Millis(2000));
    run.Signal(SIGKILL);
    run.Wait(Millis(10000));
    return runs;
}

// How a receiver ran under a memory limit: it fails with a line that says
// why and a non-zero code, or runs until Ctrl+C ends it (130, or the failure
// of its stop, said likewise). Never a silent end with 0 (a failed wait taken
// as the exit request), a crash (a registry freed under a running loop) or an
// abort (Ctrl+C's dispatch without memory).
void ExpectFailsOrRuns(int kb) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    ChildProcess run(Limited("-v " + std::to_string(kb), "/udpr 7000 127.0.0.1"));
    const bool runs = !run.Wait(Millis(2000));
    // A slow start may still fail after the look: then there is nobody to stop.
    if (runs && CatchesSignal(run.Pid(), SIGINT)) run.Signal(SIGINT);
    ASSERT_TRUE(run.Wait(Millis(10000)));
    EXPECT_EQ(run.TermSignal(), 0) << run.Err();
    EXPECT_EQ(run.Err(), "");
    if (runs && run.ExitCode() == 130) return;
    EXPECT_NE(run.ExitCode(), 0) << run.Out();
    EXPECT_TRUE(EndsWithFailureLine(run.Out())) << run.Out();
}

// Near the least memory a receiver runs with, in a band about 100 KB wide,
// every wait's failure is a failure: the band is found coarsely, then walked
// through in small steps.
TEST(ResourceLimits, LeastWorkableMemoryLimitFailsCleanlyOrRuns) {
    SKIP_FOR_WINDOWS_TOOL("ulimit sets Unix process limits; wine itself does not start under them");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve far more address space than these limits";
#endif
    int least = 8192;
    while (least <= 32768 && !RunsUnder(least)) least += 256;
    ASSERT_LE(least, 32768) << "no limit up to 32 MB let the receiver run";
    int kb = least - 224;
    while (kb < least && !RunsUnder(kb)) kb += 32;
    least = kb;
    for (kb = least - 96; kb <= least + 32; kb += 8) ExpectFailsOrRuns(kb);
}

}  // namespace
