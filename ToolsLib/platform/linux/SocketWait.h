// The socket half of a wait: an event associated with sockets is signalled as
// soon as one of them shows a selected, not yet recorded condition, so a wait
// polls those sockets together with the handles' own descriptors.
#pragma once
#include "platform/LayerHeader.h"
#include <poll.h>

#include <cstdint>
#include <vector>

#include "platform/linux/Event.h"

namespace win {

struct SocketRecord;

class SocketWait {
public:
    // Appends to `fds` one entry per socket associated with an event among
    // the handles that has something to wait for, and its serial to `serials`.
    void Add(const HANDLE* handles, DWORD count, std::vector<pollfd>& fds, std::vector<std::uint64_t>& serials);
    // Records what the socket entries (the first `count`) report, which sets
    // their events, and marks the sockets polled by the wait `wait`. An entry
    // that reported something without recording anything is left out of the
    // next poll of this wait, so that a wait never spins.
    void Record(std::vector<pollfd>& fds, std::size_t count, std::uint64_t wait);

private:
    std::vector<Event*> m_Owners;  // the event of each socket entry
};

// The number of the calling thread's last wait if it ended signalled after
// polling its sockets (their records then hold what it saw), else 0.
std::uint64_t LastWaitOfThread();
void SetLastWaitOfThread(std::uint64_t wait);

}  // namespace win
