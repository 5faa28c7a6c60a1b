// The /udps sender run as a user runs it, against the /udpr receiver and the
// test's own sockets. Every sender sends from port 4000: each test runs in a
// network namespace of its own (tests/CMakeLists.txt), so they never meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "DatagramPeer.h"
#include "OutputLines.h"
#include "Process.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr int kDatagrams = 20;

long Count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// "prefix0suffix", "prefix1suffix" ... for the twenty datagrams.
std::vector<std::string> Numbered(const std::string& prefix, const std::string& suffix, int first = 0) {
    std::vector<std::string> lines;
    for (int k = 0; k < kDatagrams; ++k) lines.push_back(prefix + std::to_string(k + first) + suffix);
    return lines;
}

std::vector<std::string> Argv(std::vector<std::string> args) {
    args.insert(args.begin(), ZunnetPath());
    return args;
}

// What every sender prints for its twenty datagrams, whoever answers.
void ExpectTwentySends(const std::vector<std::string>& lines, const std::string& destination) {
    EXPECT_EQ(Starting(lines, "CMyUdpSend: "),
              std::vector<std::string>{"CMyUdpSend: source binded port is 4000UDP sender is created to send to " +
                                       destination});
    EXPECT_EQ(Starting(lines, "on timer Send "), Numbered("on timer Send Data #", "..."));
    EXPECT_EQ(Starting(lines, "Data "), Numbered("Data ", " is sent"));
    // One tick per datagram and a last one that stops the pacing; one write
    // notification at the start and one per datagram.
    EXPECT_EQ(Count(lines, "T"), kDatagrams + 1);
    EXPECT_EQ(Count(lines, "n.w"), kDatagrams + 1);
}

struct Family {
    const char* name;
    const char* loopback;
    std::vector<std::string> receiverIp;  // /udpr's Ip argument
};

const Family kFamilies[] = {
    {"IPv4", "127.0.0.1", {"127.0.0.1"}},
    {"IPv6", "::1", {}},
};

TEST(UdpSender, ExchangesTwentyDatagramsWithTheReceiver) {
    int port = 15301;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> receiverArgs{"/udpr", std::to_string(port)};
        receiverArgs.insert(receiverArgs.end(), f.receiverIp.begin(), f.receiverIp.end());
        ChildProcess receiver(Argv(receiverArgs));
        ASSERT_TRUE(receiver.WaitForOutput("n.w\n", 10s));
        const ProcessResult sender = RunZunnet({"/udps", std::to_string(port), f.loopback}, 60s);
        ASSERT_FALSE(sender.timedOut);
        EXPECT_EQ(sender.exitCode, 0);
        const std::string destination = f.loopback + ":"s + std::to_string(port);
        const std::vector<std::string> lines = Lines(sender.out);
        ExpectTwentySends(lines, destination);
        // Every echo came back, each after its datagram left.
        EXPECT_EQ(Starting(lines, "Recv: "), Numbered("Recv: from " + destination + ": Data #", ""));
        EXPECT_EQ(Count(lines, "n.r..."), kDatagrams);
        for (int k = 0; k < kDatagrams; ++k) {
            const auto sent = std::find(lines.begin(), lines.end(), "Data " + std::to_string(k) + " is sent");
            const auto echo =
                std::find(lines.begin(), lines.end(), "Recv: from " + destination + ": Data #" + std::to_string(k));
            EXPECT_LT(sent, echo) << k;
        }

        // 10 datagrams of 8 bytes and 10 of 9, with their zero bytes.
        ASSERT_TRUE(receiver.WaitForOutput("20 datagrams, 170 bytes received\n", 10s)) << receiver.Out();
        const std::vector<std::string> received = Lines(receiver.Out());
        const std::string from = ": from "s + f.loopback + ":4000: Data #";
        std::vector<std::string> expected;
        for (int k = 0; k < kDatagrams; ++k)
            expected.push_back("Recv#" + std::to_string(k + 1) + from + std::to_string(k));
        EXPECT_EQ(Starting(received, "Recv#"), expected);
        EXPECT_EQ(Starting(received, "ReplyData "), Numbered("ReplyData ", " is sent", 1));
        ++port;
    }
}

// The receiver cannot have the port, which the test's socket holds: the
// error is printed and the sender of the same run goes on, to that socket.
TEST(UdpSender, SendsExactDatagramsFromPort4000WhenTheReceiverOfTheRunFails) {
    int port = 15311;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        DatagramPeer holder(f.loopback, port);
        ASSERT_TRUE(holder.Ok());
        ChildProcess run(Argv({"/udpr/udps", std::to_string(port), f.loopback}));
        // The echoes go back to every other datagram only.
        for (int k = 0; k < kDatagrams; ++k) {
            const auto d = holder.Receive(10s);
            ASSERT_TRUE(d.has_value()) << k;
            EXPECT_EQ(d->bytes, "Data #" + std::to_string(k) + '\0');
            EXPECT_EQ(d->fromAddress, f.loopback);
            EXPECT_EQ(d->fromPort, 4000);
            if (k % 2 == 0) {
                EXPECT_TRUE(holder.Reply(*d, "echo " + std::to_string(k)));
            }
        }
        ASSERT_TRUE(run.Wait(30s));
        EXPECT_EQ(run.ExitCode(), 0);
        EXPECT_FALSE(holder.Receive(0ms).has_value());
        const std::vector<std::string> lines = Lines(run.Out());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(IsErrorLine(lines.front(), "Error: bind() WSAEADDRINUSE")) << lines.front();
        const std::string destination = f.loopback + ":"s + std::to_string(port);
        ExpectTwentySends(lines, destination);
        std::vector<std::string> answers;
        for (int k = 0; k < kDatagrams; k += 2)
            answers.push_back("Recv: from " + destination + ": echo " + std::to_string(k));
        EXPECT_EQ(Starting(lines, "Recv: "), answers);
        ++port;
    }
}

// A first sender whose datagrams nobody takes holds port 4000; a second one
// cannot have it, says so and ends at once. The first still sends all twenty.
TEST(UdpSender, SecondSenderFindsPort4000TakenWhileTheFirstSendsToNobody) {
    int port = 15321;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        ChildProcess first(Argv({"/udps", std::to_string(port), f.loopback}));
        ASSERT_TRUE(first.WaitForOutput("source binded port is 4000", 10s));
        const ProcessResult second = RunZunnet({"/udps", std::to_string(port), f.loopback});
        ASSERT_FALSE(second.timedOut);
        EXPECT_EQ(second.exitCode, 0);
        ASSERT_EQ(Lines(second.out).size(), 1u) << second.out;
        EXPECT_TRUE(IsErrorLine(Lines(second.out)[0], "Error: bind() WSAEADDRINUSE")) << second.out;

        ASSERT_TRUE(first.Wait(30s));
        EXPECT_EQ(first.ExitCode(), 0);
        const std::vector<std::string> lines = Lines(first.Out());
        ExpectTwentySends(lines, f.loopback + ":"s + std::to_string(port));
        EXPECT_TRUE(Starting(lines, "Recv").empty());
        ++port;
    }
}

}  // namespace
