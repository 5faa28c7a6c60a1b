/*
 * Prints receive totals from a timer, staying silent on ticks where the datagram count has not
 * moved.
 */
#include "tools/ReportingServer.h"

#include "PrintStdout.h"
#include "text/ZunString.h"

namespace {

constexpr std::int64_t kReportIntervalUs = 500000;

}  // namespace

void CMyReportingServer::StartReports() {
    m_Timer.Attach(m_pFdSockets);
    m_Timer.Start(kReportIntervalUs, 1);
}

void CMyReportingServer::OnTimer(int) {
    // m_LastReported starts at -1, so the first tick reports even when m_Count is 0.
    if (m_Count == m_LastReported) return;
    Report();
    m_LastReported = m_Count;
}

void CMyReportingServer::Report() {
    const CZunString line =
        CZunString::FormatNew("%,D datagrams, %,D bytes received", (long long)m_Count, (long long)m_TotalBytes);
    PrintStdout("%s\n", line.GetBuffer());
}
