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
#include "shaper/ConnectionHistory.h"
#include "shaper/ShapedConnection.h"
#include "shaper/TcpLLShaper.h"

class CZunTcpSocket : public CZunSocket, public CZunStreamSocketView, public CZunShapedConnection {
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

    // Called by the shaper thread once a second, at most once per shaper
    // pass, while a limiter of this socket hangs under a node with
    // conditions; nothing here.
    virtual void OnShaperTick(CZunTcpShaper* node);
    // Records the pass and calls OnShaperTick, unless the pass is recorded already.
    void OnShaperPass(CZunTcpShaper* node, int pass) override;
    // The four byte counters to 0, both "last" values to n - 1, the rate
    // histories restarted.
    virtual void ResetStatistics(unsigned char n);
    // The bytes of each direction since the previous update; the histories
    // take their samples.
    virtual void UpdateStatistics();
    // Rate histories of the given sizes for periods of 1, 60, 3600 and 86400
    // seconds, four per direction and restart pair; none at all when one
    // cannot be made.
    virtual void CreateHistories(int size1, int size60, int size3600, int size86400);
    virtual void DeleteHistories();
    // Restarts the history rows of pair `fromPair` (0: all, 1: rows 2 and 3).
    virtual void ResetHistories(unsigned char fromPair);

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
    // Rows 0 and 2 follow m_BytesSent, rows 1 and 3 m_BytesReceived; the
    // columns have periods of 1, 60, 3600 and 86400 seconds. All null until
    // CreateHistories.
    CZunConnectionInTimeCharacteristics* m_History[4][4] = {};
    CCloseTimer m_CloseTimer;
    std::int32_t m_ShaperPass = 0;  // the shaper pass of the last OnShaperTick
    CZunTcpLLShaper m_SendShaper{this};
    CZunTcpLLShaper m_RecvShaper{this};
    win::sockaddr_in m_Addr{};    // the peer of Connect
    win::sockaddr_in6 m_Addr6{};  // the peer when the socket's family is IPv6

private:
    int CompleteConnect();
    [[noreturn]] void RaiseConnectError();
    // The count an attached limiter allows now for `len` bytes: 0 for none,
    // else at most len. Unattached, len.
    static int Allowance(CZunTcpLLShaper& limiter, int len);
    static void Account(CZunTcpLLShaper& limiter, int n);
    std::int64_t RowCounter(int row) const { return row % 2 ? m_BytesReceived : m_BytesSent; }
    // Sets or clears readiness bits in the registry entry, without a new
    // event selection; nothing for a socket without an entry.
    void StoreReadiness(int set, int clear);
};
