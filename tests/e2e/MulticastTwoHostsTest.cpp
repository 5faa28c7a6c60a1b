// Multicast across a link: host A is joined to host B1 by one veth pair
// (10.77.1.0/24) and to host B2 by another (10.77.2.0/24); the hosts are
// network namespaces the test makes inside its own. The TTL decides whether
// the datagrams leave A, IfIp the link that carries them, and the proxy's
// copies (TTL 0) stay on A.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OutputLines.h"
#include "Process.h"

namespace {

using namespace std::chrono_literals;

const std::string kIp = "/usr/sbin/ip";
const std::string kTwentyTotals = "20 datagrams, 171 bytes received\n";

class TwoLinks : public ::testing::Test {
protected:
    const std::string suffix = std::to_string(getpid());
    const std::string a = "zunA" + suffix, b1 = "zunB1" + suffix, b2 = "zunB2" + suffix;

    void SetUp() override {
        for (const std::string& host : {a, b1, b2}) ASSERT_TRUE(Ip({"netns", "add", host}));
        ASSERT_TRUE(Link("vA1", "10.77.1.1", "vB1", b1, "10.77.1.2"));
        ASSERT_TRUE(Link("vA2", "10.77.2.1", "vB2", b2, "10.77.2.2"));
        for (const std::string& host : {a, b1, b2}) ASSERT_TRUE(Ip({"-n", host, "link", "set", "lo", "up"}));
    }

    void TearDown() override {
        m_Tools.clear();  // before their hosts go
        for (const std::string& host : {a, b1, b2}) Ip({"netns", "del", host});
    }

    static bool Ip(std::vector<std::string> args) {
        args.insert(args.begin(), kIp);
        const ProcessResult r = RunProcess(args, 30s);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0;
    }

    // A veth pair from host A (`onA`, address `ipA`) to `host`.
    bool Link(const std::string& onA, const std::string& ipA, const std::string& onHost, const std::string& host,
              const std::string& ipHost) {
        return Ip({"link", "add", onA, "netns", a, "type", "veth", "peer", "name", onHost, "netns", host}) &&
               Ip({"-n", a, "addr", "add", ipA + "/24", "dev", onA}) && Ip({"-n", a, "link", "set", onA, "up"}) &&
               Ip({"-n", host, "addr", "add", ipHost + "/24", "dev", onHost}) &&
               Ip({"-n", host, "link", "set", onHost, "up"});
    }

