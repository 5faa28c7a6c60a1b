// The datagram server socket: binding and its failure, the port read back,
// receiving with the sender's address, and the multicast sending options.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "OutputLines.h"
#include "PlatformSocketPeers.h"  // with the native option reads
#include "errors/SocketErrors.h"
#include "net/FdSockets.h"
#include "net/SockThread.h"
#include "net/UdpSocket.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// The address ::1 in network order, used both to bind the IPv6 server and to reach it.
const unsigned char kIpv6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Lets one test body run over both address families. The functions hide that each family has its
// own receive method and its own address fields, and they return ports in host order.
struct Family {
    const char* name;
    int af;
    std::function<CZunUdpServer*(CZunFdSockets*, unsigned short)> create;
    std::function<int(CZunUdpServer&, char*, int)> receive;
    std::function<unsigned short(const CZunUdpServer&)> localPort, fromPort;
    std::function<std::string(const CZunUdpServer&)> fromAddress;  // 4 or 16 bytes, network order
};

// Passing 16 address bytes to the constructor selects IPv6; without them the server is an IPv4
// one.
const Family kFamilies[] = {
    {"IPv4", win::AF_INET, [](CZunFdSockets* r, unsigned short port) { return new CZunUdpServer(r, port); },
     [](CZunUdpServer& s, char* b, int n) { return s.RecvFrom(b, n); },
     [](const CZunUdpServer& s) { return win::ntohs(s.m_Addr.sin_port); },
     [](const CZunUdpServer& s) { return win::ntohs(s.m_From.sin_port); },
     [](const CZunUdpServer& s) { return std::string(reinterpret_cast<const char*>(&s.m_From.sin_addr), 4); }},
    {"IPv6", win::AF_INET6, [](CZunFdSockets* r, unsigned short port) { return new CZunUdpServer(r, port, kIpv6Loopback); },
     [](CZunUdpServer& s, char* b, int n) { return s.RecvFrom6(b, n); },
     [](const CZunUdpServer& s) { return win::ntohs(s.m_Addr6.sin6_port); },
     [](const CZunUdpServer& s) { return win::ntohs(s.m_From6.sin6_port); },
     [](const CZunUdpServer& s) {
         // The length is given because the address contains zero bytes, which would end a C string
         // early.
         return std::string(reinterpret_cast<const char*>(s.m_From6.sin6_addr.s6_addr), 16);
     }},
};

// A datagram socket of the test's own on the family's loopback address, on a
// port the system picks.
class LoopbackPeer {
public:
    // To reads m_Af, which is set by the time the body runs. Port 0 asks the system for a free
    // port, which Port reads back later.
    explicit LoopbackPeer(int af) : m_Af(af), m_Socket(win::socket(af, win::SOCK_DGRAM, win::IPPROTO_UDP)) {
        const Address a = To(0);
        EXPECT_EQ(win::bind(m_Socket, a.Record(), a.length), 0);
    }
    win::USHORT Port() const { return peers::LocalPort(m_Socket); }
    bool SendTo(win::USHORT port, const std::string& bytes) const {
        const Address a = To(port);
        // An empty datagram counts as sent when sendto returns 0, while a failure returns -1 and
        // matches no size.
        return win::sendto(m_Socket, bytes.data(), int(bytes.size()), 0, a.Record(), a.length) == int(bytes.size());
    }

private:
    struct Address {
        win::sockaddr_in6 record{};  // room for either family
        int length = 0;
        // Points into this object, so the Address must outlive the call that uses the pointer.
        const win::sockaddr* Record() const { return reinterpret_cast<const win::sockaddr*>(&record); }
    };
    Address To(win::USHORT port) const {
        Address a;
        // The smaller IPv4 record is copied over the start of the IPv6 one. The length then says
        // how much of it counts, so callers need not know the family.
        if (m_Af == win::AF_INET) {
            const win::sockaddr_in v4 = peers::Ipv4(peers::kLoopback, port);
            std::memcpy(&a.record, &v4, sizeof v4);
            a.length = sizeof v4;
        } else {
            a.record.sin6_family = win::AF_INET6;
            a.record.sin6_port = win::htons(port);
            std::memcpy(a.record.sin6_addr.s6_addr, kIpv6Loopback, 16);
            a.length = sizeof a.record;
        }
        return a;
    }

    int m_Af;
    peers::Socket m_Socket;
};

class UdpServerTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the thread object still has Winsock while it deletes
    // its sockets.
    peers::WinsockSession session;
    // Deletes the sockets still registered as it goes.
    CZunSockThread thread{nullptr};
    // Borrowed from `thread`, which must therefore be declared above it.
    CZunFdSockets* registry = thread.GetFdSockets();
};

// Turns the outcome into text that tests can compare. Only XTOOSockErr is caught; another
// exception passes through and fails the test.
std::string ErrorText(const std::function<void()>& create) {
    try {
        create();
    } catch (const XTOOSockErr& e) {
        return e.GetText();
    }
    return "no error";
}

TEST_F(UdpServerTest, TakenPortThrowsBindAndRegistersNothing) {
    unsigned short port = 15401;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        CZunUdpServer* first = f.create(registry, port);
        // Counted while the first server holds the port, so an equal count afterwards shows that
        // the failed constructor left no entry behind.
        const std::uint64_t registered = registry->GetSocketCount();
        const std::string text = ErrorText([&] { f.create(registry, port); });
        EXPECT_TRUE(IsErrorLine(text, "bind() WSAEADDRINUSE")) << text;
        EXPECT_EQ(registry->GetSocketCount(), registered);
        EXPECT_TRUE(registry->IsRegistered(first));
        EXPECT_EQ(f.localPort(*first), port);
        // The first server stays bound until the fixture ends, so the next family gets a port of
        // its own.
        ++port;
    }
}

