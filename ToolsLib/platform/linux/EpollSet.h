// The descriptors of a thread's large waits, kept in one level-triggered
// epoll set from one wait to the next: a wait changes the set only where its
// descriptors or their events changed, so that a pass costs system calls per
// ready descriptor rather than per waited one.
#pragma once
#include "platform/LayerHeader.h"
#include <poll.h>
#include <sys/epoll.h>

#include <cstdint>
#include <vector>

namespace win {

class EpollSet {
public:
    EpollSet() = default;
    EpollSet(const EpollSet&) = delete;
    EpollSet& operator=(const EpollSet&) = delete;
    ~EpollSet();

    // Brings the set to the entries of `fds` (negative descriptors are left
    // out); `serials` tells apart the objects behind one descriptor number,
    // which a closed socket's successor may reuse. False when the set cannot
    // hold them: the wait then polls.
    bool Sync(const std::vector<pollfd>& fds, const std::vector<std::uint64_t>& serials);
    // Sets the revents of the entries that are ready, after waiting up to
    // `milliseconds` (-1: without limit); the number of ready entries, or -1
    // with errno.
    int Wait(std::vector<pollfd>& fds, int milliseconds);

private:
    struct Entry {
        bool member = false;       // listed in m_Members
        std::uint64_t serial = 0;  // 0: not known to be in the set
        short events = 0;
        std::size_t index = 0;  // in the fds of the last Sync
        std::uint64_t sync = 0;  // the last Sync that wanted it
    };
    bool Control(int op, int fd, short events);
    bool Watch(int fd, Entry& entry, std::uint64_t serial, short events);

    int m_Fd = -1;
    std::vector<Entry> m_Entries;  // by descriptor number (they are small)
    std::vector<int> m_Members;    // the descriptors in the set
    std::vector<epoll_event> m_Ready;
    std::uint64_t m_Sync = 0;
};

}  // namespace win
