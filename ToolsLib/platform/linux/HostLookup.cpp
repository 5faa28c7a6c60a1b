// Host lookup through the thread-safe resolver.
#include <string>
#include <vector>

#include "platform/linux/NativeNet.h"  // before the layer's names: it clears the system's away
#include "platform/linux/SocketFail.h"

namespace win {
namespace {

// The answer of the calling thread's last lookup, which its hostent points into.
struct HostAnswer {
    std::string name;
    std::vector<in_addr> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
    hostent entry{};
};
thread_local HostAnswer t_Answer;

}  // namespace

hostent* gethostbyname(const char* name) {
    ::addrinfo hints{};
    hints.ai_family = posix::kAfInet;
    hints.ai_socktype = posix::kSockStream;  // one answer per address
    hints.ai_flags = AI_CANONNAME;
    ::addrinfo* result = nullptr;
    if (name == nullptr || getaddrinfo(name, nullptr, &hints, &result) != 0) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    HostAnswer& answer = t_Answer;
    answer.name = result->ai_canonname ? result->ai_canonname : name;
    answer.addresses.clear();
    for (const ::addrinfo* a = result; a != nullptr; a = a->ai_next)
        answer.addresses.push_back(in_addr{reinterpret_cast<const ::sockaddr_in*>(a->ai_addr)->sin_addr.s_addr});
    freeaddrinfo(result);
    answer.addressList.clear();
    for (in_addr& address : answer.addresses) answer.addressList.push_back(reinterpret_cast<char*>(&address));
    answer.addressList.push_back(nullptr);
    answer.entry.h_name = &answer.name[0];
    answer.entry.h_aliases = answer.aliases;
    answer.entry.h_addrtype = AF_INET;
    answer.entry.h_length = sizeof(in_addr);
    answer.entry.h_addr_list = answer.addressList.data();
    return &answer.entry;
}

}  // namespace win
