// Datagram sockets of the event loop: a UDP socket with its local address
// records, and a bound, registered server that receives with the sender's
// address and sets the IPv4 multicast sending options.
#pragma once
#include "net/Socket.h"

class CZunUdpSocket : public CZunSocket {
public:
    CZunUdpSocket(CZunFdSockets* pFdSockets, int family);

    // The bound local address of the socket's family, as the system bound it
    // (a port of 0 reads back as the port it chose). Derived classes reuse
    // the record as the destination of their sendto calls.
    win::sockaddr_in m_Addr{};
    win::sockaddr_in6 m_Addr6{};
};

class CZunUdpServer : public CZunUdpSocket {
public:
    // IPv4 on the wildcard address and `port`; throws "bind()" when the port
    // cannot be had, the half-built object going with the error.
    CZunUdpServer(CZunFdSockets* pFdSockets, unsigned short port);
    // IPv6 on `addr16` (all zero: every local address) and `port`.
    CZunUdpServer(CZunFdSockets* pFdSockets, unsigned short port, const unsigned char* addr16);

    // Receive one datagram into `buffer` and record its sender in m_From
    // (m_From6); returns its length. Throws "recvfrom()" on any failure, a
    // datagram longer than `size` included (it is consumed); the socket stays.
    int RecvFrom(char* buffer, int size);
    int RecvFrom6(char* buffer, int size);

    // IPv4 multicast sending: out of the interface with the host-order
    // address `interfaceIp`, with `ttl`.
    void SetMulticastOptions(unsigned interfaceIp, int ttl);

    win::sockaddr_in m_From{};
    win::sockaddr_in6 m_From6{};

private:
    void BindAndRegister(win::sockaddr* address, int length);
    int Receive(char* buffer, int size, win::sockaddr* from, int length);
};
