/*
 * Sends a numbered series of short texts to a multicast group, paced by a timer. The constructor
 * sets up the socket and starts the timer; from then on each OnTimer call makes one attempt, until
 * the last one closes the socket.
 */
#include "tools/MulticastTestSend.h"

#include <cstdio>

#include "errors/SocketErrors.h"
#include "text/ZunString.h"
#include "tools/UdpFamily.h"

namespace {

constexpr std::int64_t kTickUs = 500000;

}  // namespace

CMyMulticastTestSend::CMyMulticastTestSend(CZunFdSockets* pFdSockets, std::uint32_t group, unsigned short port,
                                           std::uint32_t interfaceIp, int ttl)
    : CZunUdpServer(pFdSockets, 0), m_Group(group), m_DestPort(port), m_Timer(this, 1) {
    m_Timer.Attach(pFdSockets);
    m_Timer.Start(kTickUs, 1);
    SetMulticastOptions(interfaceIp, ttl);
    // The port the system chose, read back at the bind.
    std::printf("CMyMulticastTestSend: source binded port is %d", win::ntohs(m_Addr.sin_port));
}

void CMyMulticastTestSend::OnTimer(int) {
    // Counted before the send, so a failed attempt uses up its number: if #3 fails, the next is
    // #4.
    ++m_Sent;
    const CZunString text = CZunString::FormatNew("Data #%d", m_Sent);
    int toLength = 0;
    const win::sockaddr* to = SUdpIpv4::Aim(*this, m_Group, m_DestPort, toLength);
    // The terminating zero goes along: "Data #1" is sent as 8 bytes.
    if (win::sendto(m_Socket, text.GetBuffer(), text.GetLength() + 1, 0, to, toLength) != win::SOCKET_ERROR) {
        StampTime(3);
        std::printf("Data %d is sent\n", m_Sent);
    } else if (m_Sent < kDatagrams) {
        // Raised for attempts 1 to 19 only; a failed twentieth must still reach the close below.
        RaiseError("sendto ()");
    }
    // The twentieth ends the sender whether or not it could be sent.
    if (m_Sent == kDatagrams) RaiseSockClose(this);
}
