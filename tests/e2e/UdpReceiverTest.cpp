// The /udpr receiver run as a user runs it, fed by the test's own sockets and
// by socat: what it prints, what it echoes, and how it starts. Each test has
// ports of its own, so the tests may run side by side.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "DatagramPeer.h"
#include "OutputLines.h"
#include "Process.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// "n datagrams, m bytes received", printed by the timer.
bool IsTotalsLine(const std::string& line) {
    const std::string tail = " bytes received";
    return line.find(" datagrams, ") != std::string::npos && line.size() > tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// The output without the totals lines, which the timer prints in between.
std::vector<std::string> EventLines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out))
        if (!IsTotalsLine(line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> TotalsLines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out))
        if (IsTotalsLine(line)) lines.push_back(line);
    return lines;
}

struct Family {
    const char* name;
    std::vector<std::string> ipArgument;  // after the port
    const char* createdAs;                // the address in the start line
    const char* loopback;                 // where the test's socket lives and sends
};

const Family kFamilies[] = {
    {"IPv4", {"127.0.0.1"}, "127.0.0.1", "127.0.0.1"},
    {"IPv6", {}, "::", "::1"},
};

// Starts a receiver on `port` and waits for its first tick, so that its loop
// runs and its report of nothing is out before the test sends.
std::unique_ptr<ChildProcess> StartReceiver(const Family& f, int port) {
    std::vector<std::string> argv{ZunnetPath(), "/udpr", std::to_string(port)};
    argv.insert(argv.end(), f.ipArgument.begin(), f.ipArgument.end());
    auto child = std::make_unique<ChildProcess>(argv);
    EXPECT_TRUE(child->WaitForOutput("0 datagrams, 0 bytes received\n", 10s)) << child->Out();
    return child;
}

TEST(UdpReceiver, PrintsEchoesAndCountsEachDatagramToItsFirstZeroByte) {
    int port = 15201;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        auto receiver = StartReceiver(f, port);
        DatagramPeer peer(f.loopback, 0);
        ASSERT_TRUE(peer.Ok());
        const std::string from = std::string(f.loopback) + ":" + std::to_string(peer.Port()) + ": ";
        struct Exchange {
            std::string sent, printed, echoed;
        };
        const Exchange exchanges[] = {
            {"Data #3\0"s, "Data #3", "Data #3\0"s},
            {"", "", "\0"s},                    // empty: an empty text and its zero byte
            {"ab\0cd"s, "ab", "ab\0"s},         // up to the inner zero byte
            {std::string(20000, 'x'), "", ""},  // beyond the buffer: dropped, no echo
            {"next", "next", "next\0"s},        // served after it
        };
        std::vector<std::string> expected{"UDP receiver is created on "s + f.createdAs + ":" + std::to_string(port),
                                          "n.w"};
        int count = 0;
        for (const Exchange& e : exchanges) {
            ASSERT_TRUE(peer.SendTo(f.loopback, port, e.sent));
            expected.push_back("n.r...");
            if (e.echoed.empty()) continue;
            ++count;
            expected.push_back("Recv#" + std::to_string(count) + ": from " + from + e.printed);
            expected.push_back("ReplyData " + std::to_string(count) + " is sent");
            const auto echo = peer.Receive(10s);
            ASSERT_TRUE(echo.has_value());
            EXPECT_EQ(echo->bytes, e.echoed);
            EXPECT_EQ(echo->fromPort, port);
        }
        // Whole lengths count, the dropped datagram does not: 8 + 0 + 5 + 4.
        ASSERT_TRUE(receiver->WaitForOutput("4 datagrams, 17 bytes received\n", 10s)) << receiver->Out();
        EXPECT_EQ(EventLines(receiver->Out()), expected);
        const std::vector<std::string> totals = TotalsLines(receiver->Out());
        ASSERT_FALSE(totals.empty());
        EXPECT_EQ(totals.front(), "0 datagrams, 0 bytes received");  // the first tick, once
        EXPECT_EQ(totals.back(), "4 datagrams, 17 bytes received");
        for (std::size_t i = 1; i < totals.size(); ++i) EXPECT_NE(totals[i], totals[i - 1]);
        ++port;
    }
}

struct Start {
    std::vector<std::string> args;
    std::string line;     // the start line
    std::string probeAt;  // where the test finds the receiver
    int probePort;
};

