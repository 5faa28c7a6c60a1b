// The multicast sender of /ms: sends "Data #1" to "Data #20", one per
// 500 ms tick, to a group and port out of a chosen interface with a chosen
// TTL, and closes after the twentieth.
#pragma once
#include <cstdint>

#include "net/SocketTimer.h"
#include "net/UdpSocket.h"

class CMyMulticastTestSend : public CZunUdpServer {
public:
    static constexpr int kDatagrams = 20;

    // Addresses in host order; throws the IP_MULTICAST_IF or IP_MULTICAST_TTL
    // message when the option cannot be set.
    CMyMulticastTestSend(CZunFdSockets* pFdSockets, std::uint32_t group, unsigned short port, std::uint32_t interfaceIp,
                         int ttl);

    void OnTimer(int id);

    int m_Sent = 0;
    std::uint32_t m_Group;
    unsigned short m_DestPort;
    CZunSockTimerT<CMyMulticastTestSend> m_Timer;
};
