#include "platform/linux/SocketRecord.h"

#include <algorithm>
#include <cerrno>

#include "platform/linux/Event.h"
#include "platform/linux/LastError.h"
#include "platform/linux/SocketWait.h"
#include "platform/linux/NativeNet.h"  // before the layer's names: it clears the system's away

namespace win {

using namespace linuxlayer;  // the layer's own names

short SocketRecord::PollEvents() const {
    short events = 0;
    if (connectPending) events |= POLLOUT;
    // A stream's end is readable too; POLLRDHUP tells it apart from data.
    if (readEnabled && (selected & FD_READ)) events |= stream ? POLLIN | POLLRDHUP : POLLIN;
    if (writeEnabled && (selected & FD_WRITE) && (connected || !stream)) events |= POLLOUT;
    if (!closeRecorded && (selected & FD_CLOSE) && stream && connected) events |= POLLRDHUP;
    return events;
}

bool SocketRecord::Record(short revents) {
    const LONG before = recorded;
    if (connectPending && (revents & (POLLOUT | POLLERR | POLLHUP))) CompleteConnect();
    if (readEnabled && (selected & FD_READ) && HasData(revents)) {
        Add(FD_READ_BIT, 0);
        readEnabled = false;
    }
    if (writeEnabled && (selected & FD_WRITE) && (revents & POLLOUT) && (connected || !stream)) {
        Add(FD_WRITE_BIT, 0);
        writeEnabled = false;
    }
    if (!closeRecorded && (selected & FD_CLOSE) && stream && connected && (revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        // Only a reset or an abort ends both directions (or raises an error);
        // the peer's orderly close ends its direction alone.
        Add(FD_CLOSE_BIT, (revents & (POLLHUP | POLLERR)) ? WSAECONNRESET : 0);
        closeRecorded = true;
    }
    if (recorded == before) return false;
    if (event != nullptr) event->GetSignal()->Set();
    return true;
}

bool SocketRecord::RecordNow() {
    pollfd p{fd, PollEvents(), 0};
    if (p.events == 0 || poll(&p, 1, 0) <= 0) return false;
    return Record(p.revents);
}

// A receive, a send that would block, a connect or a selection since that
// wait change what may be recorded: the wait's view no longer covers it.
bool SocketRecord::IsFresh() const {
    return polledBy != 0 && polledBy == LastWaitOfThread() && polledEvents == PollEvents();
}

void SocketRecord::RecordUnlessFresh() {
    if (!IsFresh()) RecordNow();
}

bool SocketRecord::SawNoData() const { return polledQuiet && (polledEvents & POLLIN) && IsFresh(); }

void SocketRecord::CompleteConnect() {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, posix::kSolSocket, posix::kSoError, &error, &length) != 0) error = errno;
    // The outcome is read late: a connection the peer already reset (or
    // closed and reset) was established all the same. Its end is FD_CLOSE's.
    if (error == ECONNRESET || error == EPIPE) error = 0;
    connectPending = false;
    if (error == 0) {
        connected = true;
        writeEnabled = true;
    }
    if (selected & FD_CONNECT) Add(FD_CONNECT_BIT, WsaErrorFromErrno(error));
}

// Data (or a datagram, or a datagram socket's pending error) is waiting. A
// stream at its end is readable for poll() without any data left.
bool SocketRecord::HasData(short revents) const {
    if (!stream) return revents & (POLLIN | POLLERR);
    if (!(revents & POLLIN)) return false;
    if (!(revents & (POLLRDHUP | POLLHUP | POLLERR))) return true;
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

void SocketRecord::Add(LONG bit, int error) {
    recorded |= 1 << bit;
    errors[bit] = error;
}

void SocketRecord::Associate(Event* target) {
    if (event == target) return;
    if (event != nullptr) {
        auto& list = event->sockets;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        event->hasSockets = !list.empty();
    }
    event = target;
    if (event != nullptr) {
        event->sockets.push_back(this);
        event->hasSockets = true;
    }
}

SocketTable& SocketTable::Instance() {
    static SocketTable* table = new SocketTable;  // never destroyed: threads may outlive static destruction
    return *table;
}

SocketRecord* SocketTable::Find(int fd) {
    return fd >= 0 && std::size_t(fd) < m_Records.size() ? m_Records[std::size_t(fd)].get() : nullptr;
}

SocketRecord* SocketTable::FindOrAdd(int fd) {
    if (SocketRecord* record = Find(fd)) return record;
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, posix::kSolSocket, posix::kSoType, &type, &length) != 0) return nullptr;
    SocketRecord* record = Add(fd, type == posix::kSockStream);
    record->multicast.Forget();
    if (record->stream) {
        ::sockaddr_storage peer;
        socklen_t peerLength = sizeof peer;
        record->connected = getpeername(fd, reinterpret_cast<::sockaddr*>(&peer), &peerLength) == 0;
    }
    return record;
}

SocketRecord* SocketTable::Add(int fd, bool stream) {
    if (std::size_t(fd) >= m_Records.size()) m_Records.resize(std::size_t(fd) + 1);
    auto& slot = m_Records[std::size_t(fd)];
    slot = std::make_unique<SocketRecord>(fd, stream, false);
    return slot.get();
}

void SocketTable::Remove(int fd) {
    SocketRecord* record = Find(fd);
    if (record == nullptr) return;
    record->Associate(nullptr);
    m_Records[std::size_t(fd)].reset();
}

void SocketTable::DetachEvent(Event* event) {
    for (SocketRecord* record : event->sockets) record->event = nullptr;
    event->sockets.clear();
    event->hasSockets = false;
}

}  // namespace win
