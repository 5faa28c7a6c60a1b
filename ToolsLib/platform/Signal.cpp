#include "platform/Signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace win {

Signal::Signal(bool initial) : m_Fd(eventfd(initial ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC)), m_State(initial) {}

Signal::~Signal() {
    if (m_Fd >= 0) close(m_Fd);
}

// The state flag keeps the counter at 0 or 1, so the write can never block
// and the read always drains it.
void Signal::Set() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_State) return;
    const std::uint64_t one = 1;
    if (write(m_Fd, &one, sizeof one) == sizeof one) m_State = true;
}

void Signal::Reset() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_State) return;
    std::uint64_t count;
    if (read(m_Fd, &count, sizeof count) == sizeof count) m_State = false;
}

}  // namespace win
