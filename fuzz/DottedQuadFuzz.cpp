// Dotted quads: the input up to its first zero byte is the text, the bytes
// after it the terminator set. A quad ends at the end of the text or at a
// terminator, ParseIpv4 agrees with ParseDottedQuad without terminators, and
// what FormatIpv4 writes reads back.
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "text/AddressText.h"

namespace {

constexpr std::uint32_t kUntouched = 0xA5A5A5A5;

void CheckReadsBack(std::uint32_t address) {
    char text[16];
    Check(FormatIpv4(text, address) == text, "FormatIpv4 returns its buffer");
    std::uint32_t again = kUntouched;
    Check(ParseIpv4(text, &again) == 0 && again == address, "written quad reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input = InputText(data, size);
    const char* text = input.c_str();
    const char* terminators = SecondField(input);

    std::uint32_t address = kUntouched;
    int n = ParseDottedQuad(text, terminators, &address);
    if (n < 0) {
        Check(address == kUntouched, "a failed parse leaves the address untouched");
    } else {
        Check(std::size_t(n) <= std::strlen(text), "the quad lies within the text");
        Check(text[n] == '\0' || std::strchr(terminators, text[n]), "the quad ends at the end or a terminator");
        std::uint32_t prefix = kUntouched;
        Check(ParseIpv4(std::string(text, std::size_t(n)).c_str(), &prefix) == 0 && prefix == address,
              "the quad alone is a whole dotted quad of the same address");
        CheckReadsBack(address);
    }

    std::uint32_t plain = kUntouched, whole = kUntouched;
    int alone = ParseDottedQuad(text, "", &plain);
    Check((ParseIpv4(text, &whole) == 0) == (alone >= 0), "ParseIpv4 accepts what needs no terminator");
    Check(whole == plain, "ParseIpv4 gives the same address");

    if (size >= 4) {
        std::uint32_t raw;
        std::memcpy(&raw, data, sizeof raw);
        CheckReadsBack(raw);
    }
    Check(FormatIpv4(nullptr, 0) == nullptr, "a null buffer is returned unchanged");
    return 0;
}
