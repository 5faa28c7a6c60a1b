// Searching, tokens and the in-place changes of CZunString.
#include <cstring>

#include "text/GrowBuffer.h"
#include "text/StringImp.h"
#include "text/ZunString.h"

namespace {

// Bytes are added as signed values, and Find must slide its window with the same cast or the sums
// would never match.
int SignedSum(const char* bytes, int n) {
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += static_cast<signed char>(bytes[i]);
    return sum;
}

// Searches by length, so a zero byte can be a delimiter too.
bool IsDelimiter(const CZunString& delimiters, char c) {
    return std::memchr(delimiters.GetBuffer(), c, std::size_t(delimiters.GetLength())) != nullptr;
}

}  // namespace

int CZunString::Find(int pos, const char* text, int len) const {
    if (!text) return -1;
    if (len == -1) len = int(std::strlen(text));
    int length = GetLength();
    // An empty text is never found, and a start too near the end for a whole window is refused
    // before any byte is read.
    if (pos < 0 || len <= 0 || pos > length - len) return -1;
    const char* data = GetBuffer();
    // A running sum of the window's bytes rules out most positions before
    // any byte comparison.
    int want = SignedSum(text, len);
    // With "abcd" and a text of two bytes, the window sum goes from a+b to b+c by adding c and
    // subtracting a. Equal sums prove nothing ("ab" and "ba" match), hence the memcmp.
    int sum = SignedSum(data + pos, len);
    for (int i = pos;; ++i) {
        if (sum == want && std::memcmp(data + i, text, std::size_t(len)) == 0) return i;
        // Must come before the slide, which reads the byte just behind the window.
        if (i + len >= length) return -1;
        sum += static_cast<signed char>(data[i + len]) - static_cast<signed char>(data[i]);
    }
}

// Cuts the first token off the front together with the delimiters on both sides of it: ",,a,,b"
// with "," returns "a" and leaves "b". A string of delimiters alone returns an empty token and
// becomes empty.
CZunString CZunString::ExtractToken(const CZunString& delimiters) {
    int length = GetLength();
    const char* data = GetBuffer();
    int start = 0;
    while (start < length && IsDelimiter(delimiters, data[start])) ++start;
    int end = start;
    while (end < length && !IsDelimiter(delimiters, data[end])) ++end;
    int rest = end;
    while (rest < length && IsDelimiter(delimiters, data[rest])) ++rest;
    // Taken before *this is replaced, because start and end are positions in the old text.
    CZunString token = Mid(start, end - start);
    *this = Mid(rest, length - rest);
    return token;
}

int CZunString::Replace(const CZunString& what, const CZunString& with) {
    int whatLen = what.GetLength();
    // An empty search text would match without ever advancing.
    if (whatLen == 0) return 0;
    int length = GetLength();
    const char* data = GetBuffer();
    int count = 0;
    CZunGrowBuffer out(std::size_t(length) + 1024);
    int copied = 0;
    // The search runs over the unchanged original and resumes behind each match, so inserted text
    // is not searched again: replacing "aa" by "a" in "aaa" gives "aa" and a count of 1.
    for (int at = Find(0, what.GetBuffer(), whatLen); at >= 0; at = Find(copied, what.GetBuffer(), whatLen)) {
        out.Append(data + copied, std::size_t(at - copied));
        out.Append(with.GetBuffer(), std::size_t(with.GetLength()));
        copied = at + whatLen;
        ++count;
    }
    if (count == 0) return 0;
    out.Append(data + copied, std::size_t(length - copied));
    // Without room for the new text the string stays as it was.
    if (out.Failed()) return 0;
    *this = out.ToString();
    return count;
}

int CZunString::SlashesToBackslashes() {
    int length = GetLength();
    int count = 0;
    for (int i = 0; i < length; ++i) count += GetBuffer()[i] == '/';
    // A string without slashes keeps its record and its hash. Beyond this point there is at least
    // one byte, and so a record to look at.
    if (count == 0) return 0;
    // Copy on write: a shared record, or bytes that belong to someone else,
    // are never changed in place.
    if (m_pImp->RefCount() > 1 || m_pImp->IsExternal()) {
        CZunString copy(GetBuffer(), length);
        // Without memory for the copy nothing has been changed, and 0 says so.
        if (!copy.m_pImp) return 0;
        *this = static_cast<CZunString&&>(copy);
    }
    for (int i = 0; i < length; ++i)
        if (m_pImp->m_pData[i] == '/') m_pImp->m_pData[i] = '\\';
    // The hash belongs to the bytes before the change.
    m_pImp->InvalidateHash();
    return count;
}
