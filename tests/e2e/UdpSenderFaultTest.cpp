// The senders stopped midway by Ctrl+C or SIGTERM, and the terminal and the
// UDP sender given port texts that are no port: each run ends cleanly with
// the exit code that tells how and an empty standard error (where the
// sanitizer build reports leaks).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DatagramPeer.h"
#include "OutputLines.h"
#include "PlatformSkips.h"
#include "Process.h"
#include "TcpPeer.h"

namespace {

using namespace std::chrono_literals;

TEST(UdpSenderFault, SendersStoppedMidwayEndCleanly) {
    struct Case {
        std::vector<std::string> args;
        int signal;
    };
    const Case cases[] = {
        {{"/udps", "16451", "127.0.0.1"}, SIGINT},
        {{"/udps", "16452", "::1"}, TerminationSignal()},
        {{"/ms", "0.0.0.0", "239.9.6.1", "16453"}, TerminationSignal()},
        {{"/mr/ms", "0.0.0.0", "239.9.6.2", "16454"}, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        std::vector<std::string> argv{ZunnetPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess run(argv);
        ASSERT_TRUE(run.WaitForOutput("Data 1 is sent\n", 10s)) << run.Out();
        run.Signal(c.signal);
        ASSERT_TRUE(run.Wait(20s));
        EXPECT_EQ(run.ExitCode(), 128 + c.signal);
        EXPECT_EQ(run.Err(), "");
        EXPECT_EQ(run.Out().find("Data 19 is sent"), std::string::npos);  // stopped before the end
    }
}

// Port texts: "abc" reads as no number (port 0 for the terminal's server
// text), "-1" and 70000 take their low 16 bits.
TEST(UdpSenderFault, OddPortTextsReachTheLow16BitsOfTheirNumber) {
    DatagramPeer high("127.0.0.1", 65535);
    ASSERT_TRUE(high.Ok());
    const ProcessResult udp = RunZunnet({"/udps", "-1", "127.0.0.1"}, 60s);
    ASSERT_FALSE(udp.timedOut);
    EXPECT_EQ(udp.exitCode, 0);
    EXPECT_EQ(udp.err, "");
    EXPECT_NE(udp.out.find("UDP sender is created to send to 127.0.0.1:-1\n"), std::string::npos) << udp.out;
    const auto first = high.Receive(0ms);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->bytes, std::string("Data #0") + '\0');

    struct Case {
        std::string port;
        int listenOn;  // 0: nobody can listen there
    };
    for (const Case& c : {Case{"abc", 0}, Case{"-1", 65535}, Case{"70000", 4464}}) {
        SCOPED_TRACE(c.port);
        std::unique_ptr<ChildProcess> peer;
        if (c.listenOn != 0) {
            // socat accepts and closes at once.
            peer = std::make_unique<ChildProcess>(std::vector<std::string>{
                "/usr/bin/socat", "-u", "OPEN:/dev/null",
                "TCP-LISTEN:" + std::to_string(c.listenOn) + ",bind=127.0.0.1,reuseaddr"});
            ASSERT_TRUE(WaitListening(std::uint16_t(c.listenOn), Millis(10000)));
        }
        const ProcessResult r = RunZunnet({"127.0.0.1:" + c.port});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        const std::string expected = c.listenOn == 0
                                         ? "CZunVantrel::Notify_Error() WSAECONNREFUSED - "
                                         : "CZunVantrel::Notify_Connected(127.0.0.1:" + std::to_string(c.listenOn) + ")\n";
        EXPECT_EQ(r.out.rfind(expected, 0), 0u) << r.out;
    }
}

// A destination every send to fails (broadcast without permission; an IPv6
// link-local address without its interface; no address, or a text that is
// none, which leave the unspecified address): the sender tries once a tick,
// whatever the stack's notifications do after a failed send, and still ends
// about half a second after its last tick, like one whose sends go.
TEST(UdpSenderFault, SenderWhoseSendsAllFailTriesOnceATickAndEnds) {
    struct Case {
        std::vector<std::string> destination;
        bool unspecified;
    };
    const Case cases[] = {{{"255.255.255.255"}, false}, {{"fe80::1"}, false}, {{}, true}, {{"somename"}, true}};
    // A receiver where Linux would take the unspecified address to lead.
    DatagramPeer loopback("::1", 16455);
    ASSERT_TRUE(loopback.Ok());
    SkippedCases skipped;
    for (const Case& c : cases) {
        const std::string what = c.destination.empty() ? "(none)" : c.destination[0];
        SCOPED_TRACE(what);
        if (skipped.Skip(c.unspecified && ToolIsWindowsBuild(), what,
                         "wine sends to the unspecified address (to loopback) instead of failing with "
                         "WSAEADDRNOTAVAIL"))
            continue;
        std::vector<std::string> args{"/udps", "16455"};
        args.insert(args.end(), c.destination.begin(), c.destination.end());
        const ProcessResult run = RunZunnet(args, 30s);
        ASSERT_FALSE(run.timedOut) << run.out.substr(0, 400);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> tries = Starting(Lines(run.out), "on timer Send Data #0...");
        EXPECT_GE(tries.size(), 1u) << run.out.substr(0, 400);
        EXPECT_LE(tries.size(), 20u) << "tries: " << tries.size();
        EXPECT_EQ(run.out.find("Data 0 is sent"), std::string::npos) << run.out.substr(0, 400);
    }
    EXPECT_FALSE(loopback.Receive(0ms).has_value());
    skipped.Report();
}

}  // namespace
