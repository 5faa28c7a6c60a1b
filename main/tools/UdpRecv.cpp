#include "tools/UdpRecv.h"

#include <cstring>
#include <string>

#include "PrintStdout.h"
#include "tools/OutputBatch.h"

namespace {

constexpr int kBufferSize = 10240;

struct SEndpoint {
    win::sockaddr_in6 storage{};  // large enough for either family
    int length = sizeof storage;
    win::sockaddr* Get() { return reinterpret_cast<win::sockaddr*>(&storage); }
};

// The port and the address bytes of an IPv4 or IPv6 address record.
unsigned short PortOf(const win::sockaddr* a) { return reinterpret_cast<const win::sockaddr_in*>(a)->sin_port; }
std::string AddressOf(const win::sockaddr* a) {
    if (a->sa_family == win::AF_INET) {
        const auto* v4 = reinterpret_cast<const win::sockaddr_in*>(a);
        return std::string(reinterpret_cast<const char*>(&v4->sin_addr), sizeof v4->sin_addr);
    }
    const auto* v6 = reinterpret_cast<const win::sockaddr_in6*>(a);
    return std::string(reinterpret_cast<const char*>(v6->sin6_addr.s6_addr), sizeof v6->sin6_addr.s6_addr);
}

// True when `to` is one of this host's addresses: the system sends to such an
// address from that same address.
bool IsLocalAddress(const win::sockaddr* to, int toLength) {
    const win::SOCKET probe = win::socket(to->sa_family, win::SOCK_DGRAM, 0);
    if (probe == win::INVALID_SOCKET) return false;
    SEndpoint source;
    const bool local = win::connect(probe, to, toLength) == 0 &&
                       win::getsockname(probe, source.Get(), &source.length) == 0 &&
                       AddressOf(source.Get()) == AddressOf(to);
    win::closesocket(probe);
    return local;
}

// True when `to` is the socket's own address and port, where an echo would
// come back as the next datagram, and so on without end. A socket bound to
// every address owns each of the host's addresses on its port.
bool IsOwnEndpoint(const win::sockaddr* own, const win::sockaddr* to, int toLength) {
    if (PortOf(own) != PortOf(to)) return false;
    const std::string address = AddressOf(own);
    if (address.find_first_not_of('\0') != std::string::npos) return address == AddressOf(to);
    return IsLocalAddress(to, toLength);
}

}  // namespace

template <class Family>
template <class... Bind>
CMyUdpRecvT<Family>::CMyUdpRecvT(CZunFdSockets* pFdSockets, Bind... bind) : CMyReportingServer(pFdSockets, bind...) {
    int length = sizeof m_Own;
    win::getsockname(m_Socket, reinterpret_cast<win::sockaddr*>(&m_Own), &length);
}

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
    // A datagram from the socket's own address and port (a forged one) is
    // shown and counted, but not echoed: the echo would reach this socket
    // again, for ever.
    if (IsOwnEndpoint(reinterpret_cast<const win::sockaddr*>(&m_Own), to, toLength)) return eRead;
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
