#include "text/AddressText.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Value of a hexadecimal digit, -1 for any other character; `upper` tells
// which case its letter has.
int HexValue(char c, bool* upper) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') {
        *upper = false;
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        *upper = true;
        return c - 'A' + 10;
    }
    return -1;
}

// Reads one IPv6 group at *p: one to four hexadecimal digits whose letters
// share one case (a letter of the other case ends the group). Advances *p;
// false for an empty or over-long group.
bool ReadGroup(const char** p, unsigned* value) {
    const char* s = *p;
    int caseSeen = -1;  // -1 no letter yet, else 0 lower / 1 upper
    unsigned v = 0;
    int digits = 0;
    for (;; ++s, ++digits) {
        bool upper = false;
        int d = HexValue(*s, &upper);
        if (d < 0) break;
        if (d >= 10) {
            if (caseSeen >= 0 && caseSeen != int(upper)) break;
            caseSeen = upper;
        }
        if (digits == 4) return false;
        v = v * 16 + unsigned(d);
    }
    if (digits == 0) return false;
    *p = s;
    *value = v;
    return true;
}

// The IPv6 address being parsed: the words before the double colon, and
// those after it (kept apart until the end, where they move to the tail).
struct Ipv6Words {
    unsigned head[8] = {};
    int nHead = 0;
    unsigned tail[8] = {};
    int nTail = 0;
    bool gap = false;

    int InUse() const { return nHead + (gap ? 1 : 0) + nTail; }

    // True when every word in use is zero except the last, which is ffff:
    // the place where an IPv4-mapped dotted quad may follow.
    bool BeforeMappedQuad() const {
        unsigned words[8] = {};
        int n = 0;
        for (int i = 0; i < nHead; ++i) words[n++] = head[i];
        if (gap) words[n++] = 0;
        for (int i = 0; i < nTail; ++i) words[n++] = tail[i];
        if (n == 0 || words[n - 1] != 0xFFFF) return false;
        for (int i = 0; i + 1 < n; ++i)
            if (words[i] != 0) return false;
        return true;
    }

    void AddQuad(std::uint32_t quad, bool afterGap) {
        unsigned* words = afterGap ? tail : head;
        int& n = afterGap ? nTail : nHead;
        words[n++] = quad >> 16;
        words[n++] = quad & 0xFFFF;
    }

    void Store(unsigned char* addr16) const {
        unsigned words[8] = {};
        for (int i = 0; i < nHead; ++i) words[i] = head[i];
        for (int i = 0; i < nTail; ++i) words[8 - nTail + i] = tail[i];
        for (int i = 0; i < 8; ++i) {
            addr16[2 * i] = static_cast<unsigned char>(words[i] >> 8);
            addr16[2 * i + 1] = static_cast<unsigned char>(words[i]);
        }
    }
};

// Tries a dotted quad at *p that ends the address; advances *p on success.
bool TryQuad(const char** p, bool bracketed, Ipv6Words* words, bool afterGap) {
    std::uint32_t quad = 0;
    int n = ParseDottedQuad(*p, bracketed ? "]" : "", &quad);
    if (n < 0) return false;
    *p += n;
    words->AddQuad(quad, afterGap);
    return true;
}

// The words before the double colon. Returns false on a malformed text;
// stops at ':' (the double colon) or after eight words.
bool ParseHead(const char** pp, const char* end, bool bracketed, Ipv6Words* words) {
    const char* p = *pp;
    for (int i = 0; i < 8; ++i) {
        if (*p == ':') break;
        if (i == 6 && words->BeforeMappedQuad() && TryQuad(&p, bracketed, words, false)) break;
        unsigned v = 0;
        if (!ReadGroup(&p, &v)) return false;
        words->head[words->nHead++] = v;
        if (i < 7) {
            if (*p != ':') return false;
            ++p;
        } else if (p != end) {
            return false;
        }
    }
    *pp = p;
    return true;
}

