/*
 * Builds a send destination in the socket's own address record, for IPv4 or IPv6, so the result
 * stays valid only until that record is next changed.
 */
#include "tools/UdpFamily.h"

#include <cstring>

const win::sockaddr* SUdpIpv4::Aim(CZunUdpSocket& s, Address to, unsigned short port, int& length) {
    s.m_Addr = {};
    s.m_Addr.sin_family = win::AF_INET;
    s.m_Addr.sin_port = win::htons(port);
    s.m_Addr.sin_addr.s_addr = win::htonl(to);
    length = sizeof s.m_Addr;
    return reinterpret_cast<const win::sockaddr*>(&s.m_Addr);
}

const win::sockaddr* SUdpIpv6::Aim(CZunUdpSocket& s, Address to, unsigned short port, int& length) {
    // Cleared before `to` is read, so `to` must not point into m_Addr6 itself.
    s.m_Addr6 = {};
    s.m_Addr6.sin6_family = win::AF_INET6;
    s.m_Addr6.sin6_port = win::htons(port);
    std::memmove(s.m_Addr6.sin6_addr.s6_addr, to, sizeof s.m_Addr6.sin6_addr.s6_addr);
    length = sizeof s.m_Addr6;
    return reinterpret_cast<const win::sockaddr*>(&s.m_Addr6);
}
