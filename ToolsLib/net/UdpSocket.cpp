/*
 * Creates datagram sockets and runs a bound server on them. Both server constructors fill the
 * address record of their family, bind to it, and register with the event loop last. The two
 * receive calls share one path and differ in the sender record they pass, so the call must match
 * the family the server was built with.
 */
#include "net/UdpSocket.h"

#include <cstring>

#include "errors/SocketErrors.h"
#include "net/FdSockets.h"

CZunUdpSocket::CZunUdpSocket(CZunFdSockets* pFdSockets, int family)
    : CZunSocket(pFdSockets, family, win::SOCK_DGRAM, win::IPPROTO_UDP) {}

CZunUdpServer::CZunUdpServer(CZunFdSockets* pFdSockets, unsigned short port) : CZunUdpSocket(pFdSockets, win::AF_INET) {
    m_Addr.sin_family = win::AF_INET;
    m_Addr.sin_port = win::htons(port);
    m_Addr.sin_addr.s_addr = win::htonl(win::INADDR_ANY);
    BindAndRegister(reinterpret_cast<win::sockaddr*>(&m_Addr), sizeof m_Addr);
}

CZunUdpServer::CZunUdpServer(CZunFdSockets* pFdSockets, unsigned short port, const unsigned char* addr16)
    : CZunUdpSocket(pFdSockets, win::AF_INET6) {
    m_Addr6.sin6_family = win::AF_INET6;
    m_Addr6.sin6_port = win::htons(port);
    // Copies 16 bytes as they stand: unlike the port, the address must already be in network
    // order.
    std::memcpy(m_Addr6.sin6_addr.s6_addr, addr16, sizeof m_Addr6.sin6_addr.s6_addr);
    BindAndRegister(reinterpret_cast<win::sockaddr*>(&m_Addr6), sizeof m_Addr6);
}

// `address` points at the member record, which bind reads and getsockname then overwrites.
void CZunUdpServer::BindAndRegister(win::sockaddr* address, int length) {
    if (win::bind(m_Socket, address, length) == win::SOCKET_ERROR) RaiseError("bind()");
    // The system's choice of a port 0; the record keeps what was asked for
    // should the read fail.
    win::getsockname(m_Socket, address, &length);
    // A failed bind has thrown by now, so the loop does not get an unbound server.
    AddSocket();
}

int CZunUdpServer::RecvFrom(char* buffer, int size) {
    // Cleared first so that a failed receive does not leave the previous sender in the record.
    m_From = {};
    return Receive(buffer, size, reinterpret_cast<win::sockaddr*>(&m_From), sizeof m_From);
}

int CZunUdpServer::RecvFrom6(char* buffer, int size) {
    m_From6 = {};
    return Receive(buffer, size, reinterpret_cast<win::sockaddr*>(&m_From6), sizeof m_From6);
}

int CZunUdpServer::Receive(char* buffer, int size, win::sockaddr* from, int length) {
    const int n = win::recvfrom(m_Socket, buffer, size, 0, from, &length);
    // Throws before the time stamp and the readiness bit are touched.
    if (n == win::SOCKET_ERROR) RaiseError("recvfrom()");
    StampTime(2);
    // The datagram is taken: the loop need not think more is waiting.
    if (const int mode = GetFdMode()) m_pFdSockets->StoreMode(this, mode & ~eReadReady);
    // 0 is a valid length here, that of an empty datagram, and does not mean a close as on a
    // stream.
    return n;
}

void CZunUdpServer::SetMulticastOptions(unsigned interfaceIp, int ttl) {
    win::in_addr face{};
    face.s_addr = win::htonl(interfaceIp);
    if (win::setsockopt(m_Socket, win::IPPROTO_IP, win::IP_MULTICAST_IF, reinterpret_cast<const char*>(&face),
                        sizeof face) == win::SOCKET_ERROR)
        RaiseSocketError("setsockopt(for IPPROTO_IP, IP_MULTICAST_IF) failed");
    // The options are set one after the other: if this one fails, the interface chosen above stays
    // in force.
    if (win::setsockopt(m_Socket, win::IPPROTO_IP, win::IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
                        sizeof ttl) == win::SOCKET_ERROR)
        RaiseSocketError("setsockopt(for IPPROTO_IP, IP_MULTICAST_TTL) failed");
}
