#include "platform/KeyDecoder.h"

#include <vector>

namespace win {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDel = 0x7F;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kCtrlAt = 0x03;
constexpr unsigned char kCursorPrefix = 0xE0;
// Longer than any key's sequence: what grows beyond is no key.
constexpr std::size_t kLongestSequence = 16;

struct PcCode {
    unsigned char prefix, code;
};

// The codes of one key: plain, with Shift, with Ctrl, with Alt.
struct PcKey {
    PcCode plain, shift, ctrl, alt;
};

constexpr PcKey CursorKey(unsigned char code, unsigned char ctrl, unsigned char alt) {
    return {{kCursorPrefix, code}, {kCursorPrefix, code}, {kCursorPrefix, ctrl}, {0, alt}};
}

// F1 to F10 (n = 1..10).
constexpr PcKey FunctionKey(unsigned char n) {
    return {{0, static_cast<unsigned char>(0x3A + n)},
            {0, static_cast<unsigned char>(0x53 + n)},
            {0, static_cast<unsigned char>(0x5D + n)},
            {0, static_cast<unsigned char>(0x67 + n)}};
}

constexpr PcKey kUp = CursorKey(0x48, 0x8D, 0x98);
constexpr PcKey kDown = CursorKey(0x50, 0x91, 0xA0);
constexpr PcKey kRight = CursorKey(0x4D, 0x74, 0x9D);
constexpr PcKey kLeft = CursorKey(0x4B, 0x73, 0x9B);
constexpr PcKey kHome = CursorKey(0x47, 0x77, 0x97);
constexpr PcKey kEnd = CursorKey(0x4F, 0x75, 0x9F);
constexpr PcKey kInsert = CursorKey(0x52, 0x92, 0xA2);
constexpr PcKey kDelete = CursorKey(0x53, 0x93, 0xA3);
constexpr PcKey kPageUp = CursorKey(0x49, 0x84, 0x99);
constexpr PcKey kPageDown = CursorKey(0x51, 0x76, 0xA1);
constexpr PcKey kF[] = {FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4), FunctionKey(5),
                        FunctionKey(6), FunctionKey(7), FunctionKey(8), FunctionKey(9), FunctionKey(10)};
constexpr PcKey kF11 = {{kCursorPrefix, 0x85}, {kCursorPrefix, 0x87}, {kCursorPrefix, 0x89}, {kCursorPrefix, 0x8B}};
constexpr PcKey kF12 = {{kCursorPrefix, 0x86}, {kCursorPrefix, 0x88}, {kCursorPrefix, 0x8A}, {kCursorPrefix, 0x8C}};
constexpr PcKey kBackTab = {{0, 0x0F}, {0, 0x0F}, {0, 0x0F}, {0, 0x0F}};

// Keys named by the final byte of "ESC [ ..." or "ESC O ...".
const PcKey* KeyOfFinal(char final) {
    switch (final) {
        case 'A': return &kUp;
        case 'B': return &kDown;
        case 'C': return &kRight;
        case 'D': return &kLeft;
        case 'H': return &kHome;
        case 'F': return &kEnd;
        case 'P': return &kF[0];
        case 'Q': return &kF[1];
        case 'R': return &kF[2];
        case 'S': return &kF[3];
        case 'Z': return &kBackTab;
        default: return nullptr;
    }
}

// Keys named by the number of "ESC [ n ~".
const PcKey* KeyOfNumber(unsigned number) {
    static const PcKey* const keys[] = {
        nullptr, &kHome,  &kInsert, &kDelete, &kEnd,   &kPageUp, &kPageDown, &kHome,  &kEnd,
        nullptr, nullptr, &kF[0],   &kF[1],   &kF[2],  &kF[3],   &kF[4],     nullptr, &kF[5],
        &kF[6],  &kF[7],  &kF[8],   &kF[9],   nullptr, &kF11,    &kF12};
    return number < sizeof keys / sizeof keys[0] ? keys[number] : nullptr;
}

