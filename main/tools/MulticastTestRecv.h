// The multicast receiver of /mr: joins a group on an interface, prints every
// datagram that reaches its port (multicast or unicast) unless quiet (/mrc),
// and reports its totals every 500 ms.
#pragma once
#include <cstdint>

#include "tools/ReportingServer.h"

class CMyMulticastTestRecv : public CMyReportingServer {
public:
    // `group` and `interfaceIp` in host order; throws the IP_ADD_MEMBERSHIP
    // message when the group cannot be joined.
    CMyMulticastTestRecv(CZunFdSockets* pFdSockets, std::uint32_t group, unsigned short port,
                         std::uint32_t interfaceIp);

    int Notify_Read() override;

    bool m_bQuiet = false;
};