    // The tool run on `host`; it is stopped when the test ends.
    ChildProcess& Run(const std::string& host, const std::vector<std::string>& args) {
        std::vector<std::string> argv{kIp, "netns", "exec", host, ZunnetPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        m_Tools.push_back(std::make_unique<ChildProcess>(argv));
        return *m_Tools.back();
    }

private:
    std::vector<std::unique_ptr<ChildProcess>> m_Tools;
};

TEST_F(TwoLinks, TtlKeepsOrSendsAcrossIfIpChoosesTheLinkProxyCopiesStayHome) {
    struct Receiver {
        const char* what;
        ChildProcess& tool;
        bool getsTwenty;
    };
    // Each case has a group and port of its own.
    const std::vector<Receiver> receivers{
        {"TTL 1 out of link 1, on B1", Run(b1, {"/mr", "10.77.1.2", "239.7.0.1", "16101"}), true},
        {"TTL 1 out of link 1, on B2", Run(b2, {"/mr", "10.77.2.2", "239.7.0.1", "16101"}), false},
        {"TTL 1 out of link 2, on B1", Run(b1, {"/mr", "10.77.1.2", "239.7.0.2", "16102"}), false},
        {"TTL 1 out of link 2, on B2", Run(b2, {"/mr", "10.77.2.2", "239.7.0.2", "16102"}), true},
        {"TTL 0, on A", Run(a, {"/mr", "10.77.1.1", "239.7.0.3", "16103"}), true},
        {"TTL 0, on B1", Run(b1, {"/mr", "10.77.1.2", "239.7.0.3", "16103"}), false},
        {"proxy copy, on A", Run(a, {"/mr", "10.77.1.1", "239.7.0.4", "16111"}), true},
        {"proxy copy, on B1", Run(b1, {"/mr", "10.77.1.2", "239.7.0.4", "16111"}), false},
    };
    ChildProcess& proxy = Run(a, {"/mp", "10.77.1.1", "239.7.0.4", "16110"});
    for (const Receiver& r : receivers)
        ASSERT_TRUE(r.tool.WaitForOutput("0 datagrams, 0 bytes received\n", 20s)) << r.what << r.tool.Out();
    ASSERT_TRUE(proxy.WaitForOutput("recv 0 datagrams, 0 bytes; sent 0 datagrams\n", 20s)) << proxy.Out();

    std::vector<ChildProcess*> senders{
        &Run(a, {"/ms", "10.77.1.1", "239.7.0.1", "16101", "1"}),
        &Run(a, {"/ms", "10.77.2.1", "239.7.0.2", "16102", "1"}),
        &Run(a, {"/ms", "10.77.1.1", "239.7.0.3", "16103", "0"}),
        &Run(a, {"/ms", "10.77.1.1", "239.7.0.4", "16110", "0"}),  // to the proxy
    };
    for (ChildProcess* s : senders) {
        ASSERT_TRUE(s->Wait(60s)) << s->Out();
        EXPECT_EQ(s->ExitCode(), 0);
        EXPECT_EQ(Starting(Lines(s->Out()), "Data ").size(), 20u) << s->Out();
    }
    ASSERT_TRUE(proxy.WaitForOutput("recv 20 datagrams, 171 bytes; sent 40 datagrams\n", 20s)) << proxy.Out();
    // Those that get the datagrams first, so that the others had the same time.
    for (const Receiver& r : receivers) {
        if (!r.getsTwenty) continue;
        EXPECT_TRUE(r.tool.WaitForOutput(kTwentyTotals, 20s)) << r.what << r.tool.Out();
    }
    for (const Receiver& r : receivers) {
        if (r.getsTwenty) continue;
        EXPECT_TRUE(Starting(Lines(r.tool.Out()), "Recv#").empty()) << r.what << r.tool.Out();
    }
}

// TTL 0 stays on A even when no program of A listens there: neither the
// sender's datagrams nor the proxy's copies (of datagrams that B1 sends it
// with TTL 1) reach B1.
TEST_F(TwoLinks, TtlZeroStaysHomeWithNoListenerOnTheSendingHost) {
    SKIP_FOR_WINDOWS_TOOL("wine hands TTL 0 to the Linux kernel, which puts it on the link when no program of the "
                          "host joined the group (Windows keeps it on the host)");
    ChildProcess& fromSender = Run(b1, {"/mr", "10.77.1.2", "239.7.2.1", "16131"});
    ChildProcess& copy1 = Run(b1, {"/mr", "10.77.1.2", "239.7.2.2", "16141"});
    ChildProcess& copy2 = Run(b1, {"/mr", "10.77.1.2", "239.7.2.2", "16142"});
    ChildProcess& proxy = Run(a, {"/mp", "10.77.1.1", "239.7.2.2", "16140"});
    for (ChildProcess* tool : {&fromSender, &copy1, &copy2})
        ASSERT_TRUE(tool->WaitForOutput("0 datagrams, 0 bytes received\n", 20s)) << tool->Out();
    ASSERT_TRUE(proxy.WaitForOutput("recv 0 datagrams, 0 bytes; sent 0 datagrams\n", 20s)) << proxy.Out();
    std::vector<ChildProcess*> senders{
        &Run(a, {"/ms", "10.77.1.1", "239.7.2.1", "16131"}),  // the default TTL: 0
        &Run(b1, {"/ms", "10.77.1.2", "239.7.2.2", "16140", "1"}),
    };
    for (ChildProcess* s : senders) {
        ASSERT_TRUE(s->Wait(60s)) << s->Out();
        EXPECT_EQ(Starting(Lines(s->Out()), "Data ").size(), 20u) << s->Out();
    }
    ASSERT_TRUE(proxy.WaitForOutput("recv 20 datagrams, 171 bytes; sent 40 datagrams\n", 20s)) << proxy.Out();
    std::this_thread::sleep_for(1s);  // what crossed the link would be in by now
    for (ChildProcess* tool : {&fromSender, &copy1, &copy2})
        EXPECT_TRUE(Starting(Lines(tool->Out()), "Recv#").empty()) << tool->Out();
}

// A receiver gets only the group it joined, on the link it joined it: not a
// group that another program of its host joined, sent to its port, nor its
// own group arriving on the link where another program joined it.
TEST_F(TwoLinks, ReceiverGetsOnlyItsOwnGroupOnItsOwnLink) {
    SKIP_FOR_WINDOWS_TOOL("wine's sockets get the groups that other sockets of the host joined (Windows keeps "
                          "membership per socket)");
    ChildProcess& receiver = Run(a, {"/mr", "10.77.1.1", "239.7.1.1", "16121"});
    ChildProcess& otherGroup = Run(a, {"/mr", "10.77.1.1", "239.7.1.2", "16128"});
    ChildProcess& otherLink = Run(a, {"/mr", "10.77.2.1", "239.7.1.1", "16129"});
    for (ChildProcess* tool : {&receiver, &otherGroup, &otherLink})
        ASSERT_TRUE(tool->WaitForOutput("0 datagrams, 0 bytes received\n", 20s)) << tool->Out();

    // First what must not reach it, then its own group on its own link.
    std::vector<ChildProcess*> strangers{
        &Run(b1, {"/ms", "10.77.1.2", "239.7.1.2", "16121", "1"}),
        &Run(b2, {"/ms", "10.77.2.2", "239.7.1.1", "16121", "1"}),
    };
    for (ChildProcess* s : strangers) {
        ASSERT_TRUE(s->Wait(60s)) << s->Out();
        EXPECT_EQ(Starting(Lines(s->Out()), "Data ").size(), 20u) << s->Out();
    }
    ChildProcess& own = Run(b1, {"/ms", "10.77.1.2", "239.7.1.1", "16121", "1"});
    ASSERT_TRUE(own.Wait(60s)) << own.Out();
    ASSERT_TRUE(receiver.WaitForOutput(kTwentyTotals, 20s)) << receiver.Out();
    // The strangers' datagrams would have come before the twentieth.
    EXPECT_EQ(Starting(Lines(receiver.Out()), "Recv#").size(), 20u) << receiver.Out();
}

// B1 has no route for multicast: with no interface chosen, no datagram can
// be sent; the sender still ends after its twentieth tick.
TEST_F(TwoLinks, SenderWhoseDatagramsCannotLeaveStillEndsAfterTwenty) {
    ChildProcess& sender = Run(b1, {"/ms", "0.0.0.0", "239.7.0.9", "16109"});
    ASSERT_TRUE(sender.Wait(60s)) << sender.Out();
    EXPECT_EQ(sender.ExitCode(), 0);
    const std::vector<std::string> lines = Lines(sender.Out());
    ASSERT_EQ(lines.size(), 1u) << sender.Out();
    EXPECT_EQ(lines[0].rfind("CMyMulticastTestSend: source binded port is ", 0), 0u) << lines[0];
}

}  // namespace
