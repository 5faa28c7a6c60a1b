// Host lookup through the thread-safe resolver.
#include <ifaddrs.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "platform/linux/NativeNet.h"  // before the layer's names: it clears the system's away
#include "platform/linux/SocketFail.h"
#include "platform/linux/ThreadScratch.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

namespace {

// The answer of the calling thread's last lookup, which its hostent points into.
struct HostAnswer {
    std::string name;
    std::vector<in_addr> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
    hostent entry{};

    hostent* Entry() {
        addressList.clear();
        for (in_addr& address : addresses) addressList.push_back(reinterpret_cast<char*>(&address));
        addressList.push_back(nullptr);
        entry.h_name = &name[0];
        entry.h_aliases = aliases;
        entry.h_addrtype = AF_INET;
        entry.h_length = sizeof(in_addr);
        entry.h_addr_list = addressList.data();
        return &entry;
    }
};

// The calling thread's answer record; null, with the code set, when there is
// no memory for it.
HostAnswer* ThreadAnswer() {
    HostAnswer* answer = ThreadScratch<HostAnswer>::Get();
    if (!answer) WSASetLastError(WSAENOBUFS);
    return answer;
}

hostent* NotFound(int code = WSAHOST_NOT_FOUND) {
    WSASetLastError(code);
    return nullptr;
}

// The IPv4 addresses of the interfaces that are up: the loopback address
// only when there is no other, as Windows lists its own host.
bool FindLocalAddresses(std::vector<in_addr>& addresses) {
    ::ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    std::vector<in_addr> loopback;
    for (const ::ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != posix::kAfInet || !(i->ifa_flags & IFF_UP)) continue;
        const in_addr address{reinterpret_cast<const ::sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr};
        (i->ifa_flags & IFF_LOOPBACK ? loopback : addresses).push_back(address);
    }
    freeifaddrs(list);
    if (addresses.empty()) addresses = loopback;
    return !addresses.empty();
}

// The empty name stands for the local host.
hostent* LocalHost() {
    HostAnswer* answer = ThreadAnswer();
    if (!answer) return nullptr;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return NotFound();
    answer->name = name;
    answer->addresses.clear();
    if (!FindLocalAddresses(answer->addresses)) return NotFound();
    return answer->Entry();
}

}  // namespace

hostent* gethostbyname(const char* name) {
    if (name != nullptr && *name == 0) return LocalHost();
    ::addrinfo hints{};
    hints.ai_family = posix::kAfInet;
    hints.ai_socktype = posix::kSockStream;  // one answer per address
    hints.ai_flags = AI_CANONNAME;
    ::addrinfo* result = nullptr;
    if (name == nullptr) return NotFound();
    // A name server that fails or does not answer is a temporary failure.
    if (const int status = getaddrinfo(name, nullptr, &hints, &result); status != 0)
        return NotFound(status == EAI_AGAIN ? WSATRY_AGAIN : WSAHOST_NOT_FOUND);
    HostAnswer* answer = ThreadAnswer();
    if (!answer) {
        freeaddrinfo(result);
        return nullptr;
    }
    answer->name = result->ai_canonname ? result->ai_canonname : name;
    answer->addresses.clear();
    for (const ::addrinfo* a = result; a != nullptr; a = a->ai_next)
        answer->addresses.push_back(in_addr{reinterpret_cast<const ::sockaddr_in*>(a->ai_addr)->sin_addr.s_addr});
    freeaddrinfo(result);
    return answer->Entry();
}

}  // namespace win
