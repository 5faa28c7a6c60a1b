#include "tools/OutputBatch.h"

#include <cstdarg>

#include "PrintStdout.h"
#include "text/Format.h"

CMyOutputBatch::~CMyOutputBatch() {
    if (!m_Text.empty()) WriteStdout(m_Text.data(), int(m_Text.size()));
}

void CMyOutputBatch::Add(const char* format, ...) {
    CZunString line;
    va_list args;
    va_start(args, format);
    FormatV(line, format, args);
    va_end(args);
    m_Text.append(line.GetBuffer(), std::size_t(line.GetLength()));
}
