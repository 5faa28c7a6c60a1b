// What an IPv4 datagram socket's sends to a group depend on, kept so that a
// send asks the system nothing it was already told: the multicast TTL and
// outgoing interface set through the layer, and the group the socket last
// joined to keep its TTL 0 datagrams on the host.
#pragma once
#include "platform/LayerHeader.h"
#include <cstdint>

namespace win {

class MulticastHome {
public:
    // A socket the layer did not create may have had its options set
    // behind the layer's back: its sends ask the system each time.
    void Forget() { m_bKnown = false; }
    void TtlSet(int ttl) { m_Ttl = ttl; }
    void InterfaceSet(std::uint32_t address) { m_Interface = address; }

    // A multicast datagram with TTL 0 stays on the host, as on Windows. Linux
    // drops the wire copy only when the host is a member of the group on the
    // outgoing interface (it loops the datagram back to the members instead),
    // so the socket joins the group there itself before sending; local members
    // still get the datagram. `group` in network order. False, with errno
    // set, when the join fails: then the datagram is not sent at all.
    bool KeepHome(int fd, std::uint32_t group);

private:
    bool Learn(int fd);

    bool m_bKnown = true;
    int m_Ttl = 1;                    // a new socket's, on Linux as on Windows
    std::uint32_t m_Interface = 0;    // INADDR_ANY: the routing table's choice
    std::uint32_t m_JoinedGroup = 0;  // 0: none joined for the rule
    std::uint32_t m_JoinedOn = 0;
};

}  // namespace win
