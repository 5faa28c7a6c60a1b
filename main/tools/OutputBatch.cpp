/*
 * Gathers formatted text in a string and writes it out in the destructor.
 */
#include "tools/OutputBatch.h"

#include <cstdarg>

#include "PrintStdout.h"
#include "text/Format.h"

CMyOutputBatch::~CMyOutputBatch() {
    // A batch that gathered nothing makes no write.
    if (!m_Text.empty()) WriteStdout(m_Text.data(), int(m_Text.size()));
}

void CMyOutputBatch::Add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatAppendV(m_Text, format, args);
    va_end(args);
}