// Sends one UDP datagram from `address`:`port` to itself, built on a raw
// socket (its checksum left to the system for IPv6, none for IPv4).
bool SendFromItself(const Family& f, const char* address, int port, const std::string& payload) {
    const bool v6 = std::string(f.name) == "IPv6";
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    const int checksumOffset = 6;
    if (v6) setsockopt(fd, IPPROTO_IPV6, IPV6_CHECKSUM, &checksumOffset, sizeof checksumOffset);
    std::string datagram(8, '\0');
    const uint16_t netPort = htons(uint16_t(port)), length = htons(uint16_t(8 + payload.size()));
    std::memcpy(&datagram[0], &netPort, 2);
    std::memcpy(&datagram[2], &netPort, 2);
    std::memcpy(&datagram[4], &length, 2);
    datagram += payload;
    sockaddr_in6 to6{};
    sockaddr_in to4{};
    to6.sin6_family = AF_INET6;
    to4.sin_family = AF_INET;
    inet_pton(AF_INET6, address, &to6.sin6_addr);
    inet_pton(AF_INET, address, &to4.sin_addr);
    const ssize_t sent = v6 ? sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to6), sizeof to6)
                            : sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to4), sizeof to4);
    close(fd);
    return sent == ssize_t(datagram.size());
}

// A forged datagram from the receiver's own address and port is shown and
// counted but not echoed: the echo would come back to it without end.
TEST(UdpReceiver, DatagramFromItsOwnAddressAndPortIsNotEchoed) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        const int port = 5012;
        auto receiver = StartReceiver(f, port);
        ASSERT_TRUE(SendFromItself(f, f.loopback, port, "self"s + '\0'));
        ASSERT_TRUE(receiver->WaitForOutput(std::string("Recv#1: from ") + f.loopback + ":5012: self\n", 10s));
        // A peer's datagram after it is the second, and is echoed.
        DatagramPeer peer(f.loopback, 0);
        ASSERT_TRUE(peer.SendTo(f.loopback, port, "peer"s + '\0'));
        const auto echo = peer.Receive(10s);
        ASSERT_TRUE(echo.has_value());
        EXPECT_EQ(echo->bytes, "peer"s + '\0');
        ASSERT_TRUE(receiver->WaitForOutput("ReplyData 2 is sent\n", 10s));
        receiver->Signal(SIGINT);
        ASSERT_TRUE(receiver->Wait(10s));
        const std::string out = receiver->Out();
        EXPECT_EQ(out.find("Recv#3"), std::string::npos);
        EXPECT_EQ(out.find("ReplyData 1 is sent"), std::string::npos);
    }
}

// The number that the process `pid` would give its next descriptor: as its
// descriptor limit, it leaves the process none to spare.
rlim_t LowestFreeDescriptor(int pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    rlim_t fd = 0;
    while (access((fds + std::to_string(fd)).c_str(), F_OK) == 0) ++fd;
    return fd;
}

// The forged datagram comes from an address that the host got after the
// receiver started, and the receiver may have no descriptor to spare: the
// address is still known as its own, and the echo is not sent.
TEST(UdpReceiver, OwnEndpointIsKnownWithoutASpareDescriptorAndAfterAnAddressChange) {
    SKIP_FOR_WINDOWS_TOOL("the test sets the tool's Unix descriptor limit");
    int port = 5041;
    for (const Family& f : kFamilies) {
        for (const bool spare : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (spare ? "" : ", no spare descriptor"));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
            // The sanitizers' checks open a pipe to probe memory: without a
            // spare descriptor they take every object for a bad one.
            if (!spare) continue;
#endif
            const bool v6 = std::string(f.name) == "IPv6";
            const std::string address = (v6 ? "fd00:200::" : "10.200.0.") + std::to_string(port - 5040);
            auto receiver = StartReceiver(f, port);
            if (!spare) {
                const rlimit held{LowestFreeDescriptor(receiver->Pid()), LowestFreeDescriptor(receiver->Pid())};
                ASSERT_EQ(prlimit(receiver->Pid(), RLIMIT_NOFILE, &held, nullptr), 0);
            }
            std::vector<std::string> add{"/usr/sbin/ip", "addr", "add", address + (v6 ? "/128" : "/32"), "dev", "lo"};
            if (v6) add.push_back("nodad");  // usable at once, not tentative
            const ProcessResult added = RunProcess(add, 10s);
            ASSERT_EQ(added.exitCode, 0) << added.err;
            ASSERT_TRUE(SendFromItself(f, address.c_str(), port, "self"s + '\0'));
            ASSERT_TRUE(receiver->WaitForOutput(":" + std::to_string(port) + ": self\n", 10s)) << receiver->Out();
            DatagramPeer peer(f.loopback, 0);
            ASSERT_TRUE(peer.SendTo(f.loopback, port, "peer"s + '\0'));
            ASSERT_TRUE(peer.Receive(10s).has_value());
            ASSERT_TRUE(receiver->WaitForOutput("ReplyData 2 is sent\n", 10s)) << receiver->Out();
            receiver->Signal(SIGINT);
            ASSERT_TRUE(receiver->Wait(10s));
            const std::string out = receiver->Out();
            EXPECT_EQ(out.find("Recv#3"), std::string::npos) << out;
            EXPECT_EQ(out.find("ReplyData 1 is sent"), std::string::npos) << out;
            RunProcess({"/usr/sbin/ip", "addr", "del", address + (v6 ? "/128" : "/32"), "dev", "lo"}, 10s);
            ++port;
        }
    }
}

