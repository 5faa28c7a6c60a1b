// The /mp proxy on one host: every datagram that reaches Port, multicast or
// unicast, goes whole to the group on Port + 1 and Port + 2; its counters;
// and its end on Ctrl+C or SIGTERM. Each test has a group and ports of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DatagramPeer.h"
#include "OutputLines.h"
#include "Process.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Starts the proxy and waits for its first report.
std::unique_ptr<ChildProcess> StartProxy(const std::string& group, int port) {
    auto proxy = std::make_unique<ChildProcess>(
        std::vector<std::string>{ZunnetPath(), "/mp", "0.0.0.0", group, std::to_string(port)});
    EXPECT_TRUE(proxy->WaitForOutput("recv 0 datagrams, 0 bytes; sent 0 datagrams\n", 10s)) << proxy->Out();
    return proxy;
}

// The ports the two destinations print, in order.
std::vector<int> DestinationPorts(const std::string& out) {
    const std::string text = "CMyMulticastUdpDstProxy: source binded port is ";
    std::vector<int> ports;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        ports.push_back(std::stoi(out.substr(at + text.size())));
    return ports;
}

TEST(MulticastProxy, RelaysEveryDatagramWholeToBothPortsAndCountsThem) {
    const std::string group = "239.8.0.1";
    const int port = 16201;
    DatagramPeer first("0.0.0.0", port + 1), second("0.0.0.0", port + 2);
    ASSERT_TRUE(first.Join(group, "127.0.0.1"));
    ASSERT_TRUE(second.Join(group, "127.0.0.1"));
    auto proxy = StartProxy(group, port);

    const std::vector<int> ports = DestinationPorts(proxy->Out());
    ASSERT_EQ(ports.size(), 2u) << proxy->Out();
    const std::vector<std::string> expectedStart{
        "CMyMulticastUdpSrcProxy is created",
        "CMyMulticastUdpDstProxy: source binded port is " + std::to_string(ports[0]) +
            "CMyMulticastUdpSrcProxyis created for port " + std::to_string(port + 1),
        "CMyMulticastUdpDstProxy: source binded port is " + std::to_string(ports[1]) +
            "CMyMulticastUdpSrcProxyis created for port " + std::to_string(port + 2),
        "recv 0 datagrams, 0 bytes; sent 0 datagrams"};
    EXPECT_EQ(Lines(proxy->Out()), expectedStart);

    DatagramPeer sender("127.0.0.1", 0);
    // The largest IPv4 datagram, an empty one, a unicast one, then seven more.
    std::vector<std::pair<std::string, std::string>> sent{
        {group, std::string(65507, 'L')}, {group, ""}, {"127.0.0.1", "unicast\0tail"s}};
    for (int k = 3; k < 10; ++k) sent.push_back({group, "d" + std::to_string(k)});
    long long bytes = 0;
    for (const auto& [to, data] : sent) {
        ASSERT_TRUE(sender.SendTo(to, port, data));
        bytes += data.size();
        // One at a time, so that nothing waits in a buffer long enough to be dropped.
        for (const DatagramPeer* listener : {&first, &second}) {
            const auto copy = listener->Receive(10s);
            ASSERT_TRUE(copy.has_value());
            EXPECT_EQ(copy->bytes, data);
            EXPECT_EQ(copy->fromPort, ports[listener == &first ? 0 : 1]);
        }
    }
    // Datagrams to a destination's own port are not relayed.
    ASSERT_TRUE(sender.SendTo("127.0.0.1", ports[0], "ignored"));

    ASSERT_EQ(bytes, 65533);
    ASSERT_TRUE(proxy->WaitForOutput("recv 10 datagrams, 65,533 bytes; sent 20 datagrams\n", 10s)) << proxy->Out();
    EXPECT_FALSE(first.Receive(200ms).has_value());
    EXPECT_FALSE(second.Receive(0ms).has_value());
}

// Stopped by a signal, the proxy and its destinations go cleanly (the
// sanitizer build reports anything else on standard error); the exit code
// tells the signal.
TEST(MulticastProxy, CtrlCOrSigtermEndsTheRunCleanly) {
    struct Case {
        int signal;
        int port;
    };
    const Case cases[] = {{SIGINT, 16211}, {TerminationSignal(), 16214}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        auto proxy = StartProxy("239.8.0.2", c.port);
        DatagramPeer sender("127.0.0.1", 0);
        ASSERT_TRUE(sender.SendTo("239.8.0.2", c.port, "before the end"));
        ASSERT_TRUE(proxy->WaitForOutput("recv 1 datagrams, 14 bytes; sent 2 datagrams\n", 10s)) << proxy->Out();
        proxy->Signal(c.signal);
        ASSERT_TRUE(proxy->Wait(20s));
        EXPECT_EQ(proxy->ExitCode(), 128 + c.signal);
        EXPECT_EQ(proxy->Err(), "");
        EXPECT_EQ(Lines(proxy->Out()).back(), "recv 1 datagrams, 14 bytes; sent 2 datagrams");
    }
}

}  // namespace
