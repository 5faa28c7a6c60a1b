/*
 * Adds scaled counter ticks to one system time read on first use, so a later change of the system
 * clock does not show.
 */
#include "net/StampClock.h"

#include <atomic>

#include "base/Time.h"
#include "base/TscClock.h"
#include "platform/Platform.h"

namespace {

class CStampClock {
public:
    CStampClock()
        : m_TicksPerSecond(GetTscClock().m_TicksPerSecond),
          m_TscBase(win::ReadTimeStampCounter()),
          m_BaseUs(GetTimeUs()),
          m_TscLast(m_TscBase) {}

    std::int64_t Now() {
        // At 3,000,000,000 ticks per second, 6,000 ticks past m_TscBase add 2 microseconds.
        return m_BaseUs + std::int64_t(MulDiv64(ReadTscNotBelow(m_TscLast) - m_TscBase, 1000000, m_TicksPerSecond));
    }

private:
    const std::uint64_t m_TicksPerSecond;
    const std::uint64_t m_TscBase;
    const std::int64_t m_BaseUs;
    std::atomic<std::uint64_t> m_TscLast;
};

}  // namespace

std::int64_t StampClockNow() {
    static CStampClock clock;
    return clock.Now();
}
