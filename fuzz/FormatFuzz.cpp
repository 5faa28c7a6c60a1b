// The formatter over any format text, with well-typed arguments. The input up
// to its first zero byte is the format; the bytes after it give the argument
// values. The format is cut into pieces of one conversion each (with the
// literal text after it), and each piece is formatted with the arguments its
// conversion takes, so that only the formatter's own handling is exercised.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/Platform.h"
#include "text/ZunString.h"

namespace {

// The argument a conversion takes after its '*' values.
enum class Value { eNone, eInt, eInt64, eDouble, eText, eWide, eZunString, eIpv6, eMac, eDump, ePointer };

struct Conversion {
    int stars = 0;
    bool starWidth = false;   // the first star is the width (else the precision's)
    long long width = 0;      // the digits' value, when the width is given so
    bool characters = false;  // S, U, ls, lc: fields of any width
    Value value = Value::eNone;
    const char* end = nullptr;  // the character after the conversion
};

// A character field of a billion blanks tests the memory, not the formatter
// (the unit tests take widths past the scratch buffer): such pieces are left out.
constexpr long long kWidestCharacterField = 1 << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipDigits(const char* p) {
    while (IsDigit(*p)) ++p;
    return p;
}

// The digits' value, saturating above the widest field the harness formats.
long long ReadDigits(const char** p) {
    long long value = 0;
    for (; IsDigit(**p); ++*p) value = value > kWidestCharacterField ? value : value * 10 + (**p - '0');
    return value;
}

Value ValueOf(char letter, const std::string& modifier) {
    if (letter == 0) return Value::eNone;
    if (modifier == "z") return Value::eInt64;
    bool wide64 = modifier == "ll" || modifier == "L";
    switch (letter) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        return wide64 ? Value::eInt64 : Value::eInt;
    case 'e': case 'E': case 'f': case 'g': case 'G':
        return Value::eDouble;
    case 'c': case 'I':
        return Value::eInt;
    case 's':
        return modifier == "l" ? Value::eWide : Value::eText;
    case 'U':
        return Value::eWide;
    case 'S':
        return Value::eZunString;
    case 'D':
        return Value::eInt64;
    case 'J':
        return Value::eIpv6;
    case 'M': case ':':
        return Value::eMac;
    case 'm':
        return Value::eDump;
    case 'p':
        return Value::ePointer;
    default:
        return Value::eNone;
    }
}

// %[-][+| ][width|*][.[digits|*]][hh|h|ll|l|L|F|N|z][_][,]letter
Conversion ReadConversion(const char* percent) {
    Conversion c;
    const char* p = percent + 1;
    if (*p == '-') ++p;
    if (*p == '+' || *p == ' ') ++p;
    if (*p == '*') {
        ++c.stars;
        c.starWidth = true;
        ++p;
    } else {
        c.width = ReadDigits(&p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++c.stars;
            ++p;
        } else {
            p = SkipDigits(p);
        }
    }
    std::string modifier;
    for (const char* m : {"hh", "h", "ll", "l", "L", "F", "N", "z"}) {
        if (std::strncmp(p, m, std::strlen(m)) == 0) {
            modifier = m;
            p += modifier.size();
            break;
        }
    }
    if (*p == '_') ++p;
    if (*p == ',') ++p;
    c.value = ValueOf(*p, modifier);
    c.characters = *p == 'S' || *p == 'U' || ((*p == 's' || *p == 'c') && modifier == "l");
    if (*p) ++p;
    c.end = p;
    return c;
}

// Argument values drawn from the input bytes after the format; zeros once
// they run out.
class ArgumentBytes {
public:
    ArgumentBytes(const char* bytes, std::size_t size) : m_p(bytes), m_Left(size) {}

    template <class T>
    T Take() {
        T value{};
        std::size_t n = sizeof value < m_Left ? sizeof value : m_Left;
        std::memcpy(&value, m_p, n);
        m_p += n;
        m_Left -= n;
        return value;
    }

    std::vector<char> TakeBytes(std::size_t n) {
        std::vector<char> bytes(n);
        for (char& b : bytes) b = Take<char>();
        return bytes;
    }

private:
    const char* m_p;
    std::size_t m_Left;
};

// One conversion's argument, owned here so that pointers stay valid for the
// call; buffers have exactly the size the conversion may read.
struct Argument {
    int number = 0;
    long long number64 = 0;
    double real = 0;
    std::vector<char> bytes;
    std::vector<win::WCHAR> units;
    CZunString text;
    bool null = false;
    int count = 0;

