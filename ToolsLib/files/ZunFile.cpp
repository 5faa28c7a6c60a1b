/*
 * Opens, reads, writes and positions a file through a shared, reference-counted handle record.
 * Open stores that record once it has a valid handle, so a null m_pImp means a closed file.
 * Reading, writing, seeking and truncating first pass through StartOperation, which clears the
 * previous error, and then report a failure through the error state. Copies share the handle and
 * with it the file position.
 */
#include "files/ZunFile.h"

#include <cstring>
#include <new>
#include <string>

#include "base/Win32Lock.h"
#include "files/FileMode.h"
#include "files/FilePaths.h"

namespace {

constexpr int kFromEnd = 2;
constexpr int kReadChunk = 102400;

struct ByteOrderMark {
    unsigned char bytes[3];
    int len;
};
// Indexed by encoding - 1.
constexpr ByteOrderMark kMarks[] = {{{0xEF, 0xBB, 0xBF}, 3}, {{0xFF, 0xFE}, 2}, {{0xFE, 0xFF}, 2}};

// Serialises assignments between files.
CZunWin32Lock& FileAssignLock() {
    static CZunWin32Lock lock;
    return lock;
}

// CreateFileW reports failure as INVALID_HANDLE_VALUE, while GetStdHandle gives null when the
// process has no such stream.
bool IsValidHandle(win::HANDLE handle) { return handle && handle != win::INVALID_HANDLE_VALUE; }

win::DWORD StdStreamOf(const char* path) {
    if (std::strcmp(path, "stdin") == 0) return win::STD_INPUT_HANDLE;
    if (std::strcmp(path, "stdout") == 0) return win::STD_OUTPUT_HANDLE;
    if (std::strcmp(path, "stderr") == 0) return win::STD_ERROR_HANDLE;
    return 0;
}

}  // namespace

CZunFile::CZunFileImp::~CZunFileImp() {
    // A standard stream belongs to the process, and a detached handle is null by now; neither is
    // closed.
    if (!m_bStdHandle && IsValidHandle(m_hFile)) win::CloseHandle(m_hFile);
}

CZunFile::CZunFile(const char* path, const char* mode) : XTOOLastError(0) {
    if (path && mode) Open(path, mode);
}

CZunFile::CZunFile(const CZunFile& other) : XTOOLastError(0) { *this = other; }

CZunFile& CZunFile::operator=(const CZunFile& other) {
    CZunLockGuard guard(FileAssignLock());
    // Taken before the old record is released, so that assigning a file to itself cannot destroy
    // its record.
    if (other.m_pImp) other.m_pImp->AddRef();
    if (m_pImp) m_pImp->Release();
    m_pImp = other.m_pImp;
    XTOOLastError::operator=(other);
    return *this;
}

CZunFile::~CZunFile() {
    if (m_pImp) m_pImp->Release();
}

void CZunFile::Open(const char* path, const char* modeText) {
    CZunFileMode mode(modeText);
    CZunString normalized = NormalizePath(path);
    const char* p = normalized.GetBuffer();
    // N together with R maps to OPEN_ALWAYS, which would accept an existing file, so the refusal
    // has to come from this check.
    if (mode.m_bNew && FileExists(p)) {
        SetError(win::ERROR_FILE_EXISTS,
                 CZunString::FormatNew("Create new file(\"%s\"), mode \"%s\": file exists", p, modeText).GetBuffer());
        return;
    }
    if (mode.m_bMakeDirs) {
        const char* last = std::strrchr(p, '/');
        // For "/name" the last slash is the first character and there is no directory to make. A
        // failure here is not reported; it shows when the file itself cannot be opened.
        if (last && last > p) MakeDirs(normalized.Mid(0, int(last - p)).GetBuffer());
    }
    win::DWORD stdStream = mode.m_bStdNames ? StdStreamOf(path) : 0;
    win::HANDLE handle;
    if (stdStream) {
        handle = win::GetStdHandle(stdStream);
    } else {
        CZunString wide = WidePath(normalized);
        auto name = reinterpret_cast<const win::WCHAR*>(wide.GetBuffer());
        handle = win::CreateFileW(name, mode.m_Access, mode.m_Share, nullptr, mode.m_Disposition, mode.m_Flags, nullptr);
        if (handle == win::INVALID_HANDLE_VALUE && mode.m_bRetryCreate)
            handle = win::CreateFileW(name, mode.m_Access, mode.m_Share, nullptr, win::CREATE_ALWAYS, mode.m_Flags,
                                      nullptr);
    }
    if (!IsValidHandle(handle)) {
        // Fetched before the message is formatted, since calls made while formatting could
        // overwrite the thread's last error.
        win::DWORD code = win::GetLastError();
        SetError(code, CZunString::FormatNew("CreateFile(\"%s\"), mode \"%s\"", p, modeText).GetBuffer());
        return;
    }
    // The file counts as open from here on, which the calls below rely on; if one of them fails,
    // the file stays open. Open runs only from the constructor, so there is no older record to
    // release.
    m_pImp = new CZunFileImp(handle, stdStream != 0);
    // The move to the end happens once; later writes go to the current position.
    if (!stdStream && mode.m_bAppend) Seek(0, kFromEnd);
    // A position past 0 means output is already there, and a failed query gives -1; neither case
    // gets a mark.
    if (stdStream == win::STD_OUTPUT_HANDLE && mode.m_bAutoMark && GetPosition() == 0)
        Write(kMarks[0].bytes, kMarks[0].len);
    if (mode.m_bDetectMark) DetectByteOrderMark(mode.m_Convert);
}

