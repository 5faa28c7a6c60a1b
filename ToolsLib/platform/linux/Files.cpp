#include "platform/linux/Files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/linux/CodePages.h"
#include "platform/linux/ConsoleClose.h"
#include "platform/linux/LastError.h"
#include "platform/linux/Object.h"

namespace win {

using namespace linuxlayer;  // the layer's own names

namespace {

struct FileObject : Object {
    FileObject(int descriptor, DWORD rights) : fd(descriptor), access(rights) {}
    ~FileObject() override { close(fd); }

    const int fd;
    const DWORD access;  // GENERIC_READ and GENERIC_WRITE as opened
    std::mutex writeLock;  // keeps each WriteFile whole among threads
};

FileObject* AsFile(HANDLE handle) {
    FileObject* file = IsBadHandle(handle) ? nullptr : dynamic_cast<FileObject*>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// The file of a ReadFile or WriteFile call, null when the call cannot start:
// a handle opened without the call's `right` is denied it, as on Windows.
FileObject* StartTransfer(HANDLE handle, DWORD right, DWORD* done, void* overlapped) {
    if (done) *done = 0;
    if (overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FileObject* file = AsFile(handle);
    if (file && !(file->access & right)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

BOOL FailWithErrno() {
    SetLastError(Win32ErrorFromErrno(errno));
    return FALSE;
}

// The UTF-8 form of a zero-terminated UTF-16 path.
std::string PathOf(const WCHAR* name) {
    if (!name) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string path(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, &path[0], size, nullptr, nullptr);
    path.resize(std::size_t(size - 1));
    return path;
}

// The code of a name that does not exist: a missing directory on the way to
// it is a missing path, only a missing last part a missing file.
DWORD MissingNameError(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The Win32 code of a failed open or look-up of `path`.
DWORD PathError(const std::string& path, int err) {
    return err == ENOENT ? MissingNameError(path) : Win32ErrorFromErrno(err);
}

int OpenFlags(DWORD access, DWORD disposition) {
    bool read = access & GENERIC_READ;
    bool write = access & GENERIC_WRITE;
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    switch (disposition) {
        case CREATE_NEW: return flags | O_CREAT | O_EXCL;
        case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
        case OPEN_ALWAYS: return flags | O_CREAT;
        case OPEN_EXISTING: return flags;
        default: return -1;
    }
}

bool IsDirectory(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool WaitWritable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    return poll(&entry, 1, -1) >= 0 || errno == EINTR;
}

// Writes every byte unless an error stops it; `written` counts what went.
// A descriptor left non-blocking (by a parent sharing it) is waited on for
// room, as a Windows handle would block. Standard output whose reader is gone
// closes the console: nobody sees the run any more.
bool WriteAll(int fd, const char* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    while (written < count) {
        ssize_t n = write(fd, bytes + written, count - written);
        if (n >= 0) {
            written += std::size_t(n);
        } else if (errno == EAGAIN && WaitWritable(fd)) {
            continue;
        } else if (errno != EINTR) {
            if (fd == STDOUT_FILENO && errno == EPIPE) RaiseConsoleClose();
            return false;
        }
    }
    return true;
}

// The run-time's standard output writes through WriteAll, so that printf and
// fwrite wait for room too and lose nothing. Fewer bytes than asked (0 at
// worst, never less) mark the stream in error, errno telling why.
ssize_t WriteStandardOutput(void*, const char* bytes, std::size_t count) {
    std::size_t written;
    WriteAll(STDOUT_FILENO, bytes, count, written);
    return ssize_t(written);
}

// Runs before every static object of the program, so before any descriptor
// is made. A standard descriptor the process was started without is taken by
// /dev/null opened for reading only: writes to it still fail as on a closed
// stream, but no event, socket or file of the run can get its number and
// receive what is printed (or typed). And as on Windows, a write to a pipe
// whose reader is gone fails instead of ending the process by SIGPIPE.
__attribute__((constructor(101))) void PrepareStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDONLY);  // the lowest free number: fd
    }
    signal(SIGPIPE, SIG_IGN);
    const cookie_io_functions_t io{nullptr, WriteStandardOutput, nullptr, nullptr};
    if (std::FILE* out = fopencookie(nullptr, "w", io)) stdout = out;
}

// A read of a pipe, FIFO or device that finds nothing waits a moment (a
// writer refilling the pipe catches up), then comes back with EAGAIN rather
// than holding up its caller.
constexpr int kInputWaitMs = 5;

ssize_t ReadInput(void* cookie, char* buffer, std::size_t size) {
    const int fd = int(reinterpret_cast<std::intptr_t>(cookie));
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do ready = poll(&entry, 1, kInputWaitMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) errno = EAGAIN;
    if (ready <= 0) return -1;
    ssize_t n;
    do n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

int CloseInput(void* cookie) { return close(int(reinterpret_cast<std::intptr_t>(cookie))); }

// The stream `file` as one whose reads never wait long; null (and `file`
// closed) when no such stream can be made.
std::FILE* ReadWithoutWaiting(std::FILE* file) {
    const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    const int err = errno;
    std::fclose(file);
    if (fd < 0) {
        errno = err;
        return nullptr;
    }
    const cookie_io_functions_t io{ReadInput, nullptr, nullptr, CloseInput};
    std::FILE* input = fopencookie(reinterpret_cast<void*>(std::intptr_t(fd)), "r", io);
    if (input == nullptr) close(fd);
    return input;
}

}  // namespace

HANDLE CreateFileW(const WCHAR* name, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
    std::string path = PathOf(name);
    int flags = OpenFlags(access, disposition);
    if (path.empty() || flags < 0) {
        SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int fd;
    do fd = open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Linux refuses a directory only for writing, with a code of its own.
        SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : PathError(path, errno));
        return INVALID_HANDLE_VALUE;
    }
    if (IsDirectory(fd)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return new FileObject(fd, access & (GENERIC_READ | GENERIC_WRITE));
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* done, void* overlapped) {
    FileObject* file = StartTransfer(handle, GENERIC_READ, done, overlapped);
    if (!file) return FALSE;
    ssize_t n;
    do n = read(file->fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return FailWithErrno();
    if (done) *done = DWORD(n);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* done, void* overlapped) {
    FileObject* file = StartTransfer(handle, GENERIC_WRITE, done, overlapped);
    if (!file) return FALSE;
    std::lock_guard<std::mutex> guard(file->writeLock);
    std::size_t written;
    const bool whole = WriteAll(file->fd, static_cast<const char*>(buffer), count, written);
    if (done) *done = DWORD(written);
    return whole ? TRUE : FailWithErrno();
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) {
    FileObject* file = AsFile(handle);
    if (!file) return FALSE;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t result = lseek(file->fd, off_t(distance.QuadPart), whence);
    if (result < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    if (position) position->QuadPart = LONGLONG(result);
    return TRUE;
}

BOOL SetEndOfFile(HANDLE handle) {
    FileObject* file = AsFile(handle);
    if (!file) return FALSE;
    off_t here = lseek(file->fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(file->fd, here) != 0) return FailWithErrno();
    return TRUE;
}

DWORD GetFileAttributesW(const WCHAR* name) {
    const std::string path = PathOf(name);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        SetLastError(PathError(path, errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryW(const WCHAR* name, void*) {
    if (mkdir(PathOf(name).c_str(), 0777) == 0) return TRUE;
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
    return FALSE;
}

namespace {

// The C library's own buffer would be a block (4 KB, and it sizes no buffer
// it is not given): a chunk of the tool's transfers would cost several reads,
// or several writes per flush. The streams fopen opens get one of 64 KB,
// kept here until fclose.
constexpr std::size_t kStreamBuffer = std::size_t(1) << 16;

class StreamBuffers {
public:
    static StreamBuffers& Instance() {
        static StreamBuffers* buffers = new StreamBuffers;  // streams may be closed during static destruction
        return *buffers;
    }
    void Give(std::FILE* file) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBuffer]);
        // Without the memory the stream keeps the library's buffer.
        if (!buffer || std::setvbuf(file, buffer.get(), _IOFBF, kStreamBuffer) != 0) return;
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Buffers[file] = std::move(buffer);
    }
    // Taken before the stream is closed: once closed, another fopen may get
    // the same address.
    std::unique_ptr<char[]> Take(std::FILE* file) {
        std::lock_guard<std::mutex> guard(m_Lock);
        const auto it = m_Buffers.find(file);
        if (it == m_Buffers.end()) return nullptr;
        std::unique_ptr<char[]> buffer = std::move(it->second);
        m_Buffers.erase(it);
        return buffer;
    }

private:
    std::mutex m_Lock;
    std::unordered_map<std::FILE*, std::unique_ptr<char[]>> m_Buffers;
};

}  // namespace

std::FILE* fopen(const char* name, const char* mode) {
    std::FILE* file = std::fopen(name, mode);
    if (file == nullptr) {
        if (errno == EISDIR) errno = EACCES;
        return nullptr;
    }
    if (IsDirectory(fileno(file))) {
        std::fclose(file);
        errno = EACCES;
        return nullptr;
    }
    if (mode[0] == 'r' && !IsRegularFile(fileno(file))) file = ReadWithoutWaiting(file);
    if (file != nullptr) StreamBuffers::Instance().Give(file);
    return file;
}

int fclose(std::FILE* file) {
    const std::unique_ptr<char[]> buffer = StreamBuffers::Instance().Take(file);
    return std::fclose(file);
}

HANDLE GetStdHandle(DWORD which) {
    int fd = which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1 : which == STD_ERROR_HANDLE ? 2 : -1;
    if (fd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (fcntl(fd, F_GETFD) < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // One object per stream for the whole process, as the standard handles
    // are; what the descriptor allows is the descriptor's to say.
    constexpr DWORD kAny = GENERIC_READ | GENERIC_WRITE;
    static FileObject* const streams[3] = {new FileObject(0, kAny), new FileObject(1, kAny), new FileObject(2, kAny)};
    return streams[fd];
}

}  // namespace win
