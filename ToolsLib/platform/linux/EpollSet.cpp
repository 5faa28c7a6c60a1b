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
        if (std::size_t(fd) >= m_Entries.size()) m_Entries.resize(std::size_t(fd) + 1);
        Entry& entry = m_Entries[std::size_t(fd)];
        if (!Watch(fd, entry, serials[k], fds[k].events)) {
            entry.serial = 0;  // the next Sync adds it anew
            return false;
        }
        if (!entry.member) m_Members.push_back(fd);
        entry.member = true;
        entry.index = k;
        entry.sync = m_Sync;
    }
    // What this wait does not want leaves (a closed descriptor has left on
    // its own: the call fails, harmlessly).
    for (std::size_t i = 0; i < m_Members.size();) {
        Entry& entry = m_Entries[std::size_t(m_Members[i])];
        if (entry.sync == m_Sync) {
            ++i;
            continue;
        }
        epoll_ctl(m_Fd, EPOLL_CTL_DEL, m_Members[i], nullptr);
        entry = Entry{};
        m_Members[i] = m_Members.back();
        m_Members.pop_back();
    }
    return true;
}

int EpollSet::Wait(std::vector<pollfd>& fds, int milliseconds) {
    m_Ready.resize(fds.size());
    const int n = epoll_wait(m_Fd, m_Ready.data(), int(m_Ready.size()), milliseconds);
    int ready = 0;
    for (int i = 0; i < n; ++i) {
        const int fd = m_Ready[i].data.fd;
        if (std::size_t(fd) >= m_Entries.size() || m_Entries[std::size_t(fd)].sync != m_Sync) continue;
        fds[m_Entries[std::size_t(fd)].index].revents = short(m_Ready[i].events);
        ++ready;
    }
    return n < 0 ? -1 : ready;
}

}  // namespace win