// Compares the first bytes with the known marks and then restores the position. A file at 0 moves
// past a mark that was found, to 3 for UTF-8, while an appending file that has content returns to
// its end.
void CZunFile::DetectByteOrderMark(int convert) {
    std::int64_t position = GetPosition();
    if (position < 0) {
        // A stream that cannot go back: reading the mark would lose input.
        ResetError();
        return;
    }
    unsigned char start[3] = {};
    Seek(0, 0);
    int n = Read(start, sizeof start);
    for (int kind = 1; kind <= 3; ++kind) {
        const ByteOrderMark& mark = kMarks[kind - 1];
        if (n >= mark.len && std::memcmp(start, mark.bytes, std::size_t(mark.len)) == 0) {
            m_pImp->m_Encoding = kind;
            if (position == 0) position = mark.len;
            break;
        }
    }
    // As an operation of its own, this also resets an error left by the read above.
    Seek(position, 0);
    m_pImp->m_Convert = convert;
}

bool CZunFile::StartOperation() {
    if (!m_pImp) {
        SetError(0, "Bad implementation");
        return false;
    }
    ResetError();
    return true;
}

int CZunFile::Read(void* buffer, int count) {
    if (!StartOperation()) return 0;
    win::DWORD done = 0;
    // A negative count is refused here because the cast would turn -1 into 4294967295.
    if (count < 0)
        SetError(win::ERROR_INVALID_PARAMETER, "ReadFile()");
    else if (!win::ReadFile(m_pImp->m_hFile, buffer, win::DWORD(count), &done, nullptr))
        SetError(win::GetLastError(), "ReadFile()");
    // For a positive count, 0 without an error means the end of the file.
    return int(done);
}

int CZunFile::Write(const void* buffer, int count) {
    if (!StartOperation()) return 0;
    // Tested after StartOperation, so that even an empty write to a closed file leaves an error.
    if (count == 0) return 0;
    win::DWORD done = 0;
    // Storing fewer bytes than asked also counts as a failure, yet the number stored is still
    // returned.
    if (count < 0)
        SetError(win::ERROR_INVALID_PARAMETER, "WriteFile()");
    else if (!win::WriteFile(m_pImp->m_hFile, buffer, win::DWORD(count), &done, nullptr) || done < win::DWORD(count))
        SetError(win::GetLastError(), "WriteFile()");
    return int(done);
}

bool CZunFile::Seek(std::int64_t offset, int whence) {
    if (!StartOperation()) return false;
    win::LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    if (win::SetFilePointerEx(m_pImp->m_hFile, distance, nullptr, whence == kFromEnd ? win::FILE_END : win::FILE_BEGIN))
        return true;
    SetError(win::GetLastError(), "SetFilePointerEx()");
    return false;
}

std::int64_t CZunFile::GetPosition() {
    if (!StartOperation()) return -1;
    // Moving by zero from the current position leaves it unchanged and reports it.
    win::LARGE_INTEGER position{}, zero{};
    if (win::SetFilePointerEx(m_pImp->m_hFile, zero, &position, win::FILE_CURRENT))
        return position.QuadPart;
    SetError(win::GetLastError(), "SetFilePointerEx()");
    return -1;
}

bool CZunFile::Truncate() {
    if (!StartOperation()) return false;
    if (win::SetEndOfFile(m_pImp->m_hFile)) return true;
    SetError(win::GetLastError(), "SetEndOfFile()");
    return false;
}

CZunString CZunFile::ReadString(int count) {
    std::string bytes;
    try {
        while (int(bytes.size()) < count) {
            // Growing by at most kReadChunk keeps a huge count from claiming its memory at once. A
            // count of 250000 is read as 102400, 102400 and 45200 bytes.
            int chunk = count - int(bytes.size()) < kReadChunk ? count - int(bytes.size()) : kReadChunk;
            std::size_t have = bytes.size();
            bytes.resize(have + std::size_t(chunk));
            int n = Read(&bytes[have], chunk);
            bytes.resize(have + std::size_t(n));
            // A short read ends the loop, be it the end of the file or an error; the bytes read so
            // far are returned, and the error state tells the two apart.
            if (n < chunk) break;
        }
    } catch (const std::bad_alloc&) {
        SetError(0, "Alloc error");
        return CZunString();
    }
    return CZunString(bytes.data(), int(bytes.size()));
}

int CZunFile::WriteString(const CZunString& text) { return Write(text.GetBuffer(), text.GetLength()); }

win::HANDLE CZunFile::DetachHandle() {
    // With a copy still sharing the record, detaching would leave that copy with a null handle.
    if (!m_pImp || m_pImp->RefCount() != 1) return nullptr;
    win::HANDLE handle = m_pImp->m_hFile;
    // Cleared before Release, so that the record's destructor does not close the handle the caller
    // now owns.
    m_pImp->m_hFile = nullptr;
    m_pImp->Release();
    m_pImp = nullptr;
    return handle;
}
