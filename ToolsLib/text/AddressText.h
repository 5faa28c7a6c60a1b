// Conversions between address text and binary addresses. IPv4 addresses are
// 32-bit host-order integers (1.2.3.4 is 0x01020304); IPv6 addresses are 16
// bytes in network order.
#pragma once
#include <cstdint>

// 0 when the whole text is a dotted quad, -1 otherwise; writes only on success.
int ParseIpv4(const char* text, std::uint32_t* address);
// Characters taken by the quad when its fourth number is followed by the end
// of the text or one of `terminators`; -1 otherwise.
int ParseDottedQuad(const char* text, const char* terminators, std::uint32_t* address);
// Writes "%d.%d.%d.%d" (16 bytes suffice); a null buffer is returned unchanged.
char* FormatIpv4(char* buffer, std::uint32_t address);
// Writes the IPv6 text (buffer of at least 40 bytes); the first zero run
// becomes the double colon.
char* FormatIpv6(char* buffer, const unsigned char* addr16);
// Characters consumed (the whole text) or -1; writes only on success.
int ParseIpv6(const char* text, unsigned char* addr16);
