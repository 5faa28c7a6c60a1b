/*
 * Runs a non-blocking stream connection under the event loop. Connect stores the peer and makes
 * the first attempt through ConnectAgain; if that is still under way, the loop later calls
 * ConnectAgain with 100 to complete it. Send and Recv first ask their limiter for an allowance,
 * then move the bytes, stamp the time, charge the limiter and correct the readiness bits. The byte
 * counters they raise feed the statistics and rate histories.
 */
#include "net/TcpSocket.h"

#include <new>

#include "base/Win32Lock.h"
#include "errors/SocketErrors.h"
#include "net/FdSockets.h"
#include "text/AddressText.h"
#include "text/ZunString.h"

namespace {

constexpr int kCompleteConnect = 100;

bool SetFlag(win::SOCKET s, int level, int name) {
    const int on = 1;
    return win::setsockopt(s, level, name, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

}  // namespace

CZunTcpSocket::CZunTcpSocket(CZunFdSockets* pFdSockets)
    : CZunSocket(pFdSockets, win::AF_INET, win::SOCK_STREAM, win::IPPROTO_TCP) {
    m_pTcp = this;
    if (!SetFlag(m_Socket, win::SOL_SOCKET, win::SO_KEEPALIVE)) RaiseError("setsockopt ()");
    // Small writes such as single keys go out at once; a failure costs only that.
    SetFlag(m_Socket, win::IPPROTO_TCP, win::TCP_NODELAY);
    ResetHistories(0);
}

CZunTcpSocket::~CZunTcpSocket() {
    // Virtual calls stop at this class during destruction, so a derived override of
    // DeleteHistories does not run here.
    DeleteHistories();
    // The shaper thread calls into this socket only through its limiters.
    m_SendShaper.Detach();
    m_RecvShaper.Detach();
    // Stop asserts the loop thread while the timer is attached, so a socket with an attached close
    // timer must be destroyed on that thread.
    m_CloseTimer.Stop();
}

int CZunTcpSocket::Connect(const char* host) {
    SetFdMode(eConnect | eExcept);
    unsigned short port = 80;
    const unsigned ip = ResolveHost(host, &port);
    Connect(ip, port);
    return 1;
}

int CZunTcpSocket::Connect(unsigned ip, unsigned short port) {
    if (m_Family == win::AF_INET6) RaiseError("Connect() on IPv6 socket called");
    m_Addr = win::sockaddr_in{};
    m_Addr.sin_family = win::AF_INET;
    m_Addr.sin_port = win::htons(port);
    m_Addr.sin_addr.s_addr = win::htonl(ip);
    // Only FD_CONNECT is selected from now on; the selection makes the
    // socket non-blocking.
    SetFdMode(eConnect);
    const int result = ConnectAgain(0);
    // 3 means the socket was connected before this first attempt, which counts as a failed
    // Connect.
    if (result == 3) RaiseConnectError();
    return result;
}

int CZunTcpSocket::ConnectAgain(int how) {
    if (how == kCompleteConnect) return CompleteConnect();
    const bool ipv6 = m_Family == win::AF_INET6;
    const int rc = ipv6 ? win::connect(m_Socket, reinterpret_cast<const win::sockaddr*>(&m_Addr6), sizeof m_Addr6)
                        : win::connect(m_Socket, reinterpret_cast<const win::sockaddr*>(&m_Addr), sizeof m_Addr);
    // An immediate success on the first attempt returns 0 without Notify_Connected;
    // CompleteConnect runs only for a nonzero `how`.
    if (rc == 0) return how == 0 ? 0 : CompleteConnect();
    const int error = win::WSAGetLastError();
    if (error == win::WSAEWOULDBLOCK || error == win::WSAEALREADY) return how == 0 ? 2 : 0;
    if (error == win::WSAEISCONN) return how == 0 ? 3 : CompleteConnect();
    RaiseConnectError();
}

int CZunTcpSocket::CompleteConnect() {
    SetFdMode(eDisableConnect);
    StampTime(1);
    // The address text lives on this stack frame, so a notification that wants to keep it must
    // copy it.
    char text[48];
    if (m_Family == win::AF_INET6)
        return Notify_Connected6(m_Addr6.sin6_addr.s6_addr, win::ntohs(m_Addr6.sin6_port),
                                 FormatIpv6(text, m_Addr6.sin6_addr.s6_addr));
    const unsigned ip = win::ntohl(m_Addr.sin_addr.s_addr);
    return Notify_Connected(ip, win::ntohs(m_Addr.sin_port), FormatIpv4(text, ip));
}

void CZunTcpSocket::RaiseConnectError() {
    char text[48];
    const bool ipv6 = m_Family == win::AF_INET6;
    const char* address =
        ipv6 ? FormatIpv6(text, m_Addr6.sin6_addr.s6_addr) : FormatIpv4(text, win::ntohl(m_Addr.sin_addr.s_addr));
    const int port = win::ntohs(ipv6 ? m_Addr6.sin6_port : m_Addr.sin_port);
    RaiseError(CZunString::FormatNew("connect (%s, %d)", address, port).GetBuffer());
}

int CZunTcpSocket::Send(const char* data, int len) {
    if (len <= 0) return 0;
    // With len 5000 and an allowance of 1200, at most 1200 bytes are offered. If the system takes
    // 1000, then 1000 are counted, charged and returned, and the caller still holds 4000. An
    // allowance of 0 returns before the readiness bits are touched.
    const int count = Allowance(m_SendShaper, len);
    if (count == 0) return 0;
    const int sent = win::send(m_Socket, data, count, 0);
    if (sent < 0 && win::WSAGetLastError() != win::WSAEWOULDBLOCK) RaiseFatal("send ()");
    if (sent >= 0) {
        StampTime(3);
        m_BytesSent += sent;
        Account(m_SendShaper, sent);
        if (sent == 0) return 0;
    }
    if (!m_pFdSockets->IsRegistered(this)) return sent;
    // Writable is known again only from the next FD_WRITE.
    StoreReadiness(0, eWriteReady);
    return sent < 0 ? 0 : sent;
}

int CZunTcpSocket::Recv(char* buf, int len) {
    if (len <= 0) return 0;
    const int count = Allowance(m_RecvShaper, len);
    if (count == 0) return 0;
    const int received = win::recv(m_Socket, buf, count, 0);
    if (received < 0) RaiseFatal("recv ()");
    // 0 already stands for an exhausted allowance, so the end of the stream is told apart as -1
    // with its own last error.
    if (received == 0) {
        win::WSASetLastError(kWsaClosedByPeer);
        return -1;
    }
    StampTime(2);
    m_BytesReceived += received;
    Account(m_RecvShaper, received);
    if (!m_pFdSockets->IsRegistered(this)) return received;
    // More data, or the end of the stream, keeps the next pass reading.
    if (PeekByte(m_Socket) >= 0)
        StoreReadiness(eReadReady, 0);
    else
        StoreReadiness(0, eReadReady);
    return received;
}

void CZunTcpSocket::StoreReadiness(int set, int clear) {
    // `clear` is applied last, so a bit in both masks ends up cleared.
    m_pFdSockets->StoreMode(this, (m_pFdSockets->GetMode(this) | set) & ~clear);
}

void CZunTcpSocket::ResetStatistics(unsigned char n) {
    m_BytesSent = m_BytesReceived = m_PrevBytesSent = m_PrevBytesReceived = 0;
    // n = 0 gives -1 and n = 1 gives 0; UpdateStatistics leaves that value alone while the
    // direction's byte counter is 0.
    m_LastSent = m_LastReceived = int(n) - 1;
    // This follows the zeroing because each history restarts from the current value of its
    // counter.
    ResetHistories(0);
}

void CZunTcpSocket::UpdateStatistics() {
    // A counter that went from 1000 to 1500 gives 500; an update without further traffic then
    // gives 0, not -1.
    if (m_BytesSent != 0) m_LastSent = std::int32_t(m_BytesSent - m_PrevBytesSent);
    m_PrevBytesSent = m_BytesSent;
    if (m_BytesReceived != 0) m_LastReceived = std::int32_t(m_BytesReceived - m_PrevBytesReceived);
    m_PrevBytesReceived = m_BytesReceived;
    // CreateHistories makes all sixteen or none, so the first entry answers for the whole table.
    if (!m_History[0][0]) return;
    for (int row = 0; row < 4; ++row) SampleHistoryRow(m_History[row], RowCounter(row));
}

void CZunTcpSocket::OnShaperTick(CZunTcpShaper*) {}

void CZunTcpSocket::OnShaperPass(CZunTcpShaper* node, int pass) {
    // Both limiters of the socket can report the same pass; only the first report gets through.
    if (m_ShaperPass == pass) return;
    m_ShaperPass = pass;
    OnShaperTick(node);
}

void CZunTcpSocket::CreateHistories(int size1, int size60, int size3600, int size86400) {
    DeleteHistories();
    const int sizes[4] = {size1, size60, size3600, size86400};
    const int periods[4] = {1, 60, 3600, 86400};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Row picks the counter and column the period: m_History[1][2] follows m_BytesReceived
            // with size3600 and a period of 3600 seconds.
            m_History[row][column] = new (std::nothrow)
                CZunConnectionInTimeCharacteristics(sizes[column], RowCounter(row), periods[column]);
            if (!m_History[row][column]) {
                // Entries not reached yet are still null from the DeleteHistories call at the
                // start, so this frees just those already made.
                DeleteHistories();
                return;
            }
        }
    }
}

