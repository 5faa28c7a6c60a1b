/*
 * Turns the sockets behind a wait's events into poll entries, then feeds what the poll reported
 * back into the socket records. Add runs once per wait, Record after a poll, and m_Owners links
 * the two by index. Both touch the records under the socket table's lock, which is not held while
 * the wait sleeps.
 */
#include "platform/linux/SocketWait.h"

#include "platform/linux/SocketRecord.h"

namespace win {
namespace {

thread_local std::uint64_t t_LastWait = 0;

}  // namespace

std::uint64_t LastWaitOfThread() { return t_LastWait; }
void SetLastWaitOfThread(std::uint64_t wait) { t_LastWait = wait; }

void SocketWait::Add(const HANDLE* handles, DWORD count, std::vector<pollfd>& fds,
                     std::vector<std::uint64_t>& serials) {
    // Owner k belongs to fds[k], so `fds` must come in empty: entries already there would shift
    // the pairing Record relies on.
    m_Owners.clear();
    SocketTable& table = SocketTable::Instance();
    // Locked only at the first event with sockets, so other waits never take the table's lock.
    std::unique_lock<std::mutex> guard(table.Lock(), std::defer_lock);
    for (DWORD i = 0; i < count; ++i) {
        Event* event = AsEvent(handles[i]);
        if (event == nullptr || !event->hasSockets) continue;
        if (!guard.owns_lock()) guard.lock();
        for (const SocketRecord* record : event->sockets) {
            const short events = record->PollEvents();
            if (events == 0) continue;
            fds.push_back(pollfd{record->fd, events, 0});
            serials.push_back(record->serial);
            m_Owners.push_back(event);
        }
    }
}

void SocketWait::Record(std::vector<pollfd>& fds, std::size_t count, std::uint64_t wait) {
    SocketTable& table = SocketTable::Instance();
    std::lock_guard<std::mutex> guard(table.Lock());
    for (std::size_t k = 0; k < count; ++k) {
        pollfd& entry = fds[k];
        if (entry.fd < 0) continue;
        // The socket may have been closed or moved while the wait slept.
        SocketRecord* record = table.Find(entry.fd);
        // A descriptor number reused by a socket of another event is still found; the owner
        // comparison rejects it.
        if (record == nullptr || record->event != m_Owners[k] ||
            (entry.revents != 0 && !record->Record(entry.revents))) {
            entry.fd = -1;  // poll() skips negative descriptors
        } else {
            record->Polled(wait, entry.revents == 0);
        }
        entry.revents = 0;
    }
}

}  // namespace win
