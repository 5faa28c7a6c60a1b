#include "tools/UdpRecv.h"

#include <cstring>
#include <string>
#include <vector>

#include "PrintStdout.h"
#include "tools/OutputBatch.h"

namespace {

constexpr int kBufferSize = 10240;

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

// The loopback addresses (127.0.0.0/8, ::1) are the host's own whatever its
// interfaces.
bool IsLoopback(const std::string& address) {
    if (address.size() == 4) return address[0] == 127;
    return address == std::string(15, '\0') + '\1';
}

// The host's addresses of the socket's family, as the system keeps them: no
// descriptor is needed to ask. False when they cannot be had.
bool QueryLocalAddresses(win::SOCKET s, std::vector<char>& list) {
    list.resize(1024);
    for (int tries = 0; tries < 4; ++tries) {
        win::DWORD size = 0;
        if (win::WSAIoctl(s, win::SIO_ADDRESS_LIST_QUERY, nullptr, 0, list.data(), win::DWORD(list.size()), &size,
                          nullptr, nullptr) == 0)
            return true;
        if (win::WSAGetLastError() != win::WSAEFAULT || size <= list.size()) return false;
        list.resize(size);  // the list grew; once more with room for it
    }
    return false;
}

// True when `to` is one of this host's addresses, and when that cannot be
// told: an echo that might loop is not sent.
bool IsLocalAddress(win::SOCKET s, const std::string& to) {
    if (IsLoopback(to)) return true;
    std::vector<char> list;
    if (!QueryLocalAddresses(s, list)) return true;
    const auto* addresses = reinterpret_cast<const win::SOCKET_ADDRESS_LIST*>(list.data());
    for (int i = 0; i < addresses->iAddressCount; ++i)
        if (AddressOf(addresses->Address[i].lpSockaddr) == to) return true;
    return false;
}

// True when `to` is the socket's own address and port, where an echo would
// come back as the next datagram, and so on without end. A socket bound to
// every address owns each of the host's addresses on its port.
bool IsOwnEndpoint(win::SOCKET s, const win::sockaddr* own, const win::sockaddr* to) {
    if (PortOf(own) != PortOf(to)) return false;
    const std::string address = AddressOf(own);
    if (address.find_first_not_of('\0') != std::string::npos) return address == AddressOf(to);
    return IsLocalAddress(s, AddressOf(to));
}

}  // namespace

template <class Family>
template <class... Bind>
CMyUdpRecvT<Family>::CMyUdpRecvT(CZunFdSockets* pFdSockets, Bind... bind) : CMyReportingServer(pFdSockets, bind...) {
    int length = sizeof m_Own;
    win::getsockname(m_Socket, reinterpret_cast<win::sockaddr*>(&m_Own), &length);
    // Learnt now, while descriptors are to be had; the system keeps the list
    // and renews it when the addresses change.
    std::vector<char> list;
    QueryLocalAddresses(m_Socket, list);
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
    if (IsOwnEndpoint(m_Socket, reinterpret_cast<const win::sockaddr*>(&m_Own), to)) return eRead;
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
