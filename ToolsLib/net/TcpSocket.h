// The library's IPv4 stream socket for the event loop: a connect that never
// blocks (by address, or by host text with an optional port), Send and Recv
// that never block and keep the byte counters, time stamps and readiness bits,
// and the close timer that drains what is still waiting after the peer's
// close before it reports the close. There is no send queue: Send takes what
// the system takes now and the caller keeps the rest.
#pragma once
#include <cstdint>

#include "net/Socket.h"
#include "net/SocketTimer.h"
#include "net/StreamSocketView.h"
#include "platform/Platform.h"

class CZunTcpSocket : public CZunSocket, public CZunStreamSocketView {
public:
    // Armed by the loop when the peer has closed: each tick delivers waiting
    // data through Notify_Read; once none is left, Notify_Error reports the
    // close with the last error 9999 and the timer ends.
    class CCloseTimer : public CZunSocketTimer {
    public:
        static constexpr std::int64_t kIntervalUs = 2000;

        CCloseTimer() : CZunSocketTimer(kIntervalUs) {}
        ~CCloseTimer() override = default;
        void OnTimer() override;

        CZunTcpSocket* m_pSocket = nullptr;  // set by the loop when it arms the timer
    };

    // Creates the socket with keep-alive and no send delay; the derived class
    // registers it (AddSocket).
    explicit CZunTcpSocket(CZunFdSockets* pFdSockets);
    ~CZunTcpSocket() override;

    // Connects to "host" or "host:port" (port 80 by default); a dotted quad
    // needs no lookup. Returns 1; a failed lookup throws XTOOSockDnsErr.
    int Connect(const char* host);
    // Connects to the address and port (host order): 0 when connected at
    // once, 2 while the connection is under way (FD_CONNECT completes it).
    int Connect(unsigned ip, unsigned short port);
    // One connect step: `how` 0 is the first attempt; 100 completes the
    // connection (FD_CONNECT arrived without error) and returns the change
    // word of Notify_Connected. Other results: 0 connected, 2 under way
    // (0 for a later attempt), 3 connected already (first attempt only).
    int ConnectAgain(int how) override;

    // Bytes the system took now: 0 when none (the buffer is full), -1 for
    // that case on a socket without a registry entry. A failure other than a
    // full buffer deletes the socket through the error it throws.
    int Send(const char* data, int len);
    // Bytes read, or -1 when the peer has closed the connection. Called only
    // when data or the end of the stream is waiting: any failure throws.
    int Recv(char* buf, int len);

    // The four byte counters to 0, both "last" values to n - 1.
    virtual void ResetStatistics(unsigned char n);
    // The bytes of each direction since the previous update.
    virtual void UpdateStatistics();

    SQuota GetQuota() override;
    std::int64_t GetBytesSent() const override { return m_BytesSent; }
    CZunSocketTimer& GetCloseTimer() override { return m_CloseTimer; }
    CZunSocketTimer& BindCloseTimer() override;

    std::int64_t m_BytesSent = 0;
    std::int64_t m_BytesReceived = 0;
    std::int64_t m_PrevBytesSent = 0;
    std::int64_t m_PrevBytesReceived = 0;
    std::int32_t m_LastSent = -1;
    std::int32_t m_LastReceived = -1;
    // Join (shaper): the rate histories (m_History, 4 x 4), the shaper pass
    // number and the two limiters m_SendShaper and m_RecvShaper go here.
    CCloseTimer m_CloseTimer;
    win::sockaddr_in m_Addr{};    // the peer of Connect
    win::sockaddr_in6 m_Addr6{};  // the peer when the socket's family is IPv6

private:
    int CompleteConnect();
    [[noreturn]] void RaiseConnectError();
    // Sets or clears readiness bits in the registry entry, without a new
    // event selection; nothing for a socket without an entry.
    void StoreReadiness(int set, int clear);
};
