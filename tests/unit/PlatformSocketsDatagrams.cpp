// Datagrams: sizes, truncation, empty datagrams, IPv6 and multicast, over
// loopback inside the test's own network namespace.
#include <vector>

#include "PlatformSkips.h"
#include "PlatformSocketPeers.h"

// Inside namespace win, the layer's names win over the system's of the same
// spelling that the native peers bring in.
namespace win {
namespace {

using namespace peers;

// Checks datagram behaviour through the Winsock-style calls of the layer, with real sockets
// exchanging packets over loopback. The fixture holds a session object for the length of each
// test, and the sockets are locals that share nothing between tests. Most tests bind a receiver,
// send to its port and compare the byte count, the error from WSAGetLastError and the sender's
// address. Where a test must show that nothing arrived, the socket is first made non-blocking
// through WSAEventSelect, since a blocking receive would hang instead of failing. Some
// expectations are skipped under Wine, which ends the test at that point.
class PlatformSocketsDatagrams : public ::testing::Test {
    WinsockSession m_Session;
};

// Letters repeat every 23 bytes, so index 22 is 'w' and index 23 is 'a' again. Because 23 shares
// no factor with powers of two, data shifted by a block such as 1024 bytes (1024 % 23 = 12) does
// not compare equal.
std::string Pattern(std::size_t size) {
    std::string s(size, 0);
    for (std::size_t i = 0; i < size; ++i) s[i] = char('a' + i % 23);
    return s;
}

TEST_F(PlatformSocketsDatagrams, LargestDatagramIsReadWhole) {
    Socket sender{BoundUdp()}, receiver{BoundUdp()};
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header.
    const std::string data = Pattern(65507);
    // An exact fit, then two larger buffers: the result must be the datagram's size, not the room
    // offered.
    for (int room : {65507, 65536, 100000}) {
        ASSERT_EQ(SendTo(sender, receiver, data), 65507);
        std::vector<char> buffer(room);
        sockaddr_in from{};
        // Goes in as the capacity of the record and comes back as the size written, so it is set
        // again for each receive.
        int length = sizeof from;
        ASSERT_EQ(recvfrom(receiver, buffer.data(), room, 0, reinterpret_cast<sockaddr*>(&from), &length), 65507);
        EXPECT_EQ(std::string(buffer.data(), 65507), data);
        EXPECT_EQ(length, int(sizeof from));
        EXPECT_EQ(from.sin_family, AF_INET);
        EXPECT_EQ(ntohl(from.sin_addr.s_addr), kLoopback);
        EXPECT_EQ(ntohs(from.sin_port), LocalPort(sender));
    }
}

// A datagram longer than the buffer fails with WSAEMSGSIZE and is gone
// (unless peeked); the next one is read as it was sent.
TEST_F(PlatformSocketsDatagrams, OversizeDatagramFailsAndIsConsumed) {
    // One byte too many, a large excess, and no room at all. With room 0 the vector still has one
    // element, so the pointer is valid and the guard byte exists.
    const struct {
        std::size_t size;
        int room;
    } cases[] = {{1001, 1000}, {10240, 10239}, {65507, 10239}, {1, 0}};
    Socket sender{BoundUdp()}, receiver{BoundUdp()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(SendTo(sender, receiver, Pattern(c.size)), int(c.size));
        // Queued behind the oversize datagram before any read, so the last receive shows that
        // exactly one datagram was dropped.
        ASSERT_EQ(SendTo(sender, receiver, "next"), 4);
        std::vector<char> buffer(c.room + 1, '#');
        // A peek reports the size error and leaves the datagram.
        EXPECT_EQ(recv(receiver, buffer.data(), c.room, MSG_PEEK), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
        sockaddr_in from{};
        int length = sizeof from;
        // Failing again shows the peek consumed nothing: with room for 1000 bytes, "next" would
        // have fitted and returned 4.
        EXPECT_EQ(recvfrom(receiver, buffer.data(), c.room, 0, reinterpret_cast<sockaddr*>(&from), &length),
                  SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
        EXPECT_EQ(buffer[c.room], '#');  // nothing written beyond the buffer
        char next[16];
        ASSERT_EQ(recv(receiver, next, sizeof next, 0), 4);
        EXPECT_EQ(std::string(next, 4), "next");
    }
}

TEST_F(PlatformSocketsDatagrams, EmptyDatagramReadsAsZeroBytesWithItsSender) {
    Socket sender{BoundUdp()}, receiver{BoundUdp()};
    ASSERT_EQ(SendTo(sender, receiver, ""), 0);
    char buffer[8];
    sockaddr_in from{};
    int length = sizeof from;
    // Zero here is a successful read, not an end of stream. The sender's port, which starts as 0
    // in the record, shows that a datagram really arrived.
    EXPECT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), 0);
    EXPECT_EQ(ntohs(from.sin_port), LocalPort(sender));
}

TEST_F(PlatformSocketsDatagrams, ReceiveOnAnEmptyNonBlockingSocketWouldBlock) {
    Socket receiver{BoundUdp()};
    Event event;
    // Selecting events also makes the socket non-blocking; without it the receive below would wait
    // forever.
    ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ), 0);
    char buffer[8];
    EXPECT_EQ(recv(receiver, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

// Builds ::1 with a port given in host order; the other 15 address bytes stay zero from the
// initialisation.
sockaddr_in6 Ipv6Loopback(USHORT port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr.s6_addr[15] = 1;
    return a;
}

// IPv6 sockets take no IPv4 traffic: an IPv4 and an IPv6 socket share a port
// and each receives its own family only.
TEST_F(PlatformSocketsDatagrams, Ipv6SocketsAreIpv6Only) {
    Socket v6{socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP)};
    ASSERT_NE(v6.s, INVALID_SOCKET);
    sockaddr_in6 any6{};
    any6.sin6_family = AF_INET6;
    ASSERT_EQ(bind(v6, reinterpret_cast<sockaddr*>(&any6), sizeof any6), 0);
    const USHORT port = LocalPort(v6);
    Socket v4{socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)};
    const sockaddr_in any4 = Ipv4(INADDR_ANY, port);
    // Succeeds only because the IPv6 wildcard socket leaves the IPv4 side of the port free; a
    // dual-stack socket would make this bind fail.
    ASSERT_EQ(bind(v4, AsAddress(any4), sizeof any4), 0);
    ASSERT_EQ(WSAEventSelect(v6, nullptr, 0), 0);  // non-blocking
    ASSERT_EQ(WSAEventSelect(v4, nullptr, 0), 0);

    Socket sender4{BoundUdp()};
    ASSERT_EQ(SendTo(sender4, v4, "four"), 4);
    char buffer[16];
    EXPECT_EQ(recv(v6, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(recv(v4, buffer, sizeof buffer, 0), 4);

    // Never bound explicitly: the first sendto gives it a port, which the check of the sender's
    // address relies on.
    Socket sender6{socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP)};
    const sockaddr_in6 to = Ipv6Loopback(port);
    ASSERT_EQ(sendto(sender6, "six", 3, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 3);
    sockaddr_in6 from{};
    int length = sizeof from;
    pollfd p{v6, POLLIN, 0};
    // The socket is non-blocking, so the test waits for arrival, at most 10 seconds, before it
    // reads.
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_EQ(recvfrom(v6, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length), 3);
    // A full IPv6 record: 2 bytes of family, 2 of port, 4 of flow information, 16 of address and 4
    // of scope.
    EXPECT_EQ(length, 28);
    EXPECT_EQ(from.sin6_family, AF_INET6);
    EXPECT_EQ(ntohs(from.sin6_port), LocalPort(sender6));
    EXPECT_EQ(std::vector<BYTE>(from.sin6_addr.s6_addr, from.sin6_addr.s6_addr + 16),
              std::vector<BYTE>(to.sin6_addr.s6_addr, to.sin6_addr.s6_addr + 16));
    // "four" has already been read, so would-block here means that "six" did not reach the IPv4
    // socket.
    EXPECT_EQ(recv(v4, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // An IPv4 record given to an IPv6 socket's receive is too small.
    SKIP_UNDER_WINE("recvfrom fills an address record that is too small instead of failing with WSAEFAULT");
    ASSERT_EQ(sendto(sender6, "six", 3, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 3);
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    // An IPv4 record holds 16 bytes, short of the 28 needed.
    sockaddr_in small{};
    length = sizeof small;
    EXPECT_EQ(recvfrom(v6, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&small), &length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// The unspecified address is no destination: nothing leaves, and the host's
// own sockets on that port get nothing.
TEST_F(PlatformSocketsDatagrams, SendToTheUnspecifiedAddressFails) {
    SKIP_UNDER_WINE("sendto the unspecified address reaches loopback instead of failing with WSAEADDRNOTAVAIL");
    Socket receiver4{BoundUdp()};
    Socket receiver6{socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP)};
    // Both receivers use the same port number, so a send redirected to loopback in either family
    // would find a socket there.
    const sockaddr_in6 loopback6 = Ipv6Loopback(LocalPort(receiver4));
    ASSERT_EQ(bind(receiver6, reinterpret_cast<const sockaddr*>(&loopback6), sizeof loopback6), 0);
    Socket sender4{BoundUdp()};
    Socket sender6{socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP)};
    const sockaddr_in any4 = Ipv4(INADDR_ANY, LocalPort(receiver4));
    sockaddr_in6 any6 = loopback6;
    // Family and port are kept from the copy; only the address becomes ::.
    std::memset(any6.sin6_addr.s6_addr, 0, 16);
    EXPECT_EQ(sendto(sender4, "four", 4, 0, AsAddress(any4), sizeof any4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
    EXPECT_EQ(sendto(sender6, "six", 3, 0, reinterpret_cast<const sockaddr*>(&any6), sizeof any6), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
    // Had either gone to loopback, it would be waiting by now.
    ASSERT_EQ(SendTo(sender4, receiver4, "mark"), 4);
    char buffer[16];
    EXPECT_EQ(recv(receiver4, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "mark");
    ASSERT_EQ(WSAEventSelect(receiver6, nullptr, 0), 0);  // non-blocking
    EXPECT_EQ(recv(receiver6, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

// The multicast options as the multicast tools set them, and a group joined on
// the loopback interface.
TEST_F(PlatformSocketsDatagrams, MulticastThroughTheLoopbackInterface) {
    const ULONG group = 0xEF010203;  // 239.1.2.3
    Socket receiver{socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)};
    const sockaddr_in any = Ipv4(INADDR_ANY, 0);
    ASSERT_EQ(bind(receiver, AsAddress(any), sizeof any), 0);
    const ip_mreq membership{InAddr(group), InAddr(kLoopback)};
    ASSERT_EQ(setsockopt(receiver, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                         sizeof membership),
              0);
    Socket sender{BoundUdp()};
    const in_addr face = InAddr(kLoopback);
    // Sends the group's traffic out of the interface where the receiver joined, instead of leaving
    // the choice to the routing table.
    ASSERT_EQ(setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&face), sizeof face),
        0);
    const int ttl = 3;
    ASSERT_EQ(setsockopt(sender, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl), sizeof ttl), 0);
    // What the system holds now.
    in_addr nativeInterface{};
    socklen_t length = sizeof nativeInterface;
    // Asks the system directly with its own constants, because Winsock and Linux number these
    // options differently.
    ASSERT_EQ(::getsockopt(sender, posix::kIpProtoIp, posix::kIpMulticastIf, &nativeInterface, &length), 0);
    EXPECT_EQ(ntohl(nativeInterface.s_addr), kLoopback);
    int nativeTtl = 0;
    // The previous call may have changed the length, and this option is an int.
    length = sizeof nativeTtl;
    ASSERT_EQ(::getsockopt(sender, posix::kIpProtoIp, posix::kIpMulticastTtl, &nativeTtl, &length), 0);
    EXPECT_EQ(nativeTtl, 3);

    Event event;
    // Selected before the send, so the arrival signals the event and the now non-blocking receive
    // runs only once data is there.
    ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ), 0);
    const sockaddr_in to = Ipv4(group, LocalPort(receiver));
    ASSERT_EQ(sendto(sender, "group", 5, 0, AsAddress(to), sizeof to), 5);
    ASSERT_EQ(WaitOn(event), WAIT_OBJECT_0);
    char buffer[16];
    EXPECT_EQ(recv(receiver, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "group");
}

}  // namespace
}  // namespace win
