// Membership of an IPv4 multicast group, for the tools that receive one.
#pragma once
#include <cstdint>

class CZunSocket;

// Joins `group` on the interface with the address `interfaceIp` (both host
// order; 0 lets the system choose); throws "setsockopt(for IPPROTO_IP,
// IP_ADD_MEMBERSHIP) failed" when it cannot.
void JoinMulticastGroup(CZunSocket& socket, std::uint32_t group, std::uint32_t interfaceIp);