void CZunTcpSocket::DeleteHistories() {
    for (auto& row : m_History) {
        for (CZunConnectionInTimeCharacteristics*& history : row) {
            delete history;
            // Null marks the entry as gone, which makes a repeated call harmless and lets the
            // other history methods return early.
            history = nullptr;
        }
    }
}

void CZunTcpSocket::ResetHistories(unsigned char fromPair) {
    if (!m_History[0][0]) return;
    // fromPair 1 starts at row 2; a value of 2 or more restarts nothing.
    for (int row = 2 * fromPair; row < 4; ++row)
        for (CZunConnectionInTimeCharacteristics* history : m_History[row]) history->Restart(RowCounter(row));
}

// The lock covers only the query and is released before the system call, so a slow send or receive
// does not hold up the shaper thread.
int CZunTcpSocket::Allowance(CZunTcpLLShaper& limiter, int len) {
    CZunLockGuard guard(GlobalSocketLock());
    if (!limiter.GetShaper()) return len;
    const int allowed = limiter.GetAllowed(len);
    return allowed < len ? allowed : len;
}

void CZunTcpSocket::Account(CZunTcpLLShaper& limiter, int n) {
    CZunLockGuard guard(GlobalSocketLock());
    // The lock was free since Allowance, so the limiter may have lost its node meanwhile and is
    // checked again.
    if (limiter.GetShaper()) limiter.Consume(n);
}

