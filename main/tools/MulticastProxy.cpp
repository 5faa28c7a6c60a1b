/*
 * Relays multicast datagrams from one receiving socket to a set of sending sockets. The source's
 * Notify_Read receives a datagram and calls Forward on each destination in m_Destinations. The two
 * classes point at each other, so whichever goes first must undo the link: a destination removes
 * itself from the set, and a source clears m_pSource in its destinations and starts their close
 * timers.
 */
#include "tools/MulticastProxy.h"

#include <cstdio>
#include <memory>

#include "PrintStdout.h"
#include "errors/SocketErrors.h"
#include "tools/MulticastGroup.h"
#include "tools/UdpFamily.h"

namespace {

// An IPv4 UDP payload is at most 65507 bytes, so a datagram always fits whole.
constexpr int kBufferSize = 65536;

}  // namespace

CMyMulticastUdpDstProxy::CMyMulticastUdpDstProxy(CZunFdSockets* pFdSockets, std::uint32_t group, unsigned short port,
                                                 std::uint32_t interfaceIp)
    : CZunUdpServer(pFdSockets, 0), m_Group(group), m_DestPort(port), m_Timer(this, 0) {
    // Only attached here; the source proxy's destructor starts it.
    m_Timer.Attach(pFdSockets);
    SetMulticastOptions(interfaceIp, 0);
    // The port the system chose, read back at the bind.
    std::printf("CMyMulticastUdpDstProxy: source binded port is %d", win::ntohs(m_Addr.sin_port));
}

CMyMulticastUdpDstProxy::~CMyMulticastUdpDstProxy() {
    // Without this the source would go on calling Forward through a dangling pointer.
    if (m_pSource) m_pSource->m_Destinations.Remove(this);
}

bool CMyMulticastUdpDstProxy::Forward(const char* data, int length) {
    int toLength = 0;
    // Aim overwrites m_Addr, which is why the constructor reads the bound port before anything is
    // sent.
    const win::sockaddr* to = SUdpIpv4::Aim(*this, m_Group, m_DestPort, toLength);
    if (win::sendto(m_Socket, data, length, 0, to, toLength) == win::SOCKET_ERROR) return false;
    StampTime(3);
    return true;
}

void CMyMulticastUdpDstProxy::OnTimer(int) { RaiseSockClose(this); }

CMyMulticastUdpSrcProxy::CMyMulticastUdpSrcProxy(CZunFdSockets* pFdSockets, std::uint32_t group, unsigned short port,
                                                 std::uint32_t interfaceIp)
    : CMyReportingServer(pFdSockets, port) {
    JoinMulticastGroup(*this, group, interfaceIp);
}

CMyMulticastUdpSrcProxy::~CMyMulticastUdpSrcProxy() {
    for (const auto& entry : m_Destinations) {
        CMyMulticastUdpDstProxy* destination = entry.m_Key;
        // Cleared so that the destination's destructor, which runs later, does not reach into a
        // set that is gone. Closing by timer also keeps the set unchanged during this loop.
        destination->m_pSource = nullptr;
        destination->m_Timer.Start(1, 1);
    }
}

bool CMyMulticastUdpSrcProxy::AddDestination(std::uint32_t group, unsigned short port, std::uint32_t interfaceIp) {
    std::unique_ptr<CMyMulticastUdpDstProxy> destination;
    try {
        destination = std::make_unique<CMyMulticastUdpDstProxy>(m_pFdSockets, group, port, interfaceIp);
    } catch (...) {
        return false;
    }
    // On this return the unique_ptr deletes the destination, whose m_pSource is still null, so its
    // destructor leaves the set alone.
    if (m_Destinations.Add(destination.get(), 0) != Destinations::eStored) return false;
    destination->m_pSource = this;
    destination.release();
    return true;
}

int CMyMulticastUdpSrcProxy::Notify_Read() {
    char buffer[kBufferSize];
    const int n = RecvFrom(buffer, kBufferSize - 1);
    ++m_Count;
    m_TotalBytes += n;
    Destinations::Iterator it;
    for (bool more = it.Start(m_Destinations); more; more = it.Next()) {
        // A failed send does not stop the loop: with three destinations and one failure, m_Count
        // grows by 1 and m_SentCount by 2.
        if (it.Key()->Forward(buffer, n)) ++m_SentCount;
    }
    return eRead;
}

void CMyMulticastUdpSrcProxy::Report() {
    PrintStdout("recv %,D datagrams, %,D bytes; sent %,D datagrams\n", (long long)m_Count, (long long)m_TotalBytes,
                (long long)m_SentCount);
}
