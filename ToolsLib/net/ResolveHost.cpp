/*
 * Turns a host text into an IPv4 address, asking the system resolver only when the text is not
 * already a dotted quad.
 */
#include <cstring>

#include "errors/SocketErrors.h"
#include "net/Socket.h"
#include "text/ServerText.h"

unsigned CZunSocket::ResolveHost(const char* host, unsigned short* port) {
    const SServerText server = SplitServerText(host, port != nullptr);
    std::uint32_t address = server.address;
    if (!server.bQuad) {
        const win::hostent* entry = win::gethostbyname(server.name.GetBuffer());
        if (!entry) {
            const CZunString message = CZunString::FormatNew("gethostbyname(\"%S\")", &server.name);
            throw XTOOSockDnsErr(message.GetBuffer(), GetName());
        }
        // Only the first address is used. The bytes 127, 0, 0, 1 come out of ntohl as 0x7F000001.
        std::uint32_t first;
        std::memcpy(&first, entry->h_addr_list[0], sizeof first);
        address = win::ntohl(first);
    }
    // The port only once the name is found: a failure changes nothing.
    if (server.bPort) *port = server.port;
    return address;
}