    Argument(Value value, ArgumentBytes& in) {
        null = in.Take<std::uint8_t>() % 8 == 0;
        switch (value) {
        case Value::eInt: number = in.Take<int>(); break;
        case Value::eInt64: number64 = in.Take<long long>(); break;
        case Value::eDouble: real = in.Take<double>(); break;
        case Value::eText:
            bytes = in.TakeBytes(in.Take<std::uint8_t>());
            bytes.push_back('\0');
            break;
        case Value::eWide:
            units.resize(in.Take<std::uint8_t>());
            for (win::WCHAR& u : units) u = in.Take<win::WCHAR>();
            units.push_back(0);
            break;
        case Value::eZunString: {
            std::vector<char> raw = in.TakeBytes(in.Take<std::uint8_t>());
            text = CZunString(raw.data(), int(raw.size()));
            break;
        }
        case Value::eIpv6: bytes = in.TakeBytes(16); break;
        case Value::eMac: bytes = in.TakeBytes(6); break;
        case Value::eDump:
            count = in.Take<int>();
            bytes = in.TakeBytes(count >= 1 && count <= 65536 ? std::size_t(count) : 1);
            break;
        case Value::eNone:
        case Value::ePointer: break;
        }
    }

    const char* Bytes() const { return null ? nullptr : bytes.data(); }
    const unsigned char* Unsigned() const { return reinterpret_cast<const unsigned char*>(Bytes()); }
    const win::WCHAR* Units() const { return null ? nullptr : units.data(); }
    const CZunString* Text() const { return null ? nullptr : &text; }
    const void* Pointer() const { return null ? nullptr : this; }
};

template <class... Stars>
CZunString FormatPiece(const char* piece, Value value, const Argument& a, Stars... stars) {
    switch (value) {
    case Value::eNone: return CZunString::FormatNew(piece, stars...);
    case Value::eInt: return CZunString::FormatNew(piece, stars..., a.number);
    case Value::eInt64: return CZunString::FormatNew(piece, stars..., a.number64);
    case Value::eDouble: return CZunString::FormatNew(piece, stars..., a.real);
    case Value::eText: return CZunString::FormatNew(piece, stars..., a.Bytes());
    case Value::eWide: return CZunString::FormatNew(piece, stars..., a.Units());
    case Value::eZunString: return CZunString::FormatNew(piece, stars..., a.Text());
    case Value::eIpv6:
    case Value::eMac: return CZunString::FormatNew(piece, stars..., a.Unsigned());
    case Value::eDump: return CZunString::FormatNew(piece, stars..., a.Unsigned(), a.count);
    case Value::ePointer: return CZunString::FormatNew(piece, stars..., a.Pointer());
    }
    return CZunString();
}

// False, with nothing formatted, for a character field wider than the harness takes.
bool FormatConversion(const char* piece, const Conversion& c, ArgumentBytes& in, CZunString* text) {
    int width = c.stars > 0 ? in.Take<int>() : 0;
    int precision = c.stars > 1 ? in.Take<int>() : 0;
    Argument argument(c.value, in);
    // A star width below 0 is a left-justified field of its magnitude.
    const long long fieldWidth = c.starWidth ? std::llabs(width) : c.width;
    if (c.characters && fieldWidth > kWidestCharacterField) return false;
    if (c.stars == 0) *text = FormatPiece(piece, c.value, argument);
    if (c.stars == 1) *text = FormatPiece(piece, c.value, argument, width);
    if (c.stars > 1) *text = FormatPiece(piece, c.value, argument, width, precision);
    return true;
}

bool EndsWith(const CZunString& text, const std::string& tail) {
    std::size_t length = std::size_t(text.GetLength());
    return length >= tail.size() && std::memcmp(text.GetBuffer() + length - tail.size(), tail.data(), tail.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input = InputText(data, size);
    const char* format = input.c_str();
    const char* values = SecondField(input);
    ArgumentBytes in(values, std::size_t(input.c_str() + input.size() - values));

    const char* percent = std::strchr(format, '%');
    std::string literal(format, percent ? std::size_t(percent - format) : std::strlen(format));
    Check(CZunString::FormatNew(literal.c_str()) == CZunString(literal.c_str()), "literal text is copied as it is");
    while (percent) {
        Conversion c = ReadConversion(percent);
        const char* next = std::strchr(c.end, '%');
        const char* pieceEnd = next ? next : c.end + std::strlen(c.end);
        std::string piece(percent, pieceEnd);
        CZunString text;
        if (FormatConversion(piece.c_str(), c, in, &text))
            Check(EndsWith(text, std::string(c.end, pieceEnd)), "the conversion ends where its syntax ends");
        percent = next;
    }
    return 0;
}
