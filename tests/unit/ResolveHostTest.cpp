// ResolveHost: dotted quads without a lookup, the port after the colon, and
// names looked up through hosts entries of the test's own. The test process
// takes a mount namespace of its own and puts its hosts file and a
// files-only resolver order over the system's, so no lookup leaves it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "PlatformSocketPeers.h"
#include "errors/SocketErrors.h"
#include "net/SockThread.h"
#include "net/Socket.h"

namespace {

constexpr unsigned kPeer = 0x0A090807;  // 10.9.8.7, the hosts entry of "zunpeer"

bool WriteFile(const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fputs(text, f) >= 0;
    return std::fclose(f) == 0 && ok;
}

bool BindOver(const std::string& file, const char* target) {
    return mount(file.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

class NamedSocket : public CZunSocket {
public:
    NamedSocket(CZunFdSockets* registry, const char* name)
        : CZunSocket(registry, win::AF_INET, win::SOCK_DGRAM, win::IPPROTO_UDP), m_Name(name) {}
    const char* GetName() override { return m_Name; }
    const char* m_Name;
};

class ResolveHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(unshare(CLONE_NEWNS), 0);
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        // Tests of this program run side by side: each process has its own files.
        const std::string stem = ::testing::TempDir() + "zun_resolve_" + std::to_string(getpid());
        ASSERT_TRUE(WriteFile(stem + "_hosts", "127.0.0.1 localhost\n10.9.8.7 zunpeer\n"));
        ASSERT_TRUE(WriteFile(stem + "_nsswitch", "hosts: files\n"));
        ASSERT_TRUE(BindOver(stem + "_hosts", "/etc/hosts"));
        ASSERT_TRUE(BindOver(stem + "_nsswitch", "/etc/nsswitch.conf"));
    }

    peers::WinsockSession session;
    CZunSockThread thread{nullptr};
    NamedSocket socket{thread.GetFdSockets(), "tester"};
};

struct Resolved {
    const char* text;
    unsigned address;
    int port;  // what the caller's port holds afterwards; it starts at 77
};

TEST_F(ResolveHostTest, TextWithPortPointerGivesAddressAndPort) {
    const Resolved cases[] = {
        {"10.0.0.1:8080", 0x0A000001, 8080},   // a quad: no lookup
        {"10.0.0.1", 0x0A000001, 77},          // no port: the caller's stays
        {"10.0.0.1:", 0x0A000001, 0},          // a colon alone reads as 0
        {"10.0.0.1:abc", 0x0A000001, 0},       // no number reads as 0
        {"10.0.0.1:70000", 0x0A000001, 4464},  // low 16 bits
        {"192.168.001.255:1", 0xC0A801FF, 1},
        {"zunpeer", kPeer, 77},
        {"zunpeer:23", kPeer, 23},  // the name alone is looked up
        {"localhost:7", 0x7F000001, 7},
        {":5999", 0x7F000001, 5999},  // an empty name is the local host, here loopback alone
    };
    for (const Resolved& c : cases) {
        unsigned short port = 77;
        EXPECT_EQ(socket.ResolveHost(c.text, &port), c.address) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST_F(ResolveHostTest, WithoutPortPointerTheWholeTextIsLookedUp) {
    EXPECT_EQ(socket.ResolveHost("10.0.0.1:8080"), 0x0A000001u);
    EXPECT_EQ(socket.ResolveHost("zunpeer"), kPeer);
    try {
        socket.ResolveHost("zunpeer:23");
        ADD_FAILURE() << "a name with its port is no host name";
    } catch (const XTOOSockDnsErr& e) {
        EXPECT_EQ(std::string(e.GetText()).rfind("tester:gethostbyname(\"zunpeer:23\") WSAHOST_NOT_FOUND", 0), 0u)
            << e.GetText();
    }
}

struct Failed {
    const char* text;
    const char* name;  // the name the error reports
};

TEST_F(ResolveHostTest, UnknownNameThrowsDnsErrorWithTheCutNameAndKeepsThePort) {
    const Failed cases[] = {
        {"nosuchhost", "nosuchhost"},
        {"nosuchhost:23", "nosuchhost"},
        {"1.2.3.4.5:9", "1.2.3.4.5"},  // no quad: looked up as a name
    };
    for (const Failed& c : cases) {
        unsigned short port = 77;
        try {
            socket.ResolveHost(c.text, &port);
            ADD_FAILURE() << c.text << " resolved";
        } catch (const XTOOSockDnsErr& e) {
            const std::string expected = std::string("tester:gethostbyname(\"") + c.name + "\") WSAHOST_NOT_FOUND";
            EXPECT_EQ(std::string(e.GetText()).rfind(expected, 0), 0u) << e.GetText();
            EXPECT_EQ(e.GetErrorCode(), win::WSAHOST_NOT_FOUND);
        }
        EXPECT_EQ(port, 77) << c.text;
    }
}

TEST_F(ResolveHostTest, SocketWithoutNameGivesUnprefixedText) {
    socket.m_Name = nullptr;
    try {
        socket.ResolveHost("nosuchhost");
        ADD_FAILURE() << "resolved";
    } catch (const XTOOSockErr& e) {
        EXPECT_EQ(std::string(e.GetText()).rfind("gethostbyname(\"nosuchhost\") WSAHOST_NOT_FOUND", 0), 0u)
            << e.GetText();
    }
}

}  // namespace
