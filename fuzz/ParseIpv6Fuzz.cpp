// IPv6 text: any text either fails and leaves the address alone, or is taken
// whole; what FormatIpv6 writes always reads back to the same bytes, bare and
// in brackets.
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "text/AddressText.h"

namespace {

void CheckReadsBack(const unsigned char* addr16) {
    char text[40];
    FormatIpv6(text, addr16);
    int length = int(std::strlen(text));
    Check(length <= 39, "written IPv6 text fits 39 characters");
    unsigned char again[16];
    Check(ParseIpv6(text, again) == length, "written IPv6 text parses whole");
    Check(std::memcmp(again, addr16, 16) == 0, "written IPv6 text gives the same bytes");
    std::string bracketed = "[" + std::string(text) + "]";
    Check(ParseIpv6(bracketed.c_str(), again) == length + 2, "bracketed text parses whole");
    Check(std::memcmp(again, addr16, 16) == 0, "bracketed text gives the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input = InputText(data, size);
    const char* text = input.c_str();
    unsigned char addr16[16];
    std::memset(addr16, 0xA5, sizeof addr16);
    int n = ParseIpv6(text, addr16);
    if (n < 0) {
        for (unsigned char b : addr16) Check(b == 0xA5, "a failed parse leaves the address untouched");
    } else {
        Check(std::size_t(n) == std::strlen(text), "a parse takes the whole text");
        CheckReadsBack(addr16);
    }
    if (size >= 16) CheckReadsBack(data);
    return 0;
}
