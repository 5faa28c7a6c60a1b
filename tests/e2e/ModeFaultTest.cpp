// The datagram modes under bad input and abuse: odd port and address
// arguments, a port another socket holds, a flood of oversize and empty
// datagrams, and Ctrl+C or SIGTERM at any time. Every run says what happened,
// ends cleanly with the exit code that tells how, and leaves standard error
// empty (where the sanitizer build reports leaks). Each case has ports and
// groups of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "DatagramPeer.h"
#include "OutputLines.h"
#include "Process.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kLong(5000, '7');  // a 5,000-character argument that reads as no port

std::vector<std::string> Argv(std::vector<std::string> args) {
    args.insert(args.begin(), ZunnetPath());
    return args;
}

// Stops a run that is ready with `signal` and checks that it ended cleanly.
void StopCleanly(ChildProcess& run, int signal) {
    EXPECT_FALSE(run.Exited());
    run.Signal(signal);
    ASSERT_TRUE(run.Wait(20s));
    EXPECT_EQ(run.ExitCode(), 128 + signal);
    EXPECT_EQ(run.Err(), "");
}

// A datagram "probe" sent to `address`:`port` shows in the output as `shown`.
void ExpectServedOn(const ChildProcess& run, const std::string& address, int port, const std::string& shown) {
    DatagramPeer peer(address, 0);
    ASSERT_TRUE(peer.SendTo(address, port, "probe"));
    EXPECT_TRUE(run.WaitForOutput(shown, 10s)) << run.Out().substr(0, 400);
}

// A run that cannot create its mode: exit 0, nothing on standard error, and
// exactly one "Error: " line, which names the error `upToName` names.
void ExpectRunEndsWithOneError(const std::vector<std::string>& args, const std::string& upToName) {
    const ProcessResult r = RunZunnet(args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> errors = Starting(Lines(r.out), "Error: ");
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_TRUE(IsErrorLine(errors[0], upToName)) << errors[0];
}

// Port texts that are no number keep the default port 6000, "-1" and 70001
// take their low 16 bits while the lines show them as given, and an address
// too long to be one is taken as no address.
TEST(ModeFault, OddPortAndAddressArgumentsStartTheReceiversOnTheRightPort) {
    struct Case {
        std::vector<std::string> args;
        std::string ready;  // printed once the mode runs
        std::string probeAt;
        int port;           // where it serves
        std::string shown;  // what the probe prints
        int signal;
    };
    const Case cases[] = {
        // IPv6 for the default port, which IPv4 tests elsewhere use.
        {{"/udpr", "abc"}, "UDP receiver is created on :::6000\n", "::1", 6000, ": probe\n", SIGINT},
        {{"/udpr", kLong, kLong}, "UDP receiver is created on :::6000\n", "::1", 6000, ": probe\n",
         TerminationSignal()},
        {{"/udpr", "-1", "127.0.0.1"}, "UDP receiver is created on 127.0.0.1:-1\n", "127.0.0.1", 65535, ": probe\n",
         TerminationSignal()},
        {{"/mr", kLong, kLong, "-1"}, "Multicast receiver is created\n", "127.0.0.1", 65535, "Recv#1: probe\n",
         SIGINT},
        {{"/mrc", "0.0.0.0", kLong, "16405"}, "Multicast receiver is created\n", "127.0.0.1", 16405,
         "1 datagrams, 5 bytes received\n", TerminationSignal()},
        {{"/mp", kLong, "239.9.5.2", "70001"}, "CMyMulticastUdpSrcProxyis created for port 70003\n", "127.0.0.1",
         4465, "recv 1 datagrams, 5 bytes; sent 2 datagrams\n", SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1].substr(0, 10));
        ChildProcess run(Argv(c.args));
        ASSERT_TRUE(run.WaitForOutput(c.ready, 10s)) << run.Out().substr(0, 200);
        ExpectServedOn(run, c.probeAt, c.port, c.shown);
        StopCleanly(run, c.signal);
    }
}

// Every datagram mode whose port is held by another socket says so in one
// line, and with nothing else to do the run ends at once.
TEST(ModeFault, PortAlreadyInUseIsReportedAndTheRunEnds) {
    struct Case {
        std::vector<std::string> args;
        int held;
    };
    const Case cases[] = {
        {{"/udpr", "16411", "127.0.0.1"}, 16411},
        {{"/mr", "0.0.0.0", "239.9.5.3", "16412"}, 16412},
        {{"/mrc", "0.0.0.0", "239.9.5.3", "16413"}, 16413},
        {{"/mp", "0.0.0.0", "239.9.5.3", "16414"}, 16414},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        DatagramPeer holder("0.0.0.0", c.held);
        ASSERT_TRUE(holder.Ok());
        ExpectRunEndsWithOneError(c.args, "Error: bind() WSAEADDRINUSE");
    }
}

// Oversize and empty datagrams by the thousand: the receivers drop the one
// kind, count the other, and still serve the datagram after them; the proxy
// still relays it.
TEST(ModeFault, FloodOfOversizeAndEmptyDatagramsLeavesTheReceiversServing) {
    struct Case {
        std::vector<std::string> args;
        std::string ready;
        std::string to;  // where the flood goes
        int port;
        bool relayed;  // the proxy: "after" shows on Port + 1, not in its output
    };
    const Case cases[] = {
        {{"/udpr", "16431", "127.0.0.1"}, "n.w\n", "127.0.0.1", 16431, false},
        {{"/mr", "0.0.0.0", "239.9.5.5", "16432"}, "0 datagrams, 0 bytes received\n", "239.9.5.5", 16432, false},
        {{"/mp", "0.0.0.0", "239.9.5.6", "16434"}, "sent 0 datagrams\n", "239.9.5.6", 16434, true},
    };
    const std::string oversize(65507, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        DatagramPeer relay("0.0.0.0", c.port + 1);
        ASSERT_TRUE(!c.relayed || relay.Join(c.to, "127.0.0.1"));
        ChildProcess run(Argv(c.args));
        ASSERT_TRUE(run.WaitForOutput(c.ready, 10s)) << run.Out();
        DatagramPeer peer("127.0.0.1", 0);
        for (int k = 0; k < 2000; ++k) ASSERT_TRUE(peer.SendTo(c.to, c.port, k % 2 ? "" : oversize));
        // The flood may overrun the socket's queue: "after" is sent until it comes through.
        bool served = false;
        for (int k = 0; k < 50 && !served; ++k) {
            ASSERT_TRUE(peer.SendTo(c.to, c.port, "after"));
            if (!c.relayed) served = run.WaitForOutput(": after\n", 200ms);
            for (int n = 0; c.relayed && n < 5000 && !served; ++n) {
                const auto copy = relay.Receive(200ms);
                if (!copy) break;
                served = copy->bytes == "after";
            }
        }
        EXPECT_TRUE(served) << run.Out().substr(0, 400);
        StopCleanly(run, TerminationSignal());
    }
}

}  // namespace
