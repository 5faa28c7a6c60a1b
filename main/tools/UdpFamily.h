// What the IPv4 and IPv6 UDP tools differ in: the socket's address records,
// its receive call and the address conversion of their lines (%I takes a
// host-order address, %J the 16 bytes).
#pragma once
#include <cstdint>

#include "net/UdpSocket.h"

struct SUdpIpv4 {
    using Address = std::uint32_t;  // host order
    static constexpr const char* kRecvLine = "Recv#%d: from %I:%d: %s\n";
    static constexpr const char* kAnswerLine = "Recv: from %I:%d: %s\n";

    // The destination of a sender.
    struct SDestination {
        std::uint32_t m_DestIp = 0;
        Address Dest() const { return m_DestIp; }
    };

    static int Receive(CZunUdpServer& s, char* buffer, int size) { return s.RecvFrom(buffer, size); }
    static Address FromAddress(const CZunUdpServer& s) { return win::ntohl(s.m_From.sin_addr.s_addr); }
    static unsigned short FromPort(const CZunUdpServer& s) { return win::ntohs(s.m_From.sin_port); }
    static unsigned short LocalPort(const CZunUdpSocket& s) { return win::ntohs(s.m_Addr.sin_port); }
    // Writes the destination into m_Addr and returns it for sendto.
    static const win::sockaddr* Aim(CZunUdpSocket& s, Address to, unsigned short port, int& length);
};

struct SUdpIpv6 {
    using Address = const unsigned char*;  // 16 bytes
    static constexpr const char* kRecvLine = "Recv#%d: from %J:%d: %s\n";
    static constexpr const char* kAnswerLine = "Recv: from %J:%d: %s\n";

    struct SDestination {
        unsigned char m_DestAddr6[16] = {};
        Address Dest() const { return m_DestAddr6; }
    };

    static int Receive(CZunUdpServer& s, char* buffer, int size) { return s.RecvFrom6(buffer, size); }
    static Address FromAddress(const CZunUdpServer& s) { return s.m_From6.sin6_addr.s6_addr; }
    static unsigned short FromPort(const CZunUdpServer& s) { return win::ntohs(s.m_From6.sin6_port); }
    static unsigned short LocalPort(const CZunUdpSocket& s) { return win::ntohs(s.m_Addr6.sin6_port); }
    // Writes the destination into m_Addr6 (flow information and scope 0).
    static const win::sockaddr* Aim(CZunUdpSocket& s, Address to, unsigned short port, int& length);
};
