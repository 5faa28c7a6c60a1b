// What the layer knows of each socket: its selected network events, their
// record, and the conditions that may be recorded next. Windows records a
// network event once and re-enables it only on the calls that consume it;
// these records reproduce that on top of poll()'s level-triggered view.
#pragma once
#include "platform/LayerHeader.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/MulticastHome.h"
#include "platform/linux/Serial.h"
#include "platform/linux/Sockets.h"

namespace win {

class Event;

struct SocketRecord {
    SocketRecord(int socketFd, bool isStream, bool isConnected)
        : fd(socketFd), stream(isStream), connected(isConnected) {}

    // The poll() events that would record a selected, not yet recorded event;
    // 0 when there is nothing to wait for.
    short PollEvents() const;
    // Records the conditions that `revents` shows and signals the event;
    // true when something was recorded.
    bool Record(short revents);
    // Records what holds right now (one poll() that does not wait).
    bool RecordNow();
    // Records what holds, unless the calling thread's last wait has just
    // polled the socket for everything that may be recorded now: what that
    // wait saw is already recorded.
    void RecordUnlessFresh();
    // The calling thread's last wait polled the socket for data and saw
    // nothing at all, and nothing was received since.
    bool SawNoData() const;
    // The wait `wait` has polled the socket and recorded what it saw
    // (`quiet`: nothing).
    void Polled(std::uint64_t wait, bool quiet) {
        polledBy = wait;
        polledEvents = PollEvents();
        polledQuiet = quiet;
    }
    // Moves the socket to `event` (null: to none).
    void Associate(Event* event);

    const int fd;
    const std::uint64_t serial = NewSerial();  // tells it apart from a later socket on the same fd
    const bool stream;
    Event* event = nullptr;
    LONG selected = 0;
    LONG recorded = 0;
    int errors[FD_MAX_EVENTS] = {};
    bool readEnabled = true;      // FD_READ may be recorded (re-enabled by receives)
    bool writeEnabled = false;    // FD_WRITE may be recorded (an edge: see the setters)
    bool connectPending = false;  // a connect whose outcome is not yet known
    bool connected;               // stream: a connection exists or existed
    bool closeRecorded = false;   // FD_CLOSE is recorded at most once
    std::uint64_t polledBy = 0;   // the wait that polled it last (see Polled)
    short polledEvents = 0;       // what may be recorded after that wait
    bool polledQuiet = false;     // that wait saw nothing on the socket
    MulticastHome multicast;      // what its sends to IPv4 groups depend on

private:
    bool IsFresh() const;
    void CompleteConnect();
    bool HasData(short revents) const;
    void Add(LONG bit, int error);
};

// Every socket the layer has seen, by descriptor (descriptor numbers are
// small: the table is indexed by them). All records, and the socket lists of
// the events, are guarded by Lock().
class SocketTable {
public:
    static SocketTable& Instance();

    std::mutex& Lock() { return m_Lock; }
    SocketRecord* Find(int fd);
    // Also learns of sockets the layer did not create; null for a descriptor
    // that is no socket.
    SocketRecord* FindOrAdd(int fd);
    SocketRecord* Add(int fd, bool stream);
    void Remove(int fd);
    // The event is going away: its sockets no longer signal anything.
    void DetachEvent(Event* event);

private:
    std::mutex m_Lock;
    std::vector<std::unique_ptr<SocketRecord>> m_Records;
};

}  // namespace win
