// The UDP receiver of /udpr: prints every datagram with its sender, echoes
// its text back to the sender, and reports its totals every 500 ms.
#pragma once
#include "tools/ReportingServer.h"
#include "tools/UdpFamily.h"

template <class Family>
class CMyUdpRecvT : public CMyReportingServer {
public:
    template <class... Bind>
    explicit CMyUdpRecvT(CZunFdSockets* pFdSockets, Bind... bind);

    int Notify_Read() override;
    int Notify_Write() override;

private:
    win::sockaddr_in6 m_Own{};  // the bound address and port, either family
};

class CMyUdpRecv : public CMyUdpRecvT<SUdpIpv4> {
public:
    // On the IPv4 wildcard address.
    CMyUdpRecv(CZunFdSockets* pFdSockets, unsigned short port);
};

class CMyUdpRecv6 : public CMyUdpRecvT<SUdpIpv6> {
public:
    // On the IPv6 address `addr16`; all zero: every address.
    CMyUdpRecv6(CZunFdSockets* pFdSockets, unsigned short port, const unsigned char* addr16);
};
