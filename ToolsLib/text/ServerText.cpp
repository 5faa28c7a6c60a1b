/*
 * Tries the text as a dotted quad first and otherwise treats it as a name, then reads the port
 * behind whichever colon was found.
 */
#include "text/ServerText.h"

#include <cstdlib>
#include <cstring>

#include "text/AddressText.h"

namespace {

unsigned short ReadPort(const char* text) { return static_cast<unsigned short>(std::strtol(text, nullptr, 10)); }

}  // namespace

SServerText SplitServerText(const char* text, bool takePort) {
    SServerText server;
    const int quad = ParseDottedQuad(text, ":", &server.address);
    server.bQuad = quad >= 0;
    const char* colon = nullptr;
    if (server.bQuad) {
        if (text[quad] == ':') colon = text + quad;
    } else {
        // The last colon counts, so "a:b:23" gives the name "a:b" and port 23 when takePort is
        // set.
        colon = std::strrchr(text, ':');
        server.name = colon && takePort ? CZunString(text, int(colon - text)) : CZunString(text);
    }
    server.bPort = colon && takePort;
    if (server.bPort) server.port = ReadPort(colon + 1);
    return server;
}
