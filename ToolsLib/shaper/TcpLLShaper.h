// The per-connection limiter of one direction of a stream socket. Attached
// to a shaper node it tells the connection how many bytes it may move now
// and is told what was moved; unattached it limits nothing.
#pragma once
#include "base/DList.h"
#include "platform/Platform.h"

class CZunShapedConnection;
class CZunTcpShaper;

class CZunTcpLLShaper : public CZunDLink {  // the link sits in its node's m_ChildsLL
public:
    explicit CZunTcpLLShaper(CZunShapedConnection* connection);
    CZunTcpLLShaper(const CZunTcpLLShaper&) = delete;
    CZunTcpLLShaper& operator=(const CZunTcpLLShaper&) = delete;
    ~CZunTcpLLShaper();  // detaches, then closes the event

    // Hangs the limiter under `node` (leaving any node it was under; null
    // only detaches), so that the node's budgets limit the connection.
    void Attach(CZunTcpShaper* node);
    void Detach();

    // Callers hold GlobalSocketLock. The bytes the connection may move now;
    // for a real request (want > 0) the event is set when the answer is
    // above 0 and reset otherwise, so a refused connection sleeps until the
    // next cycle wakes it.
    int GetAllowed(int want);
    // Accounts n moved bytes to the limiter and to its node and ancestors.
    void Consume(int n);

    // Per-connection cap in bytes per cycle; below 0 for none.
    void SetMaxSpeedLimit(int bytesPerCycle) { m_MaxSpeedLimit = bytesPerCycle; }
    // The connection's weight among its siblings.
    void SetWeight(double weight) { m_Weight = weight; }

    CZunTcpShaper* GetShaper() const { return m_Shaper; }
    CZunShapedConnection* GetSocket() const { return m_pSocket; }
    win::HANDLE GetEvent() const { return m_hEvent; }
    int GetAllowedBytes() const { return m_AllowedBytes; }
    int GetReservedBytes() const { return m_ReservedBytes; }
    // The allocation after the first distribution phase (the weighted split).
    double GetFirstShare() const { return m_v2; }
    int GetBytesThisCycle() const { return m_V; }
    int GetBytesLastSecond() const { return m_VAverageLast; }

private:
    friend class CZunTcpShaper;  // the distribution and the cycle's bookkeeping

    CZunTcpShaper* m_Shaper = nullptr;
    CZunShapedConnection* m_pSocket;
    win::HANDLE m_hEvent;  // manual-reset; set while the connection may move bytes
    int m_MaxSpeedLimit = -1;
    int m_V = 0;             // bytes moved in the current cycle
    int m_VTempSum = 0;      // bytes moved in the current second, cycles so far
    int m_VAverageLast = 0;  // bytes moved in the last completed second
    double m_Weight = 1.0;
    int m_ReservedBytes = 2147483647;  // per cycle, even when the banks are empty
    int m_AllowedBytes = 2147483647;   // per cycle, from the last distribution

    // State of the current distribution.
    double m_v1 = 0;  // running allocation
    double m_v2 = 0;  // allocation after the first phase
    double m_Reserved = 0;  // allocation after the second phase
    double m_Max = 0;       // the most it may receive
    bool m_bFullFilled = false;
};
