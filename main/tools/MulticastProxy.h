// The multicast proxy of /mp: a source proxy joins a group and hands every
// datagram that reaches its port, byte for byte, to each of its destination
// proxies, which send it on to their own group and port with TTL 0.
#pragma once
#include <cstdint>

#include "base/UnivHash.h"
#include "net/SocketTimer.h"
#include "tools/ReportingServer.h"

class CMyMulticastUdpSrcProxy;

class CMyMulticastUdpDstProxy : public CZunUdpServer {
public:
    // Sends to `group` (host order) and `port` out of the interface with the
    // address `interfaceIp`, from a port the system picks; throws when the
    // sending options cannot be set.
    CMyMulticastUdpDstProxy(CZunFdSockets* pFdSockets, std::uint32_t group, unsigned short port,
                            std::uint32_t interfaceIp);
    // Leaves its source proxy's set, if the source proxy is still there.
    ~CMyMulticastUdpDstProxy() override;

    // Sends the bytes on; false when the send failed.
    bool Forward(const char* data, int length);
    // The close timer: the destination ends itself.
    void OnTimer(int id);

    std::uint32_t m_Group;
    unsigned short m_DestPort;
    CZunSockTimerT<CMyMulticastUdpDstProxy> m_Timer;
    // The source proxy whose set holds this destination; null once it is gone.
    CMyMulticastUdpSrcProxy* m_pSource = nullptr;
};

class CMyMulticastUdpSrcProxy : public CMyReportingServer {
public:
    using Destinations = CZunUnivHash_New<CMyMulticastUdpDstProxy*, int>;

    // Addresses in host order; throws the IP_ADD_MEMBERSHIP message when the
    // group cannot be joined.
    CMyMulticastUdpSrcProxy(CZunFdSockets* pFdSockets, std::uint32_t group, unsigned short port,
                            std::uint32_t interfaceIp);
    // Asks every destination still in the set to close on the next pass.
    ~CMyMulticastUdpSrcProxy() override;

    // Creates a destination proxy in this proxy's registry and adds it to the
    // set; false (and no destination) when either fails.
    bool AddDestination(std::uint32_t group, unsigned short port, std::uint32_t interfaceIp);

    int Notify_Read() override;

    std::int64_t m_SentCount = 0;
    // Plain pointers: the destinations are sockets of the registry.
    Destinations m_Destinations{16};

protected:
    void Report() override;
};
