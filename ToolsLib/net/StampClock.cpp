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
        std::uint64_t reading = win::ReadTimeStampCounter();
        // A counter value below the highest one read counts as that one, so
        // stamps never run backwards, whichever thread reads.
        std::uint64_t last = m_TscLast.load();
        while (reading > last && !m_TscLast.compare_exchange_weak(last, reading)) {
        }
        if (reading < last) reading = last;
        return m_BaseUs + std::int64_t(MulDiv64(reading - m_TscBase, 1000000, m_TicksPerSecond));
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
