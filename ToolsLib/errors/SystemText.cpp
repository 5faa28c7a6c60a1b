/*
 * Fetches the system's wording of an error code as wide text, converts it to UTF-8 and cuts the
 * line breaks off its end. The system allocates the wide buffer, so it is freed here once the
 * conversion is done.
 */
#include "errors/SystemText.h"

namespace {

constexpr win::DWORD kUserDefaultLanguage = 0x0400;

CZunString WithoutLineBreaks(const CZunString& text) {
    const char* bytes = text.GetBuffer();
    int len = text.GetLength();
    while (len > 0 && (bytes[len - 1] == '\n' || bytes[len - 1] == '\r')) --len;
    return text.Mid(0, len);
}

}  // namespace

CZunString SystemMessageText(win::DWORD code) {
    win::WCHAR* wide = nullptr;
    // With ALLOCATE_BUFFER the pointer argument receives the buffer's address, hence the cast;
    // IGNORE_INSERTS leaves placeholders unexpanded, as no arguments are passed.
    win::DWORD units = win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_IGNORE_INSERTS |
                                               win::FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                           nullptr, code, kUserDefaultLanguage,
                                           reinterpret_cast<win::WCHAR*>(&wide), 0, nullptr);
    if (!wide) return CZunString();
    CZunString text = CZunString::FromWide(wide, int(units), true).Utf16ToUtf8();
    win::LocalFree(wide);
    return WithoutLineBreaks(text);
}
