// The UDP sender of /udps: from local port 4000 it sends the twenty
// datagrams "Data #0" to "Data #19", one per 500 ms tick, prints what comes
// back, and closes 500 ms after the last one.
#pragma once
#include "net/SocketTimer.h"
#include "tools/UdpFamily.h"

template <class Family>
class CMyUdpSendT : public CZunUdpServer, public Family::SDestination {
public:
    static constexpr unsigned short kSourcePort = 4000;
    static constexpr int kDatagrams = 20;

    int Notify_Read() override;
    int Notify_Write() override;
    // m_StopTimer (0) closes the sender; m_SendTimer (1) lets one more datagram go.
    void OnTimer(int id);

    int m_Limit = 0;
    int m_Sent = 0;
    unsigned short m_DestPort;
    CZunSockTimerT<CMyUdpSendT> m_StopTimer;
    CZunSockTimerT<CMyUdpSendT> m_SendTimer;

protected:
    // Binds port 4000 (`bind`: the IPv6 wildcard's bytes, nothing for IPv4),
    // starts the pacing and prints the start line.
    template <class... Bind>
    CMyUdpSendT(CZunFdSockets* pFdSockets, unsigned short destPort, Bind... bind);
};

class CMyUdpSend : public CMyUdpSendT<SUdpIpv4> {
public:
    // To `destIp` (host order) and `destPort`.
    CMyUdpSend(CZunFdSockets* pFdSockets, std::uint32_t destIp, unsigned short destPort);
};

class CMyUdpSend6 : public CMyUdpSendT<SUdpIpv6> {
public:
    CMyUdpSend6(CZunFdSockets* pFdSockets, const unsigned char* destAddr16, unsigned short destPort);
};