CZunStreamSocketView::SQuota CZunTcpSocket::GetQuota() {
    // An attached limiter with nothing left yields 0, which stays distinct from the -1 of an
    // unattached one.
    SQuota quota{-1, -1, m_SendShaper.GetEvent(), m_RecvShaper.GetEvent()};
    if (m_SendShaper.GetShaper()) quota.m_Send = m_SendShaper.GetAllowed(kQuotaQuery);
    if (m_RecvShaper.GetShaper()) quota.m_Recv = m_RecvShaper.GetAllowed(kQuotaQuery);
    return quota;
}

CZunSocketTimer& CZunTcpSocket::BindCloseTimer() {
    m_CloseTimer.m_pSocket = this;
    return m_CloseTimer;
}

void CZunTcpSocket::CCloseTimer::OnTimer() {
    CZunTcpSocket* s = m_pSocket;
    if (!s) {
        Stop();
        return;
    }
    const int mode = s->GetFdMode();
    // Returning without ending the timer leaves it active, so a later tick tries again.
    if (mode & eReserved) return;
    const int peeked = PeekByte(s->m_Socket);
    if (peeked > 0) {
        // Without eRead the data stays in the system's buffer, and the close is not reported while
        // it waits there.
        if (mode & eRead) s->SetFdMode(s->Notify_Read());
        return;
    }
    if (peeked < 0 && win::WSAGetLastError() == win::WSAEWOULDBLOCK) return;
    // The stream is over: report it once, with 9999 for the peer's close or
    // the receive's own error.
    EndFromOnTimer();
    // After a failed peek the receive's error is still the last one, as EndFromOnTimer only clears
    // a flag.
    if (peeked == 0) win::WSASetLastError(kWsaClosedByPeer);
    s->SetFdMode(s->Notify_Error());
}
