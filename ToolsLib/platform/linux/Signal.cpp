#include "platform/linux/Signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace win {

Signal::Signal(bool initial) : m_Fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_State(initial) {}

Signal::~Signal() {
    if (m_Fd >= 0) close(m_Fd);
}

// The state is stored before the sleepers are counted, and a waiter counts
// itself before it reads the state (both sequentially consistent): either the
// waiter sees the state, or this sees the waiter and wakes it.
void Signal::Set() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_State.store(true);
    if (m_bFdSet || m_Sleepers.load() == 0) return;
    const std::uint64_t one = 1;
    m_bFdSet = write(m_Fd, &one, sizeof one) == sizeof one;
}

// A signal found reset needs nothing more: its descriptor is written only
// while it is set (a Set() in progress then ends after this Reset()).
void Signal::Reset() {
    if (!m_State.load()) return;
    std::lock_guard<std::mutex> guard(m_Lock);
    m_State.store(false);
    if (!m_bFdSet) return;
    std::uint64_t count;
    m_bFdSet = read(m_Fd, &count, sizeof count) != sizeof count;
}

}  // namespace win
