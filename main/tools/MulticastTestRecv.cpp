/*
 * Receives multicast datagrams, adds them to the totals that the base class reports, and prints
 * their text unless quiet.
 */
#include "tools/MulticastTestRecv.h"

#include <cstdio>

#include "tools/MulticastGroup.h"

namespace {

constexpr int kBufferSize = 10240;

}  // namespace

CMyMulticastTestRecv::CMyMulticastTestRecv(CZunFdSockets* pFdSockets, std::uint32_t group, unsigned short port,
                                           std::uint32_t interfaceIp)
    : CMyReportingServer(pFdSockets, port) {
    JoinMulticastGroup(*this, group, interfaceIp);
}

int CMyMulticastTestRecv::Notify_Read() {
    // Counted before the receive: a failed one counts too.
    ++m_Count;
    char buffer[kBufferSize];
    // At most 10239 bytes are taken, which leaves buffer[10239] for the terminator.
    const int n = RecvFrom(buffer, kBufferSize - 1);
    m_TotalBytes += n;
    if (!m_bQuiet) {
        // Printing stops at the first zero byte, while m_TotalBytes counts the whole datagram.
        buffer[n] = 0;
        std::printf("Recv#%d: %s\n", int(m_Count), buffer);
    }
    return eRead;
}