// The modifier parameter counts 1 plus Shift 1, Alt 2, Ctrl 4; Ctrl wins,
// then Alt, as a PC key has one code per key and modifier.
PcCode WithModifier(const PcKey& key, unsigned modifier) {
    const unsigned bits = modifier > 0 ? modifier - 1 : 0;
    if (bits & 4) return key.ctrl;
    if (bits & 2) return key.alt;
    if (bits & 1) return key.shift;
    return key.plain;
}

// The numbers of "n;m"; false when the parameters hold anything else.
bool ReadParameters(const std::string& text, std::vector<unsigned>& numbers) {
    numbers.assign(1, 0);
    for (char c : text) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            if (numbers.back() > 1000) return false;
            numbers.back() = numbers.back() * 10 + unsigned(c - '0');
        } else {
            return false;
        }
    }
    return true;
}

// The code of a complete sequence; false for a sequence that names no PC key.
bool Lookup(const std::string& sequence, PcCode& code) {
    const char final = sequence.back();
    // The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
    if (sequence[2] == '[') {
        if (final < 'A' || final > 'E') return false;
        code = kF[final - 'A'].plain;
        return true;
    }
    std::vector<unsigned> numbers;
    if (!ReadParameters(sequence.substr(2, sequence.size() - 3), numbers)) return false;
    const PcKey* key = final == '~' ? KeyOfNumber(numbers[0]) : KeyOfFinal(final);
    if (key == nullptr) return false;
    code = WithModifier(*key, numbers.size() > 1 ? numbers[1] : 1);
    return true;
}

enum class Shape { Incomplete, Complete, Broken };

// What the held bytes make now that their last byte has joined them.
Shape ShapeOf(const std::string& held) {
    const unsigned char last = static_cast<unsigned char>(held.back());
    if (held.size() == 2) return last == '[' || last == 'O' ? Shape::Incomplete : Shape::Broken;
    if (held[1] == '[' && held[2] == '[') return held.size() == 3 ? Shape::Incomplete : Shape::Complete;
    if (held.size() > kLongestSequence) return Shape::Broken;
    if (last >= 0x20 && last <= 0x3F) return Shape::Incomplete;  // parameters and intermediates
    if (last >= 0x40 && last <= 0x7E) return Shape::Complete;
    return Shape::Broken;
}

}  // namespace

void KeyDecoder::Feed(const unsigned char* bytes, std::size_t count, Codes& codes) {
    for (std::size_t i = 0; i < count; ++i) Take(bytes[i], codes);
}

void KeyDecoder::Release(Codes& codes) {
    for (const char byte : m_Held) TakePlain(static_cast<unsigned char>(byte), codes);
    m_Held.clear();
}

// The PC console's codes where the terminal's bytes differ: Backspace is
// 0x08 (terminals send DEL), and Ctrl+@ (a NUL byte) is the extended key
// 0, 3, never a lone prefix.
void KeyDecoder::TakePlain(unsigned char byte, Codes& codes) {
    if (byte == kDel) {
        codes.push_back(kBackspace);
    } else if (byte == 0) {
        codes.push_back(0);
        codes.push_back(kCtrlAt);
    } else {
        codes.push_back(byte);
    }
}

void KeyDecoder::Take(unsigned char byte, Codes& codes) {
    if (m_Held.empty()) {
        if (byte == kEscape)
            m_Held.push_back(char(byte));
        else
            TakePlain(byte, codes);
        return;
    }
    m_Held.push_back(char(byte));
    switch (ShapeOf(m_Held)) {
        case Shape::Incomplete:
            return;
        case Shape::Complete:
            Complete(codes);
            return;
        case Shape::Broken:
            // No key begins this way: what came before the byte is keys of
            // its own, and the byte starts afresh (it may be an Escape).
            m_Held.pop_back();
            Release(codes);
            Take(byte, codes);
            return;
    }
}

// A sequence that names no PC key (a mouse report, a key the PC keyboard
// lacks) is dropped whole rather than passed on as stray bytes.
void KeyDecoder::Complete(Codes& codes) {
    PcCode code;
    if (Lookup(m_Held, code)) {
        codes.push_back(code.prefix);
        codes.push_back(code.code);
    }
    m_Held.clear();
}

}  // namespace win
