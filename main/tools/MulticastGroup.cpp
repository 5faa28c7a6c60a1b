/*
 * Makes a socket a member of an IPv4 multicast group through one socket option, and raises a
 * socket error when the stack refuses.
 */
#include "tools/MulticastGroup.h"

#include "errors/SocketErrors.h"
#include "net/Socket.h"

void JoinMulticastGroup(CZunSocket& socket, std::uint32_t group, std::uint32_t interfaceIp) {
    win::ip_mreq membership{};
    // ip_mreq holds both addresses in network order.
    membership.imr_multiaddr.s_addr = win::htonl(group);
    membership.imr_interface.s_addr = win::htonl(interfaceIp);
    if (win::setsockopt(socket.m_Socket, win::IPPROTO_IP, win::IP_ADD_MEMBERSHIP,
                        reinterpret_cast<const char*>(&membership), sizeof membership) == win::SOCKET_ERROR)
        RaiseSocketError("setsockopt(for IPPROTO_IP, IP_ADD_MEMBERSHIP) failed");
}
