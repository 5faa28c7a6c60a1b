#include "platform/linux/MulticastHome.h"

#include <cerrno>

#include "platform/linux/NativeNet.h"

namespace win {

// What the system holds for a socket whose options the layer has not seen set.
bool MulticastHome::Learn(int fd) {
    socklen_t length = sizeof m_Ttl;
    if (::getsockopt(fd, posix::kIpProtoIp, posix::kIpMulticastTtl, &m_Ttl, &length) != 0) return false;
    length = sizeof m_Interface;
    return ::getsockopt(fd, posix::kIpProtoIp, posix::kIpMulticastIf, &m_Interface, &length) == 0;
}

bool MulticastHome::KeepHome(int fd, std::uint32_t group) {
    if (!m_bKnown && !Learn(fd)) return true;  // as the system would send it
    if (m_Ttl != 0 || (m_bKnown && group == m_JoinedGroup && m_Interface == m_JoinedOn)) return true;
    ::ip_mreq join{};
    join.imr_multiaddr.s_addr = group;
    join.imr_interface.s_addr = m_Interface;
    if (::setsockopt(fd, posix::kIpProtoIp, posix::kIpAddMembership, &join, sizeof join) != 0 && errno != EADDRINUSE)
        return false;
    m_JoinedGroup = group;
    m_JoinedOn = m_Interface;
    return true;
}

}  // namespace win
