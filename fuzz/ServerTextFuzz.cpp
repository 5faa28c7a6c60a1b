// The server text of a connect, split as ResolveHost splits it (no lookup):
// the input up to its first zero byte is the text, split with and without a
// port. A quad is what ParseDottedQuad takes; a name and its port put back
// together give the text again, the port coming after the last colon; a short
// decimal port is its number's low 16 bits.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "text/AddressText.h"
#include "text/ServerText.h"

namespace {

std::string NameOf(const SServerText& server) {
    const char* name = server.name.GetBuffer();
    return name ? std::string(name, std::size_t(server.name.GetLength())) : std::string();
}

void CheckPort(const SServerText& server, const char* portText) {
    const std::size_t length = std::strlen(portText);
    if (length == 0 || length > 5 || std::strspn(portText, "0123456789") != length) return;
    Check(server.port == (std::atoi(portText) & 0xFFFF), "a decimal port is its number's low 16 bits");
}

void CheckQuad(const SServerText& server, const char* text, bool takePort) {
    std::uint32_t address = 0;
    const int quad = ParseDottedQuad(text, ":", &address);
    Check(quad >= 0 && server.address == address, "a quad is the address ParseDottedQuad reads");
    Check(NameOf(server).empty(), "a quad has no name to look up");
    Check(server.bPort == (takePort && text[quad] == ':'), "a quad's port follows its colon");
    if (server.bPort) CheckPort(server, text + quad + 1);
}

void CheckName(const SServerText& server, const std::string& text, bool takePort) {
    std::uint32_t address = 0;
    Check(ParseDottedQuad(text.c_str(), ":", &address) < 0 && server.address == 0, "a name is no quad");
    const std::string name = NameOf(server);
    const std::size_t colon = text.rfind(':');
    Check(server.bPort == (takePort && colon != std::string::npos), "a port is taken after a colon, when asked");
    if (!server.bPort) {
        Check(name == text, "without a port the whole text is the name");
        return;
    }
    Check(name == text.substr(0, colon), "the name is the text before its last colon");
    CheckPort(server, text.c_str() + colon + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = InputText(data, size);
    const std::string text = input.c_str();
    for (const bool takePort : {false, true}) {
        const SServerText server = SplitServerText(text.c_str(), takePort);
        if (server.bQuad) {
            CheckQuad(server, text.c_str(), takePort);
        } else {
            CheckName(server, text, takePort);
        }
    }
    return 0;
}