TEST(UdpReceiver, ArgumentsChooseFamilyAddressAndPort) {
    const Start starts[] = {
        {{"/udpr", "15211", "127.0.0.1"}, "UDP receiver is created on 127.0.0.1:15211", "127.0.0.1", 15211},
        // The IPv4 address is only shown: the socket takes every address.
        {{"/udpr", "15212", "10.0.0.1"}, "UDP receiver is created on 10.0.0.1:15212", "127.0.0.1", 15212},
        {{"/udpr", "15213", "0.0.0.0"}, "UDP receiver is created on :::15213", "::1", 15213},
        {{"/udpr", "15214", "::1"}, "UDP receiver is created on ::1:15214", "::1", 15214},
        {{"/udpr", "15215", "no.such.address"}, "UDP receiver is created on :::15215", "::1", 15215},
        // The sockets take the port's low 16 bits; the line shows it as given.
        {{"/udpr", "70000", "127.0.0.1"}, "UDP receiver is created on 127.0.0.1:70000", "127.0.0.1", 4464},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.line);
        std::vector<std::string> argv{ZunnetPath()};
        argv.insert(argv.end(), s.args.begin(), s.args.end());
        ChildProcess receiver(argv);
        ASSERT_TRUE(receiver.WaitForOutput("n.w\n", 10s)) << receiver.Out();
        EXPECT_EQ(Lines(receiver.Out()).front(), s.line);
        DatagramPeer peer(s.probeAt, 0);
        ASSERT_TRUE(peer.SendTo(s.probeAt, s.probePort, "probe"));
        const auto echo = peer.Receive(10s);
        ASSERT_TRUE(echo.has_value());
        EXPECT_EQ(echo->bytes, "probe\0"s);
    }
}

TEST(UdpReceiver, PortInUseIsReportedAndTheRunEnds) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        DatagramPeer holder(f.loopback, 15221);
        ASSERT_TRUE(holder.Ok());
        std::vector<std::string> args{"/udpr", "15221"};
        args.insert(args.end(), f.ipArgument.begin(), f.ipArgument.end());
        const ProcessResult r = RunZunnet(args);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
        EXPECT_TRUE(IsErrorLine(Lines(r.out)[0], "Error: bind() WSAEADDRINUSE")) << r.out;
    }
}

// socat, which nobody here wrote, sends a line and prints the echo.
TEST(UdpReceiver, TalksWithSocatBothWays) {
    struct Peer {
        const Family& family;
        int port;
        std::string socatAddress;
    };
    const Peer peers[] = {
        {kFamilies[0], 15231, "UDP4:127.0.0.1:15231"},
        {kFamilies[1], 15232, "UDP6:[::1]:15232"},
    };
    const std::string input = ::testing::TempDir() + "zun_socat_input";
    {
        FILE* f = std::fopen(input.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("hello from socat", f);
        std::fclose(f);
    }
    for (const Peer& p : peers) {
        SCOPED_TRACE(p.socatAddress);
        auto receiver = StartReceiver(p.family, p.port);
        // socat waits 3 s after the end of its input for the answer.
        const ProcessResult r = RunProcess({"/usr/bin/socat", "-t", "3", "-", p.socatAddress}, 20s, input);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "hello from socat\0"s);
        const std::vector<std::string> received = Starting(Lines(receiver->Out()), "Recv#");
        ASSERT_EQ(received.size(), 1u) << receiver->Out();
        const std::string from = "Recv#1: from "s + p.family.loopback + ":";
        const std::string text = ": hello from socat";
        EXPECT_EQ(received[0].rfind(from, 0), 0u) << received[0];
        EXPECT_EQ(received[0].substr(received[0].size() - text.size()), text);
        // The port between is socat's, a number.
        const std::string port = received[0].substr(from.size(), received[0].size() - from.size() - text.size());
        EXPECT_EQ(port.find_first_not_of("0123456789"), std::string::npos) << port;
    }
}

}  // namespace
