// The /ms sender and the /mr and /mrc receivers on one host, where multicast
// is routed on loopback: what they send, print and count, alone and in one
// run, and how they fail. Each test has groups and ports of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DatagramPeer.h"
#include "OutputLines.h"
#include "PlatformSkips.h"
#include "Process.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr int kDatagrams = 20;
// "Data #1" to "Data #20" with their zero bytes: 9 of 8 bytes, 11 of 9.
const std::string kTwentyTotals = "20 datagrams, 171 bytes received";

std::vector<std::string> Argv(std::vector<std::string> args) {
    args.insert(args.begin(), ZunnetPath());
    return args;
}

// A receiver whose first tick has reported nothing: its loop runs.
std::unique_ptr<ChildProcess> StartReceiver(const std::vector<std::string>& args) {
    auto child = std::make_unique<ChildProcess>(Argv(args));
    EXPECT_TRUE(child->WaitForOutput("0 datagrams, 0 bytes received\n", 10s)) << child->Out();
    return child;
}

std::vector<std::string> Numbered(const std::string& prefix, const std::string& middle) {
    std::vector<std::string> lines;
    for (int k = 1; k <= kDatagrams; ++k) lines.push_back(prefix + std::to_string(k) + middle + std::to_string(k));
    return lines;
}

std::vector<std::string> SentLines() {
    std::vector<std::string> lines;
    for (int k = 1; k <= kDatagrams; ++k) lines.push_back("Data " + std::to_string(k) + " is sent");
    return lines;
}

// The port in "CMyMulticastTestSend: source binded port is N...", or -1.
int PrintedSourcePort(const std::string& out) {
    const std::string text = "CMyMulticastTestSend: source binded port is ";
    const std::size_t at = out.find(text);
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + text.size()));
}

TEST(MulticastSender, SendsTwentyExactDatagramsFromThePortItPrints) {
    DatagramPeer listener("0.0.0.0", 16302);
    ASSERT_TRUE(listener.Join("239.9.0.2", "0.0.0.0"));
    const ProcessResult r = RunZunnet({"/ms", "0.0.0.0", "239.9.0.2", "16302"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    const int port = PrintedSourcePort(r.out);
    EXPECT_GT(port, 0) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "CMyMulticastTestSend: source binded port is " + std::to_string(port) + "Multicast sender is created");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), SentLines());
    for (int k = 1; k <= kDatagrams; ++k) {
        const auto d = listener.Receive(5s);
        ASSERT_TRUE(d.has_value()) << k;
        EXPECT_EQ(d->bytes, "Data #" + std::to_string(k) + '\0');
        EXPECT_EQ(d->fromPort, port);
    }
    EXPECT_FALSE(listener.Receive(0ms).has_value());
}

