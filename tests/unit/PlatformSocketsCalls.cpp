// The socket calls' results and error codes, options, start-up and host
// lookup, inside the test's own network namespace.
#include <cstring>
#include <thread>

#include "PlatformSkips.h"
#include "PlatformSocketPeers.h"

// Inside namespace win, the layer's names win over the system's of the same
// spelling that the native peers bring in.
namespace win {
namespace {

using namespace peers;

class PlatformSocketsCalls : public ::testing::Test {
    WinsockSession m_Session;
};

constexpr ULONG kForeign = 0x0A090909;  // 10.9.9.9: no interface of this namespace has it

TEST_F(PlatformSocketsCalls, StartupAndCleanupPair) {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);  // an older version is served as asked
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);  // a later one gets the highest
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WSACleanup(), 0);  // the three above
    EXPECT_EQ(WSACleanup(), 0);  // the fixture's
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);  // for the fixture's cleanup
}

int BindTo(ULONG address, USHORT port, int length = sizeof(sockaddr_in), USHORT family = AF_INET) {
    Socket s{socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)};
    sockaddr_in a = Ipv4(address, port);
    a.sin_family = family;
    return bind(s, AsAddress(a), length);
}

int SetInt(SOCKET s, int level, int name, int value, int length = sizeof(int)) {
    return setsockopt(s, level, name, reinterpret_cast<const char*>(&value), length);
}

// Every failure leaves its Windows Sockets code in the thread's last error.
TEST_F(PlatformSocketsCalls, FailuresReportTheirCodes) {
    Socket bound{BoundUdp()};
    Socket tcp{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    static SOCKET s_Bound, s_Tcp;
    s_Bound = bound;
    s_Tcp = tcp;
    const struct {
        const char* what;
        int (*call)();
        int code;
        const char* wineDeparts = nullptr;  // how wine departs from the documented code, if it does
    } cases[] = {
        {"socket family", [] { return int(socket(7, SOCK_DGRAM, 0)); }, WSAEAFNOSUPPORT},
        {"socket type", [] { return int(socket(AF_INET, 9, 0)); }, WSAESOCKTNOSUPPORT},
        {"port in use", [] { return BindTo(kLoopback, LocalPort(s_Bound)); }, WSAEADDRINUSE},
        {"foreign address", [] { return BindTo(kForeign, 0); }, WSAEADDRNOTAVAIL,
         "wine binds to an address of no interface"},
        {"short address", [] { return BindTo(kLoopback, 0, 8); }, WSAEFAULT},
        {"unknown family", [] { return BindTo(kLoopback, 0, sizeof(sockaddr_in), 99); }, WSAEAFNOSUPPORT},
        {"recv unconnected",
         [] {
             char c;
             return recv(s_Tcp, &c, 1, 0);
         },
         WSAENOTCONN},
        {"send unconnected", [] { return send(s_Tcp, "x", 1, 0); }, WSAENOTCONN, "wine answers WSAECONNRESET"},
        {"out of band",
         [] {
             char c;
             return recv(s_Bound, &c, 1, 1);
         },
         WSAEOPNOTSUPP, "wine waits for a datagram"},
        {"unknown option", [] { return SetInt(s_Tcp, SOL_SOCKET, 0x1234, 1); }, WSAENOPROTOOPT},
        {"short option", [] { return SetInt(s_Tcp, SOL_SOCKET, SO_KEEPALIVE, 1, 2); }, WSAEFAULT,
         "wine takes an option value shorter than its type"},
        {"multicast interface", [] { return SetInt(s_Bound, IPPROTO_IP, IP_MULTICAST_IF, int(htonl(kForeign))); },
         WSAEADDRNOTAVAIL, "wine answers WSAEINVAL"},
        {"closed descriptor", [] { return closesocket(1000000); }, WSAENOTSOCK},
        {"select on no socket", [] { return WSAEventSelect(1000000, nullptr, 0); }, WSAENOTSOCK},
        {"select without event", [] { return WSAEventSelect(s_Bound, nullptr, FD_READ); }, WSAEINVAL},
        {"enumerate no socket",
         [] {
             WSANETWORKEVENTS events;
             return WSAEnumNetworkEvents(1000000, nullptr, &events);
         },
         WSAENOTSOCK},
    };
    SkippedCases skipped;
    for (const auto& c : cases) {
        if (skipped.Skip(c.wineDeparts && UnderWine(), c.what, c.wineDeparts)) continue;
        SCOPED_TRACE(c.what);
        WSASetLastError(0);
        EXPECT_EQ(c.call(), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), c.code);
    }
    skipped.Report();
}