// The words after the double colon, up to the end of the address.
bool ParseTail(const char** pp, const char* end, bool bracketed, Ipv6Words* words) {
    const char* p = *pp;
    bool colonAfterGroup = false;
    while (words->InUse() < 8) {
        if (p == end) {
            if (colonAfterGroup) return false;
            break;
        }
        if (*p == ':') return false;
        if (words->nTail > 0 && words->InUse() < 7 && words->BeforeMappedQuad() &&
            TryQuad(&p, bracketed, words, true))
            break;
        unsigned v = 0;
        if (!ReadGroup(&p, &v)) return false;
        words->tail[words->nTail++] = v;
        colonAfterGroup = false;
        if (p == end) continue;
        if (*p != ':' || words->InUse() == 8) return false;
        ++p;
        colonAfterGroup = true;
    }
    *pp = p;
    return true;
}

}  // namespace

int ParseDottedQuad(const char* text, const char* terminators, std::uint32_t* address) {
    if (!text) return -1;
    std::uint32_t result = 0;
    int i = 0;
    for (int part = 0; part < 4; ++part) {
        if (!IsDigit(text[i])) return -1;
        unsigned value = 0;
        while (IsDigit(text[i]) && value < 256) value = value * 10 + unsigned(text[i++] - '0');
        if (value > 255) return -1;
        char next = text[i];
        if (part < 3) {
            if (next != '.') return -1;
        } else if (next != '\0' && !(terminators && std::strchr(terminators, next))) {
            return -1;
        }
        result = result * 256 + value;
        if (part < 3) ++i;
    }
    *address = result;
    return i;
}

int ParseIpv4(const char* text, std::uint32_t* address) {
    return ParseDottedQuad(text, nullptr, address) < 0 ? -1 : 0;
}

char* FormatIpv4(char* buffer, std::uint32_t address) {
    if (!buffer) return buffer;
    std::snprintf(buffer, 16, "%d.%d.%d.%d", int(address >> 24), int((address >> 16) & 0xFF),
                  int((address >> 8) & 0xFF), int(address & 0xFF));
    return buffer;
}

char* FormatIpv6(char* buffer, const unsigned char* addr16) {
    static const char kHex[] = "0123456789abcdef";
    char* out = buffer;
    bool runWritten = false;
    int runLength = 0;
    for (int i = 0; i < 8; ++i) {
        unsigned word = unsigned(addr16[2 * i]) << 8 | addr16[2 * i + 1];
        if (word == 0 && !runWritten) {
            if (runLength == 0) *out++ = ':';
            ++runLength;
            continue;
        }
        if (i > 0) *out++ = ':';
        bool digitSeen = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned d = (word >> shift) & 0xF;
            if (d == 0 && !digitSeen && shift > 0) continue;
            digitSeen = true;
            *out++ = kHex[d];
        }
        if (runLength > 0) {
            runWritten = true;
            runLength = 0;
        }
    }
    if (runLength == 1) *out++ = '0';
    if (runLength > 1) *out++ = ':';
    *out = '\0';
    return buffer;
}

int ParseIpv6(const char* text, unsigned char* addr16) {
    if (!text) return -1;
    const char* p = text;
    const char* end = nullptr;
    bool bracketed = *p == '[';
    if (bracketed) {
        ++p;
        end = std::strchr(p, ']');
        if (!end) return -1;
    } else {
        end = p + std::strlen(p);
    }

    Ipv6Words words;
    if (!ParseHead(&p, end, bracketed, &words)) return -1;
    if (words.nHead < 8) {
        if (words.nHead == 0) {
            // A leading colon must be a double colon, which then stands for
            // the zero words from word 0 on (so ::1:2:3:4:5:6:7 has room for
            // its seven groups, as FormatIpv6 writes it).
            if (p[1] != ':') return -1;
            p += 2;
        } else {
            ++p;
        }
        words.gap = true;
        if (!ParseTail(&p, end, bracketed, &words)) return -1;
    }
    if (p != end) return -1;
    if (bracketed) ++p;
    if (*p != '\0') return -1;
    words.Store(addr16);
    return int(p - text);
}
