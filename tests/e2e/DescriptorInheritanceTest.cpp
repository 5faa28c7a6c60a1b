// What the tool inherits from the test that starts it: nothing. A socket of
// the test's that the tool (or, for the Windows build, the wine server and
// services it starts, which outlive it) kept would hold the socket's port
// after the test closed it, and a later case would find the port in use.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "DatagramPeer.h"
#include "Process.h"
#include "TcpPeer.h"

namespace {

using namespace std::chrono_literals;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A datagram socket bound to 127.0.0.1:port, inheritable or not; -1 when the
// port is taken.
int BoundDatagramSocket(int port, int flags) {
    const int fd = socket(AF_INET, SOCK_DGRAM | flags, 0);
    const sockaddr_in a = Loopback(port);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

TEST(DescriptorInheritance, NoProcessTheToolStartsKeepsTheTestsSocketsOrPipes) {
    const OwnDescriptors own;
    const int peerPort = 15901, inheritablePort = 15902;
    DatagramPeer peer("127.0.0.1", peerPort);
    ASSERT_TRUE(peer.Ok());
    TcpListener listener;
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    // Opened the way a careless peer might, without close-on-exec: the start
    // of the tool must not hand it on either.
    const int inheritable = BoundDatagramSocket(inheritablePort, 0);
    ASSERT_GE(inheritable, 0);
    {
        ChildProcess receiver({ZunnetPath(), "/udpr", "15903", "127.0.0.1"});
        ASSERT_TRUE(receiver.WaitForOutput("0 datagrams, 0 bytes received\n", 10s)) << receiver.Out();
        EXPECT_EQ(own.HeldElsewhere(), std::vector<std::string>{}) << "while the tool runs";
        receiver.Signal(SIGINT);
        ASSERT_TRUE(receiver.Wait(10s));
    }
    EXPECT_EQ(own.HeldElsewhere(), std::vector<std::string>{}) << "after the tool ended";
    close(pipe[0]);
    close(pipe[1]);
    close(inheritable);
    const int again = BoundDatagramSocket(inheritablePort, SOCK_CLOEXEC);
    EXPECT_GE(again, 0) << "the port of the test's closed socket is still held";
    if (again >= 0) close(again);
}

}  // namespace