// The receiver gets all twenty whether the sender runs in another program
// or in the same run (/mr/ms, which the receiver keeps going).
TEST(MulticastReceiver, ReceivesTheSendersTwentyAloneOrInOneRun) {
    struct Case {
        const char* name;
        bool oneRun;
        const char* group;
        const char* port;
    };
    const Case cases[] = {{"two runs", false, "239.9.0.1", "16301"}, {"one run", true, "239.9.0.3", "16303"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> args{"0.0.0.0", c.group, c.port};
        std::vector<std::string> receiverArgs{c.oneRun ? "/mr/ms" : "/mr"};
        receiverArgs.insert(receiverArgs.end(), args.begin(), args.end());
        ChildProcess receiver(Argv(receiverArgs));
        if (!c.oneRun) {
            ASSERT_TRUE(receiver.WaitForOutput("0 datagrams, 0 bytes received\n", 10s));
            std::vector<std::string> senderArgs{"/ms"};
            senderArgs.insert(senderArgs.end(), args.begin(), args.end());
            const ProcessResult sender = RunZunnet(senderArgs);
            ASSERT_FALSE(sender.timedOut);
            EXPECT_EQ(sender.exitCode, 0);
            EXPECT_EQ(Starting(Lines(sender.out), "Data "), SentLines());
        }
        ASSERT_TRUE(receiver.WaitForOutput(kTwentyTotals + "\n", 30s)) << receiver.Out();
        const std::vector<std::string> lines = Lines(receiver.Out());
        EXPECT_EQ(lines[0], "Multicast receiver is created");
        EXPECT_EQ(Starting(lines, "Recv#"), Numbered("Recv#", ": Data #"));
        if (c.oneRun) {
            EXPECT_EQ(lines[1].rfind("CMyMulticastTestSend: source binded port is ", 0), 0u) << lines[1];
            EXPECT_EQ(Starting(lines, "Data "), SentLines());
            // The receiver is still there: only a signal ends the run.
            EXPECT_FALSE(receiver.Wait(0ms));
        }
    }
}

// Unicast and multicast datagrams alike are counted whole; /mr prints each
// up to its first zero byte, /mrc prints only the totals.
TEST(MulticastReceiver, CountsUnicastAndMulticastAndPrintsUnlessQuiet) {
    struct Case {
        const char* mode;
        int port;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"/mr", 16311, {"Recv#1: uni", "Recv#2: ", "Recv#3: ab"}},
        {"/mrc", 16312, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto receiver = StartReceiver({c.mode, "0.0.0.0", "239.9.1.1", std::to_string(c.port)});
        DatagramPeer peer("127.0.0.1", 0);
        ASSERT_TRUE(peer.SendTo("127.0.0.1", c.port, "uni\0"s));
        ASSERT_TRUE(peer.SendTo("239.9.1.1", c.port, ""));
        ASSERT_TRUE(peer.SendTo("239.9.1.1", c.port, "ab\0cd"s));
        ASSERT_TRUE(receiver->WaitForOutput("3 datagrams, 9 bytes received\n", 10s)) << receiver->Out();
        // Besides the start line and the totals, only the datagrams' lines.
        std::vector<std::string> others;
        for (const std::string& line : Lines(receiver->Out())) {
            if (line != "Multicast receiver is created" && line.find(" datagrams, ") == std::string::npos)
                others.push_back(line);
        }
        EXPECT_EQ(others, c.printed);
    }
}

TEST(MulticastReceiver, DefaultsAreGroup224000AndPort6000) {
    auto receiver = StartReceiver({"/mr"});
    DatagramPeer peer("127.0.0.1", 0);
    ASSERT_TRUE(peer.SendTo("127.0.0.1", 6000, "to the default port"));
    ASSERT_TRUE(receiver->WaitForOutput("Recv#1: to the default port\n", 10s)) << receiver->Out();
}

// A mode that cannot start prints its one error and leaves standard error
// empty; with nothing else to do the run ends at once.
TEST(Multicast, FailuresToJoinOrSetOptionsArePrintedAndTheRunEnds) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
        bool foreignInterface = false;
    };
    const std::string join = "Error: setsockopt(for IPPROTO_IP, IP_ADD_MEMBERSHIP) failed ";
    const Case cases[] = {
        {{"/mr", "0.0.0.0", "10.0.0.1", "16321"}, join + "WSAEINVAL"},               // no group
        {{"/mr", "10.9.9.9", "239.9.2.1", "16322"}, join + "WSAEADDRNOTAVAIL", true},  // no interface with that address
        {{"/mp", "0.0.0.0", "10.0.0.1", "16323"}, join + "WSAEINVAL"},
        {{"/mp", "10.9.9.9", "239.9.2.1", "16326"}, join + "WSAEADDRNOTAVAIL", true},
        {{"/ms", "10.9.9.9", "239.9.2.1", "16324"},
         "Error: setsockopt(for IPPROTO_IP, IP_MULTICAST_IF) failed WSAEADDRNOTAVAIL", true},
        {{"/ms", "0.0.0.0", "239.9.2.1", "16325", "256"},
         "Error: setsockopt(for IPPROTO_IP, IP_MULTICAST_TTL) failed WSAEINVAL"},
    };
    SkippedCases skipped;
    for (const Case& c : cases) {
        const std::string what = c.args[0] + " " + c.args[1] + " " + c.args[2];
        SCOPED_TRACE(what);
        if (skipped.Skip(c.foreignInterface && ToolIsWindowsBuild(), what, kWineForeignInterface)) continue;
        const ProcessResult r = RunZunnet(c.args);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> errors = Starting(Lines(r.out), "Error: ");
        ASSERT_EQ(errors.size(), 1u) << r.out;
        EXPECT_TRUE(IsErrorLine(errors[0], c.error)) << errors[0];
        EXPECT_TRUE(Starting(Lines(r.out), "Multicast").empty()) << r.out;
    }
    skipped.Report();
}

}  // namespace
