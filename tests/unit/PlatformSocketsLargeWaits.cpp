// Waits over few and over many sockets: the layer polls the first and keeps
// the second in a set of its own across waits, which must follow the sockets
// that come and go between waits.
#include <memory>
#include <vector>

#include "PlatformSocketPeers.h"

namespace win {
namespace {

using namespace peers;

class PlatformSocketsLargeWaits : public ::testing::Test {
    WinsockSession m_Session;
};

// `count` datagram sockets, each with its own event, in the event loop's
// layout: the socket's event, then the never-signalled event.
struct Registry {
    explicit Registry(int count) {
        for (int i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<Socket>(BoundUdp()));
            events.push_back(std::make_unique<Event>());
            EXPECT_EQ(WSAEventSelect(*sockets[i], *events[i], FD_READ), 0);
            handles.insert(handles.end(), {*events[i], never});
        }
    }
    DWORD Wait(DWORD ms) { return WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, ms); }
    DWORD Slot(int socket) const { return WAIT_OBJECT_0 + 2 * DWORD(socket); }
    // Takes the datagram that signalled socket `i`.
    void Consume(int i) {
        EXPECT_EQ(Enumerate(*sockets[i], *events[i]).lNetworkEvents, FD_READ);
        char byte[8];
        EXPECT_GT(recv(*sockets[i], byte, sizeof byte, 0), 0);
    }

    Event never;
    std::vector<std::unique_ptr<Socket>> sockets;
    std::vector<std::unique_ptr<Event>> events;
    std::vector<HANDLE> handles;
};

// A Windows wait holds at most 64 handles (a registry there keeps 20
// sockets), so the wait beyond that is this layer's own.
#ifdef _WIN32
constexpr int kSocketCounts[] = {10};
#else
constexpr int kSocketCounts[] = {10, 200};
#endif

TEST_F(PlatformSocketsLargeWaits, SocketsComeAndGoBetweenWaits) {
    for (int count : kSocketCounts) {
        SCOPED_TRACE(count);
        Socket sender{BoundUdp()};
        Registry registry(count);
        EXPECT_EQ(registry.Wait(0), WAIT_TIMEOUT);

        // The lowest signalled index wins, the others follow.
        const int high = count - 1, middle = count / 2;
        ASSERT_EQ(SendTo(sender, *registry.sockets[high], "a"), 1);
        ASSERT_EQ(SendTo(sender, *registry.sockets[middle], "b"), 1);
        EXPECT_EQ(registry.Wait(10000), registry.Slot(middle));
        registry.Consume(middle);
        EXPECT_EQ(registry.Wait(10000), registry.Slot(high));
        registry.Consume(high);
        EXPECT_EQ(registry.Wait(0), WAIT_TIMEOUT);

        // A socket whose selection ended signals nothing; a socket closed
        // and a new one on its descriptor number, with its event, between two
        // waits: the number is watched for the new socket.
        ASSERT_EQ(WSAEventSelect(*registry.sockets[1], nullptr, 0), 0);
        ASSERT_EQ(SendTo(sender, *registry.sockets[1], "c"), 1);
        const SOCKET closed = *registry.sockets[3];
        registry.sockets[3] = nullptr;
        registry.sockets[3] = std::make_unique<Socket>(BoundUdp());
#ifndef _WIN32
        EXPECT_EQ(registry.sockets[3]->s, closed);  // the lowest free number: the case this test is about
#endif
        (void)closed;
        ASSERT_EQ(WSAEventSelect(*registry.sockets[3], *registry.events[3], FD_READ), 0);
        EXPECT_EQ(registry.Wait(20), WAIT_TIMEOUT);
        ASSERT_EQ(SendTo(sender, *registry.sockets[3], "d"), 1);
        EXPECT_EQ(registry.Wait(10000), registry.Slot(3));
        registry.Consume(3);

        // A socket added to the wait, in a new slot at the end.
        registry.sockets.push_back(std::make_unique<Socket>(BoundUdp()));
        registry.events.push_back(std::make_unique<Event>());
        ASSERT_EQ(WSAEventSelect(*registry.sockets.back(), *registry.events.back(), FD_READ), 0);
        registry.handles.insert(registry.handles.end(), {*registry.events.back(), registry.never});
        EXPECT_EQ(registry.Wait(0), WAIT_TIMEOUT);
        ASSERT_EQ(SendTo(sender, *registry.sockets.back(), "e"), 1);
        EXPECT_EQ(registry.Wait(10000), registry.Slot(count));
        registry.Consume(count);
        EXPECT_EQ(registry.Wait(0), WAIT_TIMEOUT);
    }
}

}  // namespace
}  // namespace win
