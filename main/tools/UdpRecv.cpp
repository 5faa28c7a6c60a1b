#include "tools/UdpRecv.h"

#include <cstring>

#include "PrintStdout.h"
#include "tools/OutputBatch.h"

namespace {

constexpr int kBufferSize = 10240;

}  // namespace

template <class Family>
template <class... Bind>
CMyUdpRecvT<Family>::CMyUdpRecvT(CZunFdSockets* pFdSockets, Bind... bind) : CMyReportingServer(pFdSockets, bind...) {}

template <class Family>
int CMyUdpRecvT<Family>::Notify_Read() {
    CMyOutputBatch out;
    out.Add("n.r...\n");
    char buffer[kBufferSize];
    const int n = Family::Receive(*this, buffer, kBufferSize - 1);
    ++m_Count;
    m_TotalBytes += n;
    buffer[n] = 0;
    out.Add(Family::kRecvLine, int(m_Count), Family::FromAddress(*this), Family::FromPort(*this), buffer);
    // The echo is the text up to its first zero byte, and that zero byte.
    int toLength = 0;
    const win::sockaddr* to = Family::Aim(*this, Family::FromAddress(*this), Family::FromPort(*this), toLength);
    const int length = int(std::strlen(buffer)) + 1;
    if (win::sendto(m_Socket, buffer, length, 0, to, toLength) == win::SOCKET_ERROR) RaiseError("sendto ()");
    StampTime(3);
    out.Add("ReplyData %d is sent\n", int(m_Count));
    return eRead;
}

template <class Family>
int CMyUdpRecvT<Family>::Notify_Write() {
    PrintStdout("n.w\n");
    return eDisableWrite;
}

CMyUdpRecv::CMyUdpRecv(CZunFdSockets* pFdSockets, unsigned short port) : CMyUdpRecvT(pFdSockets, port) {}

CMyUdpRecv6::CMyUdpRecv6(CZunFdSockets* pFdSockets, unsigned short port, const unsigned char* addr16)
    : CMyUdpRecvT(pFdSockets, port, addr16) {}

template class CMyUdpRecvT<SUdpIpv4>;
template class CMyUdpRecvT<SUdpIpv6>;
