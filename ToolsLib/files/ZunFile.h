// CZunFile: an open file or standard stream, opened from a UTF-8 path and a
// mode string. It is its own error object: every operation leaves its outcome
// in the error state, whose text a caller reads with GetText(). No operation
// throws.
#pragma once
#include <cstdint>

#include "base/Reference.h"
#include "errors/SystemErrors.h"
#include "platform/Platform.h"
#include "text/ZunString.h"

class CZunFile : public XTOOLastError {
public:
    // The open handle, shared by the copies of a file.
    class CZunFileImp : public CZunReference {
    public:
        CZunFileImp(win::HANDLE hFile, bool bStdHandle) : m_hFile(hFile), m_bStdHandle(bStdHandle) {}

        win::HANDLE m_hFile;
        bool m_bStdHandle;    // a standard stream: never closed
        int m_Encoding = 0;   // byte-order mark found: 0 none, 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE
        int m_Convert = 0;    // text target asked for: 0 ANSI, 1 UTF-8

    protected:
        ~CZunFileImp() override;
    };

    // A null path or mode gives a closed file with no error.
    CZunFile(const char* path, const char* mode);
    CZunFile(const CZunFile& other);
    CZunFile& operator=(const CZunFile& other);
    ~CZunFile() override;

    bool IsOpen() const { return m_pImp != nullptr; }
    int Read(void* buffer, int count);
    int Write(const void* buffer, int count);
    bool Seek(std::int64_t offset, int whence);  // whence 2: from the end; else from the start
    std::int64_t GetPosition();                  // -1 on failure
    bool Truncate();                             // ends the file at the current position
    CZunString ReadString(int count);
    int WriteString(const CZunString& text);

    // Hands the handle to the caller and leaves the file closed; null when the
    // file is closed or its handle is shared with a copy.
    win::HANDLE DetachHandle();

    int GetEncoding() const { return m_pImp ? m_pImp->m_Encoding : 0; }

private:
    void Open(const char* path, const char* mode);
    void DetectByteOrderMark(int convert);
    // False, with the error "Bad implementation", when the file is closed;
    // otherwise resets the error state.
    bool StartOperation();

    CZunFileImp* m_pImp = nullptr;
};
