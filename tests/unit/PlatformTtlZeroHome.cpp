// The Linux layer keeps a TTL 0 multicast datagram on the host by joining its
// group on the outgoing interface before the send (Linux drops the wire copy
// only for a member). What a socket's TTL is at each send decides, whether
// the layer saw it set or the socket was made and set behind its back.
#include <vector>

#include "PlatformSocketPeers.h"

namespace win {
namespace {

using namespace peers;

constexpr ULONG kGroup = 0xEF010204;  // 239.1.2.4

// Leaving the group succeeds only for a member.
bool IsMember(SOCKET s) {
    ::ip_mreq leave{};
    leave.imr_multiaddr.s_addr = htonl(kGroup);
    return ::setsockopt(int(s), posix::kIpProtoIp, IP_DROP_MEMBERSHIP, &leave, sizeof leave) == 0;
}

TEST(PlatformTtlZeroHome, SendAtTtlZeroJoinsTheGroupWhateverSetTheTtl) {
    WinsockSession session;
    const struct {
        const char* name;
        bool native;            // made and set with the system's calls
        std::vector<int> ttls;  // set in turn, a send after each
        bool member;
    } cases[] = {
        {"default TTL", false, {}, false},
        {"TTL 0", false, {0}, true},
        {"TTL 0 after a send at TTL 2", false, {2, 0}, true},
        {"TTL 2", false, {2}, false},
        {"native TTL 0", true, {0}, true},
        {"native TTL 0 after a send at TTL 1", true, {1, 0}, true},
        {"native TTL 1", true, {1}, false},
    };
    const sockaddr_in to = Ipv4(kGroup, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Socket s{c.native ? SOCKET(::socket(posix::kAfInet, posix::kSockDgram | SOCK_CLOEXEC, 0))
                          : socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)};
        ASSERT_NE(s, INVALID_SOCKET);
        ASSERT_EQ(sendto(s, "x", 1, 0, AsAddress(to), sizeof to), 1);
        for (const int ttl : c.ttls) {
            ASSERT_EQ(c.native ? ::setsockopt(int(s), posix::kIpProtoIp, posix::kIpMulticastTtl, &ttl, sizeof ttl)
                               : setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
                                            sizeof ttl),
                      0);
            ASSERT_EQ(sendto(s, "x", 1, 0, AsAddress(to), sizeof to), 1);
        }
        EXPECT_EQ(IsMember(s), c.member);
    }
}

}  // namespace
}  // namespace win
