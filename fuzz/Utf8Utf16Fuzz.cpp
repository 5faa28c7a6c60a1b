// UTF-8 and UTF-16 conversions over any bytes. Every UTF-16 text survives the
// trip through UTF-8 unchanged and becomes one UTF-8 character per unit;
// character counts and offsets stay within the bytes.
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "platform/Platform.h"
#include "text/ZunString.h"

namespace {

void CheckUtf8Counts(const CZunString& text) {
    int length = text.GetLength();
    int count = text.Utf8Length();
    // (length + 3) / 4 is a quarter of the length rounded up, so 5 bytes must hold at least 2
    // characters.
    Check(count <= length && (length == 0 || count >= (length + 3) / 4), "each character takes 1 to 4 bytes");
    Check(text.Utf8Offset(0) == 0, "character 0 is at offset 0");
    Check(text.Utf8Offset(count) == length, "the offset after the last character is the length");
    Check(text.Utf8Offset(count + 1) == length, "offsets stop at the end");
    // For a single character this compares the offsets of characters 0 and 1, the latter being the
    // end of the text.
    int half = text.Utf8Offset(count / 2);
    Check(half >= 0 && half <= text.Utf8Offset(count / 2 + 1), "offsets grow with the character number");
}

void CheckFromUtf8(const CZunString& text) {
    CZunString wide = text.Utf8ToUtf16();
    int length = text.GetLength();
    int units = wide.GetLength() / 2;
    Check(wide.GetLength() % 2 == 0, "UTF-16 text has whole units");
    Check(units <= length && (length == 0 || units >= (length + 3) / 4), "each unit comes from 1 to 4 bytes");
    CheckUtf8Counts(text);
}

// Gets the raw input as well as the text from CheckFromWide, so both odd and even byte counts
// occur.
void CheckFromUtf16(const CZunString& wide) {
    CZunString utf8 = wide.Utf16ToUtf8();
    if (wide.GetLength() % 2 != 0) {
        Check(utf8.GetLength() == 0, "an odd byte count is no UTF-16 text");
        Check(wide.Utf16ToAnsi().GetLength() == 0, "an odd byte count has no ANSI text");
        return;
    }
    // A surrogate pair counts as two characters here, each half being converted by itself; this is
    // how an unpaired half can survive the trip.
    Check(utf8.Utf8Length() == wide.GetLength() / 2, "each unit becomes one UTF-8 character");
    Check(utf8.Utf8ToUtf16() == wide, "UTF-16 comes back unchanged through UTF-8");
    // Only run, with no check on what it returns.
    wide.Utf16ToAnsi();
}

// The units up to the first zero unit, borrowed and copied.
void CheckFromWide(const std::uint8_t* data, std::size_t size) {
    // One unit more than the input fills, zeroed by the vector, so the search for the end stops
    // even when the input has no zero unit. An input of 5 bytes gives two copied units and a zero;
    // the odd byte is dropped.
    std::vector<win::WCHAR> units(size / 2 + 1);
    std::memcpy(units.data(), data, size / 2 * 2);
    std::size_t n = 0;
    while (units[n] != 0) ++n;
    // Points into the vector, which must therefore outlive it.
    CZunString borrowed = CZunString::FromWide(units.data(), -1, true);
    CZunString copied = CZunString::FromWide(units.data(), -1, false);
    Check(borrowed.GetLength() == int(2 * n) && borrowed == copied, "FromWide takes the units before the zero");
    Check(n == 0 || borrowed.GetBuffer() == reinterpret_cast<const char*>(units.data()),
          "a borrowed text is not copied");
    CheckFromUtf16(borrowed);
}

}  // namespace

// Reads the same bytes three ways: as UTF-8, as UTF-16 of a given length, and as UTF-16 ended by a
// zero unit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CZunString bytes(data, int(size));
    CheckFromUtf8(bytes);
    CheckFromUtf16(bytes);
    CheckFromWide(data, size);
    return 0;
}
