#include "tools/UdpSend.h"

#include <cstring>

#include "PrintStdout.h"
#include "errors/SocketErrors.h"
#include "text/ZunString.h"

namespace {

constexpr std::int64_t kTickUs = 500000;
constexpr int kBufferSize = 10240;
const unsigned char kAnyIpv6[16] = {};

}  // namespace

template <class Family>
template <class... Bind>
CMyUdpSendT<Family>::CMyUdpSendT(CZunFdSockets* pFdSockets, unsigned short destPort, Bind... bind)
    : CZunUdpServer(pFdSockets, kSourcePort, bind...),
      m_DestPort(destPort),
      m_StopTimer(this, 0),
      m_SendTimer(this, 1) {
    m_StopTimer.Attach(pFdSockets);
    m_SendTimer.Attach(pFdSockets);
    m_SendTimer.Start(kTickUs, 1);
    PrintStdout("CMyUdpSend: source binded port is %d", Family::LocalPort(*this));
}

template <class Family>
void CMyUdpSendT<Family>::OnTimer(int id) {
    if (id == 0) RaiseSockClose(this);
    PrintStdout("T\n");
    if (m_Limit < kDatagrams) {
        ++m_Limit;
        SetFdMode(eWrite);
    } else {
        m_SendTimer.EndFromOnTimer();
        // Sends that keep failing would be retried for ever: the sender ends
        // half a second after its last tick all the same.
        if (m_Sent < kDatagrams) m_StopTimer.Start(kTickUs, 1);
    }
}

template <class Family>
int CMyUdpSendT<Family>::Notify_Write() {
    PrintStdout("n.w\n");
    if (m_Limit <= m_Sent) return eDisableWrite;
    const CZunString text = CZunString::FormatNew("Data #%d", m_Sent);
    PrintStdout("on timer Send %s...\n", text.GetBuffer());
    int toLength = 0;
    const win::sockaddr* to = Family::Aim(*this, this->Dest(), m_DestPort, toLength);
    // The text goes with its zero byte. A failure leaves the datagram for the
    // next tick, whatever the notifications do: a stack that records FD_WRITE
    // again after a failed send would otherwise have it retried at once.
    if (win::sendto(m_Socket, text.GetBuffer(), text.GetLength() + 1, 0, to, toLength) == win::SOCKET_ERROR) {
        const int error = win::WSAGetLastError();
        SetFdMode(eDisableWrite);
        win::WSASetLastError(error);
        RaiseError("sendto ()");
    }
    StampTime(3);
    PrintStdout("Data %d is sent\n", m_Sent);
    if (++m_Sent == kDatagrams) m_StopTimer.Start(kTickUs, 1);
    return m_Limit > m_Sent ? eWrite : eDisableWrite;
}

template <class Family>
int CMyUdpSendT<Family>::Notify_Read() {
    PrintStdout("n.r...\n");
    char buffer[kBufferSize];
    const int n = Family::Receive(*this, buffer, kBufferSize - 1);
    buffer[n] = 0;
    PrintStdout(Family::kAnswerLine, Family::FromAddress(*this), Family::FromPort(*this), buffer);
    return eRead;
}

CMyUdpSend::CMyUdpSend(CZunFdSockets* pFdSockets, std::uint32_t destIp, unsigned short destPort)
    : CMyUdpSendT(pFdSockets, destPort) {
    m_DestIp = destIp;
}

CMyUdpSend6::CMyUdpSend6(CZunFdSockets* pFdSockets, const unsigned char* destAddr16, unsigned short destPort)
    : CMyUdpSendT(pFdSockets, destPort, kAnyIpv6) {
    std::memcpy(m_DestAddr6, destAddr16, sizeof m_DestAddr6);
}

template class CMyUdpSendT<SUdpIpv4>;
template class CMyUdpSendT<SUdpIpv6>;
