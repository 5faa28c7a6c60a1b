#include <cstdlib>
#include <cstring>

#include "errors/SocketErrors.h"
#include "net/Socket.h"
#include "text/AddressText.h"
#include "text/ZunString.h"

namespace {

// The port text as "%d" reads it (no number gives 0), cut to 16 bits.
unsigned short ReadPort(const char* text) { return static_cast<unsigned short>(std::strtol(text, nullptr, 10)); }

}  // namespace

unsigned CZunSocket::ResolveHost(const char* host, unsigned short* port) {
    std::uint32_t address = 0;
    const int quad = ParseDottedQuad(host, ":", &address);
    if (quad >= 0) {
        if (host[quad] == ':' && port) *port = ReadPort(host + quad + 1);
        return address;
    }
    CZunString name(host);
    const char* colon = port ? std::strrchr(host, ':') : nullptr;
    if (colon) name = CZunString(host, int(colon - host));
    const win::hostent* entry = win::gethostbyname(name.GetBuffer());
    if (!entry) {
        const CZunString message = CZunString::FormatNew("gethostbyname(\"%S\")", &name);
        throw XTOOSockDnsErr(message.GetBuffer(), GetName());
    }
    // The port only once the name is found: a failure changes nothing.
    if (colon) *port = ReadPort(colon + 1);
    std::uint32_t first;
    std::memcpy(&first, entry->h_addr_list[0], sizeof first);
    return win::ntohl(first);
}
