// Turns the bytes a terminal sends for its keys into the key codes of the PC
// console: plain bytes stay as they are (but DEL, the Backspace key, is 0x08,
// and NUL, Ctrl+@, the extended key 0, 3); the escape sequences of the cursor
// and function keys become a prefix code (0xE0 or 0) followed by the key's
// code, as the PC keyboard gives them (Ctrl+F10: 0, 0x67).
#pragma once
#include <cstddef>
#include <deque>
#include <string>

namespace win {

class KeyDecoder {
public:
    using Codes = std::deque<unsigned char>;

    // Appends the codes of every complete key in the bytes to `codes`. An
    // escape sequence cut off at the end is held for the next call.
    void Feed(const unsigned char* bytes, std::size_t count, Codes& codes);
    // Stops waiting for the rest of a held sequence: its bytes are keys of
    // their own (a lone Escape key, for one).
    void Release(Codes& codes);
    bool Holding() const { return !m_Held.empty(); }

private:
    void TakePlain(unsigned char byte, Codes& codes);
    void Take(unsigned char byte, Codes& codes);
    void Complete(Codes& codes);

    std::string m_Held;  // the escape sequence read so far
};

}  // namespace win