// The options reach the system with their native names and values.
TEST_F(PlatformSocketsCalls, OptionsAreTranslated) {
    SKIP_ON_WINDOWS("nothing to translate: the options are the system's own");
    Socket tcp{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    const auto native = [&](int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        EXPECT_EQ(::getsockopt(tcp, level, name, &value, &length), 0);
        return value;
    };
    EXPECT_EQ(native(posix::kSolSocket, posix::kSoKeepAlive), 0);
    EXPECT_EQ(native(posix::kIpProtoTcp, posix::kTcpNoDelay), 0);
    EXPECT_EQ(SetInt(tcp, SOL_SOCKET, SO_KEEPALIVE, 1), 0);
    EXPECT_EQ(SetInt(tcp, IPPROTO_TCP, TCP_NODELAY, 1), 0);
    EXPECT_EQ(native(posix::kSolSocket, posix::kSoKeepAlive), 1);
    EXPECT_EQ(native(posix::kIpProtoTcp, posix::kTcpNoDelay), 1);
}

TEST_F(PlatformSocketsCalls, GetsocknameReadsBackTheBoundPort) {
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        Socket s{socket(AF_INET, type, 0)};
        const sockaddr_in any = Ipv4(INADDR_ANY, 0);
        ASSERT_EQ(bind(s, AsAddress(any), sizeof any), 0);
        sockaddr_in name{};
        int length = sizeof name;
        ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&name), &length), 0);
        EXPECT_EQ(length, 16);
        EXPECT_EQ(name.sin_family, AF_INET);
        EXPECT_NE(name.sin_port, 0);
        ::sockaddr_in nativeName{};
        socklen_t nativeLength = sizeof nativeName;
        ASSERT_EQ(::getsockname(s, reinterpret_cast<::sockaddr*>(&nativeName), &nativeLength), 0);
        EXPECT_EQ(name.sin_port, nativeName.sin_port);
        length = 8;
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&name), &length), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    }
}

std::string Dotted(const hostent* h, int index) {
    const auto* b = reinterpret_cast<const unsigned char*>(h->h_addr_list[index]);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

TEST_F(PlatformSocketsCalls, HostLookupAnswersIpv4Addresses) {
    const struct {
        const char* name;
        const char* first;
    } cases[] = {{"127.0.0.2", "127.0.0.2"}, {"localhost", "127.0.0.1"}, {"10.1.2.3", "10.1.2.3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hostent* h = gethostbyname(c.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->h_addrtype, AF_INET);
        EXPECT_EQ(h->h_length, 4);
        ASSERT_NE(h->h_addr_list[0], nullptr);
        EXPECT_EQ(Dotted(h, 0), c.first);
        EXPECT_NE(h->h_name, nullptr);
    }
}

// A name that exists nowhere, and one with a port, as a terminal hands it over
// without a port pointer: no answer, and as no name server answers here, a
// temporary failure (as Windows documents it for a server failure).
TEST_F(PlatformSocketsCalls, LookupThatNoNameServerAnswersIsATemporaryFailure) {
    SkippedCases skipped;
    for (const char* name : {"no-such-host.invalid", "zunpeer:23"}) {
        SCOPED_TRACE(name);
        if (skipped.Skip(UnderWine() && std::strchr(name, ':'), name,
                         "wine refuses a name with a colon without asking a name server (WSAHOST_NOT_FOUND)"))
            continue;
        WSASetLastError(0);
        EXPECT_EQ(gethostbyname(name), nullptr);
        EXPECT_EQ(WSAGetLastError(), WSATRY_AGAIN);
    }
    skipped.Report();
}

// The empty name is the local host: its name, and the addresses of its
// interfaces (loopback here, the namespace's only one).
TEST_F(PlatformSocketsCalls, EmptyNameGivesTheLocalHost) {
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    const hostent* h = gethostbyname("");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, name);
    EXPECT_EQ(h->h_addrtype, AF_INET);
    EXPECT_EQ(h->h_length, 4);
    ASSERT_NE(h->h_addr_list[0], nullptr);
    EXPECT_EQ(Dotted(h, 0), "127.0.0.1");
    EXPECT_EQ(h->h_addr_list[1], nullptr);
}

// Each thread keeps its own answer.
TEST_F(PlatformSocketsCalls, HostLookupIsPerThread) {
    const hostent* mine = gethostbyname("127.0.0.5");
    ASSERT_NE(mine, nullptr);
    std::string other;
    std::thread t([&] {
        const hostent* h = gethostbyname("127.0.0.9");
        if (h != nullptr) other = Dotted(h, 0);
    });
    t.join();
    EXPECT_EQ(other, "127.0.0.9");
    EXPECT_EQ(Dotted(mine, 0), "127.0.0.5");
}

}  // namespace
}  // namespace win
