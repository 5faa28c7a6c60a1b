// The server text of a connect ("10.0.0.1:8080", "host:23", "host") split
// into what ResolveHost needs: a dotted quad, or the name to look up, and the
// port after the colon. No lookup is made here.
#pragma once
#include <cstdint>

#include "text/ZunString.h"

struct SServerText {
    bool bQuad = false;         // a dotted quad: no lookup
    std::uint32_t address = 0;  // the quad's address, host order
    CZunString name;            // the name to look up when it is no quad
    bool bPort = false;         // a port was taken from the text
    unsigned short port = 0;    // its low 16 bits ("%d"; no number gives 0)
};

// With `takePort`, the text after the quad's ':' or, for a name, after the
// last ':' is the port, and the name is cut before it; without, a name is the
// whole text, colon included.
SServerText SplitServerText(const char* text, bool takePort);
