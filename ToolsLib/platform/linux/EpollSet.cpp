#include "platform/linux/EpollSet.h"

#include <unistd.h>

#include <cerrno>

namespace win {

EpollSet::~EpollSet() {
    if (m_Fd >= 0) close(m_Fd);
}

bool EpollSet::Control(int op, int fd, short events) {
    epoll_event event{};
    event.events = std::uint16_t(events);  // the poll bits are the epoll bits
    event.data.fd = fd;
    return epoll_ctl(m_Fd, op, fd, &event) == 0;
}

// A new object behind the number is added; the set may still hold the number
// for the same socket learned anew.
bool EpollSet::Watch(int fd, Entry& entry, std::uint64_t serial, short events) {
    if (entry.serial != serial) {
        if (!Control(EPOLL_CTL_ADD, fd, events) && !(errno == EEXIST && Control(EPOLL_CTL_MOD, fd, events)))
            return false;
    } else if (entry.events != events) {
        // Gone with its last descriptor while the number came back.
        if (!Control(EPOLL_CTL_MOD, fd, events) && !(errno == ENOENT && Control(EPOLL_CTL_ADD, fd, events)))
            return false;
    }
    entry.serial = serial;
    entry.events = events;
    return true;
}

bool EpollSet::Sync(const std::vector<pollfd>& fds, const std::vector<std::uint64_t>& serials) {
    if (m_Fd < 0) m_Fd = epoll_create1(EPOLL_CLOEXEC);
    if (m_Fd < 0) return false;
    ++m_Sync;
    for (std::size_t k = 0; k < fds.size(); ++k) {
        const int fd = fds[k].fd;
        if (fd < 0) continue;
        Entry& entry = m_Entries.try_emplace(fd, Entry{0, 0, k, 0}).first->second;
        if (!Watch(fd, entry, serials[k], fds[k].events)) {
            m_Entries.erase(fd);
            return false;
        }
        entry.index = k;
        entry.sync = m_Sync;
    }
    // What this wait does not want leaves (a closed descriptor has left on
    // its own: the call fails, harmlessly).
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        if (it->second.sync == m_Sync) {
            ++it;
            continue;
        }
        epoll_ctl(m_Fd, EPOLL_CTL_DEL, it->first, nullptr);
        it = m_Entries.erase(it);
    }
    return true;
}

int EpollSet::Wait(std::vector<pollfd>& fds, int milliseconds) {
    m_Ready.resize(fds.size());
    const int n = epoll_wait(m_Fd, m_Ready.data(), int(m_Ready.size()), milliseconds);
    int ready = 0;
    for (int i = 0; i < n; ++i) {
        const auto it = m_Entries.find(m_Ready[i].data.fd);
        if (it == m_Entries.end()) continue;
        fds[it->second.index].revents = short(m_Ready[i].events);
        ++ready;
    }
    return n < 0 ? -1 : ready;
}

}  // namespace win