TEST_F(UdpServerTest, PortZeroReadsBackThePortTheSystemChose) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        CZunUdpServer* s = f.create(registry, 0);
        const unsigned short port = f.localPort(*s);
        // Zero here would mean that the address still holds the requested port instead of the one
        // bound.
        EXPECT_NE(port, 0);
        LoopbackPeer peer(f.af);
        ASSERT_TRUE(peer.SendTo(port, "here"));
        char buffer[16];
        EXPECT_EQ(f.receive(*s, buffer, sizeof buffer), 4);
    }
}

// Waits until the datagram the peer sent can be read.
void AwaitData(const CZunUdpServer& s) {
    // poll only looks: the datagram stays queued for the receive under test. The wait gives up
    // after 10 seconds.
    pollfd p{s.m_Socket, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
}

TEST_F(UdpServerTest, ReceiveRecordsSenderAndThrowsForOversizeWhileTheSocketStays) {
    unsigned short port = 15411;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        CZunUdpServer* s = f.create(registry, port);
        LoopbackPeer peer(f.af);
        char buffer[64];

        // An empty datagram: length 0, sender recorded.
        ASSERT_TRUE(peer.SendTo(port, ""));
        AwaitData(*s);
        // No loop runs here to report readiness, so the bit is set by hand; finding it clear
        // afterwards shows that the receive call cleared it.
        registry->StoreMode(s, registry->GetMode(s) | CZunSocket::eReadReady);
        EXPECT_EQ(f.receive(*s, buffer, sizeof buffer), 0);
        EXPECT_EQ(f.fromPort(*s), peer.Port());
        const std::string loopback = f.fromAddress(*s);
        EXPECT_EQ(loopback.back(), 1);  // 127.0.0.1 and ::1 both end in 1
        EXPECT_EQ(registry->GetMode(s) & CZunSocket::eReadReady, 0);

        // Longer than the buffer: consumed and thrown; the socket stays.
        ASSERT_TRUE(peer.SendTo(port, std::string(65, 'x')));
        AwaitData(*s);
        // 65 bytes meet a buffer of 64, so one byte too many is enough to fail the receive.
        const std::string text = ErrorText([&] { f.receive(*s, buffer, sizeof buffer); });
        EXPECT_TRUE(IsErrorLine(text, "recvfrom() WSAEMSGSIZE")) << text;
        EXPECT_TRUE(registry->IsRegistered(s));

        ASSERT_TRUE(peer.SendTo(port, "after"));
        AwaitData(*s);
        // Getting these 5 bytes proves that the oversize datagram was taken off the queue;
        // otherwise it would be met again here.
        ASSERT_EQ(f.receive(*s, buffer, sizeof buffer), 5);
        EXPECT_EQ(std::string(buffer, 5), "after");

        // Nothing waiting: the would-block failure is thrown too.
        const std::string empty = ErrorText([&] { f.receive(*s, buffer, sizeof buffer); });
        // rfind from position 0 tests for a prefix, so text after the error name does not matter.
        EXPECT_EQ(empty.rfind("recvfrom() WSAEWOULDBLOCK", 0), 0u) << empty;
        ++port;
    }
}

// Asks the system directly, not the library, so the test sees what was really set. -2 means the
// read failed, and no case expects a negative value.
int NativeOption(const CZunUdpServer& s, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    if (::getsockopt(s.m_Socket, posix::kIpProtoIp, name, &value, &length) != 0) return -2;
    return value;
}

// Converted to host order to compare with the case values, where 0x7F000001 is 127.0.0.1.
std::uint32_t NativeInterface(const CZunUdpServer& s) {
    in_addr face{};
    socklen_t length = sizeof face;
    ::getsockopt(s.m_Socket, posix::kIpProtoIp, posix::kIpMulticastIf, &face, &length);
    return ntohl(face.s_addr);
}

TEST_F(UdpServerTest, MulticastOptionsSetInterfaceAndTtlOrSayWhichFailed) {
    struct Case {
        std::uint32_t face;
        int ttl;
        const char* error;  // null: both set
    };
    // A face of 0 leaves the choice of interface to the system. A TTL has to fit in 0 to 255, so
    // 256 is the first value too large; its valid interface makes sure that the TTL step is the
    // one that fails.
    const Case cases[] = {
        {0x7F000001, 1, nullptr},
        {0, 0, nullptr},
        {0x0A010203, 1, "setsockopt(for IPPROTO_IP, IP_MULTICAST_IF) failed "},  // no local interface
        {0x7F000001, 256, "setsockopt(for IPPROTO_IP, IP_MULTICAST_TTL) failed "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ttl);
        // A new socket for each case, so options set by an earlier one cannot pass for this one's.
        CZunUdpServer* s = new CZunUdpServer(registry, 0);
        const std::string text = ErrorText([&] { s->SetMulticastOptions(c.face, c.ttl); });
        if (c.error) {
            EXPECT_EQ(text.rfind(c.error, 0), 0u) << text;
            continue;
        }
        EXPECT_EQ(text, "no error");
        EXPECT_EQ(NativeInterface(*s), c.face);
        EXPECT_EQ(NativeOption(*s, posix::kIpMulticastTtl), c.ttl);
    }
}

}  // namespace
