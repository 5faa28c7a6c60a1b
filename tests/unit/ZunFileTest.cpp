// CZunFile: the mode grammar, standard streams, byte-order marks, paths,
// per-operation errors, and the path functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "files/FilePaths.h"
#include "files/ZunFile.h"
#include "PlatformSkips.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "StdoutCapture.h"
#endif

namespace {

namespace fs = std::filesystem;

// The standard output tests capture descriptor 1, which only the Linux test
// support does.
constexpr const char* kCapturesDescriptorOne = "standard output is captured through descriptor 1";

// A fresh directory that is the current directory for the test.
class FileTest : public ::testing::Test {
protected:
    // The random number keeps test processes running side by side out of each other's directory.
    // The current directory belongs to the whole process, so these tests can't run in parallel
    // threads.
    void SetUp() override {
        const std::string name = "zunfile-" + std::to_string(std::random_device()());
        m_Dir = (fs::temp_directory_path() / name).generic_string();
        // create_directory returns false for a directory that already exists, so a name clash
        // fails the test instead of reusing old files.
        ASSERT_TRUE(fs::create_directory(m_Dir));
        m_OldCwd = fs::current_path();
        fs::current_path(m_Dir);
    }
    void TearDown() override {
        // Left first, because Windows does not remove a directory that is some process's current
        // one.
        fs::current_path(m_OldCwd);
        std::error_code error;
        fs::remove_all(m_Dir, error);
        EXPECT_FALSE(error) << error.message();
    }

    // Paths are UTF-8, as the tool's are.
    static fs::path Path(const std::string& path) { return fs::u8path(path); }
    // Binary mode keeps line ends and marks as given. The stream closes on return, so the bytes
    // are in the file before a test opens it.
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream out(Path(path), std::ios::binary);
        out << bytes;
    }
    // A file that is missing reads as an empty string; tests that must tell the two apart call
    // Exists.
    static std::string Get(const std::string& path) {
        std::ifstream in(Path(path), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& path) { return fs::exists(Path(path)); }
    static bool IsDir(const std::string& path) { return fs::is_directory(Path(path)); }
    // GetText returns null when there is no error, and a std::string can't be built from null, so
    // a marker stands in for it.
    static std::string Text(const CZunFile& f) {
        const char* text = f.GetText();
        return text ? text : "<null>";
    }
    // The report up to the system's own text of the error.
    static bool Reports(const CZunFile& f, const std::string& start) { return Text(f).rfind(start, 0) == 0; }

    // Kept with forward slashes, so a test can append "/..." to form an absolute path.
    std::string m_Dir;
    fs::path m_OldCwd;
};

// The position of the "X" shows what the open did to "hello": "Xello" means opened at the start
// with contents kept, "X" truncated or new, "helloX" positioned at the end. Without C or N a
// missing file is not created.
TEST_F(FileTest, ModesOpenCreateTruncateAndPosition) {
    struct Case {
        const char* mode;
        bool exists;          // "hello" is there before the open
        bool opens;
        const char* content;  // after writing "X" at the open position; null when not open
    };
    const Case cases[] = {
        {"WN", true, false, "hello"},   {"WN", false, true, "X"},     {"WC", true, true, "X"},
        {"WC", false, true, "X"},       {"AC", true, true, "helloX"}, {"AC", false, true, "X"},
        {"W", true, true, "Xello"},     {"W", false, false, nullptr}, {"R+", true, true, "Xello"},
        {"RC", false, true, ""},        {"A", false, false, nullptr}, {"R|SrSw", true, true, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + std::string(c.exists ? " existing" : " missing"));
        // Clears what the case before left; the result is ignored because there may be no file.
        std::remove("f.txt");
        if (c.exists) Put("f.txt", "hello");
        {
            CZunFile f("f.txt", c.mode);
            ASSERT_EQ(f.IsOpen(), c.opens) << Text(f);
            if (c.opens) {
                EXPECT_EQ(Text(f), "<null>");
                // The result is not checked here: modes without the write right refuse it, and the
                // content comparison below shows that nothing was written.
                f.Write("X", 1);  // fails for the read-only mode
            }
        }
        // The inner block has closed the file by now, so its final content is read. A null content
        // means the failed open must not have left a file behind.
        if (c.content) EXPECT_EQ(Get("f.txt"), c.content);
        else EXPECT_FALSE(Exists("f.txt"));
    }
}

TEST_F(FileTest, OpenFailuresNameTheNormalisedPathAndTheMode) {
    Put("here.txt", "x");
    CZunFile exists("here.txt", "WN");
    EXPECT_TRUE(Reports(exists, "Create new file(\"here.txt\"), mode \"WN\": file exists Error code=80 (")) << Text(exists);
    // A missing file is not found; a missing directory on its way, the path.
    for (const char* name : {"such.txt", "no\\such.txt", "no/more/such.txt"}) {
        CZunFile missing(name, "R");
        EXPECT_FALSE(missing.IsOpen());
        // The report carries the normalised name, so "no\such.txt" is expected as "no/such.txt"
        // with code 3. The std::string copies the text before the temporary that owns it is
        // destroyed.
        const std::string path = NormalizePath(name).GetBuffer();
        const char* code = path == "such.txt" ? "2" : "3";
        EXPECT_TRUE(Reports(missing, "CreateFile(\"" + path + "\"), mode \"R\" Error code=" + code + " (")) << Text(missing);
    }
    // A directory is refused as a file, for reading and for writing.
    for (const char* mode : {"R", "W", "WC", "R+"}) {
        CZunFile dir(".", mode);
        EXPECT_FALSE(dir.IsOpen()) << mode;
        const std::string denied = "(\".\"), mode \"" + std::string(mode) + "\" Error code=5 (";
        // Searched for anywhere in the text, which leaves the name of the call in front of it
        // open.
        EXPECT_NE(Text(dir).find(denied), std::string::npos) << Text(dir);
    }
    // A null name leaves the object closed without an error text, unlike an open that was tried
    // and failed.
    CZunFile none(nullptr, "R");
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(Text(none), "<null>");
}

// Either D or a DirMode option makes the open create the missing directories of the path.
TEST_F(FileTest, BothSeparatorsAndMissingDirectoriesWithModeD) {
    for (const char* mode : {"WCD", "WC|DirMode=0700"}) {
        SCOPED_TRACE(mode);
        // Removes the first mode's directories so the second has to create them itself.
        fs::remove_all("a");
        {
            CZunFile f("a\\b/c\\d.txt", mode);
            ASSERT_TRUE(f.IsOpen()) << Text(f);
            f.Write("deep", 4);
        }
        EXPECT_EQ(Get("a/b/c/d.txt"), "deep");
        CZunFile back("a/b/c/d.txt", "R");
        char buffer[8] = {};
        // Eight bytes are asked for and four exist: a read reaching the end returns the shorter
        // count. The zeroed buffer supplies the terminator for the text comparison.
        EXPECT_EQ(back.Read(buffer, 8), 4);
        EXPECT_STREQ(buffer, "deep");
    }  // closed here: an open file keeps its directories
    CZunFile without("x\\y.txt", "WC");
    EXPECT_FALSE(without.IsOpen());
    EXPECT_FALSE(Exists("x"));
    // Each backslash becomes one slash and doubled separators are not merged.
    EXPECT_STREQ(NormalizePath("a\\b/c\\\\d").GetBuffer(), "a/b/c//d");
}

TEST_F(FileTest, StandardOutputIsTheProcessStreamAndNeverClosed) {
    SKIP_ON_WINDOWS(kCapturesDescriptorOne);
#ifndef _WIN32
    StdoutCapture capture;
    {
        // Both objects go out of scope before the raw write to descriptor 1, so a close by either
        // would show up there.
        CZunFile out("stdout", "W");
        ASSERT_TRUE(out.IsOpen());
        CZunFile copy(out);
        EXPECT_EQ(copy.Write("one ", 4), 4);
    }
    EXPECT_EQ(write(1, "two", 3), 3);  // fails with EBADF if the stream was closed
    EXPECT_EQ(capture.Finish(), "one two");
    EXPECT_FALSE(Exists("stdout"));
#endif
}

TEST_F(FileTest, ClosedStandardOutputDoesNotOpen) {
    SKIP_ON_WINDOWS(kCapturesDescriptorOne);
#ifndef _WIN32
    // Text still buffered in stdio has to go out while descriptor 1 is open.
    std::fflush(stdout);
    int saved = fcntl(1, F_DUPFD_CLOEXEC, 0);
    close(1);
    CZunFile out("stdout", "W");
    // Descriptor 1 is restored before the checks, so that a failure message can be printed.
    dup2(saved, 1);
    close(saved);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(Text(out).rfind("CreateFile(\"stdout\"), mode \"W\" Error code=6 (", 0), 0u) << Text(out);
#endif
}

TEST_F(FileTest, NotStdHandleOpensAFileNamedStdout) {
    CZunFile missing("stdout", "W|notstdhandle");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(Text(missing).rfind("CreateFile(\"stdout\"), mode \"W|notstdhandle\" Error code=2 ", 0), 0u);
    Put("stdout", "old");
    {
        CZunFile file("stdout", "W|notstdhandle");
        ASSERT_TRUE(file.IsOpen());
        // W keeps the existing content, so one byte at the start turns "old" into "nld".
        file.Write("n", 1);
    }
    EXPECT_EQ(Get("stdout"), "nld");
}

// Encoding 1 is UTF-8, 2 little-endian and 3 big-endian UTF-16, 0 no mark found or looked for.
// Reading starts behind the mark, at 3 or 2. In append mode the mark is recognised but the
// position stays at the end: 3 + 4 = 7.
TEST_F(FileTest, ByteOrderMarkDetection) {
    struct Case {
        std::string bytes;
        const char* mode;
        int encoding;
        long position;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBFtext", "RC+convert_to_utf8", 1, 3},
        {std::string("\xFF\xFEt\0", 4), "RC+convert_to_utf8", 2, 2},
        {std::string("\xFE\xFF\0t", 4), "R+convert_to_ansi", 3, 2},
        {"text", "RC+convert_to_utf8", 0, 0},
        {"\xEF\xBB", "R+convert_to_utf8", 0, 0},  // too short for the UTF-8 mark
        {"\xEF\xBB\xBFtext", "AC+convert_to_utf8", 1, 7},  // stays at the end
        {"\xEF\xBB\xBFtext", "W+convert_to_utf8", 0, 0},   // no R or A: no look
        {"\xEF\xBB\xBFtext", "R", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Put("bom.txt", c.bytes);
        CZunFile f("bom.txt", c.mode);
        ASSERT_TRUE(f.IsOpen());
        EXPECT_EQ(f.GetEncoding(), c.encoding);
        EXPECT_EQ(f.GetPosition(), c.position);
    }
}

// Each call on a closed file returns its own failure value and replaces the report of the failed
// open. GetPosition uses -1, because 0 is a valid position.
TEST_F(FileTest, OperationsOnAClosedFileReportBadImplementation) {
    CZunFile f("missing.txt", "R");
    char buffer[4];
    EXPECT_EQ(f.Read(buffer, 4), 0);
    EXPECT_EQ(Text(f), "Bad implementation ");
    EXPECT_EQ(f.Write("x", 1), 0);
    EXPECT_FALSE(f.Seek(0, 0));
    EXPECT_EQ(f.GetPosition(), -1);
    EXPECT_FALSE(f.Truncate());
    EXPECT_EQ(Text(f), "Bad implementation ");
}

TEST_F(FileTest, FailedOperationsNameTheCallAndSuccessClearsTheError) {
    Put("f.txt", "hello");
    {
        CZunFile w("f.txt", "W");
        char buffer[4];
        // A handle opened without the right is denied the transfer.
        EXPECT_EQ(w.Read(buffer, 4), 0);
        EXPECT_EQ(Text(w).rfind("ReadFile() Error code=5 (", 0), 0u) << Text(w);
        // Writing zero bytes counts as a success, which is enough to clear the error of the
        // refused read.
        EXPECT_EQ(w.Write("", 0), 0);
        EXPECT_EQ(Text(w), "<null>");
        EXPECT_FALSE(w.Seek(-1, 0));
        EXPECT_EQ(Text(w).rfind("SetFilePointerEx() Error code=131 ", 0), 0u) << Text(w);
        // The handle has no read right either, yet the report is code 87 and not 5: the negative
        // count is refused first.
        EXPECT_EQ(w.Read(buffer, -1), 0);
        EXPECT_EQ(Text(w).rfind("ReadFile() Error code=87 ", 0), 0u) << Text(w);
        EXPECT_EQ(w.Write(buffer, -1), 0);
        EXPECT_EQ(Text(w).rfind("WriteFile() Error code=87 ", 0), 0u) << Text(w);
    }
    {
        CZunFile r("f.txt", "R");  // after w: a writer open keeps a reader out on Windows
        ASSERT_TRUE(r.IsOpen()) << Text(r);
        EXPECT_EQ(r.Write("x", 1), 0);
        EXPECT_EQ(Text(r).rfind("WriteFile() Error code=5 (", 0), 0u) << Text(r);
    }
    EXPECT_EQ(Get("f.txt"), "hello");
}

TEST_F(FileTest, SeekFromStartOrEndAndTruncate) {
    Put("f.txt", "hello world");
    {
        CZunFile f("f.txt", "R+");
        // Five back from the end of 11 bytes is position 6.
        EXPECT_TRUE(f.Seek(-5, 2));
        EXPECT_EQ(f.GetPosition(), 6);
        EXPECT_TRUE(f.Seek(5, 1));  // anything but 2 counts from the start
        EXPECT_EQ(f.GetPosition(), 5);
        // Cuts at the current position, so the file keeps its first five bytes.
        EXPECT_TRUE(f.Truncate());
    }
    EXPECT_EQ(Get("f.txt"), "hello");
}

TEST_F(FileTest, ReadStringCrossesChunksAndStopsAtTheEnd) {
    std::string big;
    for (int i = 0; i < 250000; ++i) big += char('a' + i % 26);
    Put("big.txt", big);
    struct Case {
        int count;
        int expected;
    };
    // A count beyond the end yields what there is, 250000 of 300000 bytes, with the string's
    // length set to match.
    for (Case c : {Case{300000, 250000}, Case{204800, 204800}, Case{5, 5}, Case{0, 0}}) {
        SCOPED_TRACE(c.count);
        // Opened anew for each case so that reading starts at position 0.
        CZunFile f("big.txt", "R");
        CZunString s = f.ReadString(c.count);
        ASSERT_EQ(s.GetLength(), c.expected);
        EXPECT_EQ(std::string(s.GetBuffer(), std::size_t(s.GetLength())), big.substr(0, std::size_t(c.expected)));
    }
    {
        CZunFile w("copy.txt", "WC");
        EXPECT_EQ(w.WriteString(CZunString("written")), 7);
    }
    EXPECT_EQ(Get("copy.txt"), "written");
}

// The handle closes with its last holder. The second write lands behind the first because the
// position is shared, and the assignment to kept carries the handle past the end of the block.
TEST_F(FileTest, CopiesShareTheHandleAndItsPosition) {
    CZunFile kept(nullptr, nullptr);
    {
        CZunFile f("f.txt", "WC");
        CZunFile copy(f);
        f.Write("ab", 2);
        copy.Write("cd", 2);
        kept = copy;
    }
    EXPECT_EQ(kept.GetPosition(), 4);
    kept.Write("e", 1);
    kept = CZunFile(nullptr, nullptr);  // closes it
    EXPECT_EQ(Get("f.txt"), "abcde");
}

// While a copy shares the handle, DetachHandle returns null and changes nothing. Once it succeeds,
// the object is closed and the caller must close the handle.
TEST_F(FileTest, DetachHandleOnlyFromAnUnsharedFile) {
    CZunFile f("f.txt", "WC");
    // Made with new so that the test can end the sharing at a chosen point.
    CZunFile* copy = new CZunFile(f);
    EXPECT_EQ(f.DetachHandle(), nullptr);
    EXPECT_TRUE(f.IsOpen());
    delete copy;
    win::HANDLE handle = f.DetachHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(f.IsOpen());
    win::DWORD written = 0;
    EXPECT_TRUE(win::WriteFile(handle, "kept", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
    EXPECT_TRUE(win::CloseHandle(handle));
    EXPECT_EQ(Get("f.txt"), "kept");
}

TEST_F(FileTest, PathFunctions) {
    Put("file", "x");
    EXPECT_TRUE(FileExists("file"));
    EXPECT_FALSE(FileExists("missing"));
    EXPECT_FALSE(FileExists("."));
    EXPECT_EQ(GetAttributes("."), win::FILE_ATTRIBUTE_DIRECTORY);
    const win::DWORD file = GetAttributes("file");  // Windows adds FILE_ATTRIBUTE_ARCHIVE to a new file
    EXPECT_NE(file, win::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(file & win::FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A missing name, then one in a missing directory.
    const struct {
        const char* name;
        win::DWORD error;
    } missing[] = {{"missing", win::ERROR_FILE_NOT_FOUND}, {"none/missing", win::ERROR_PATH_NOT_FOUND}};
    for (const auto& m : missing) {
        EXPECT_EQ(GetAttributes(m.name), win::INVALID_FILE_ATTRIBUTES) << m.name;
        // Read straight after the failed call, before another system call can replace the error
        // code.
        EXPECT_EQ(win::GetLastError(), m.error) << m.name;
    }
    // A directory that already exists counts as success, but a file of that name does not. MakeDir
    // makes one level only, while MakeDirs makes each missing level and fails where a file stands
    // in the way.
    EXPECT_TRUE(MakeDir("."));
    EXPECT_TRUE(MakeDir("one"));
    EXPECT_TRUE(IsDir("one"));
    EXPECT_FALSE(MakeDir("file"));
    EXPECT_FALSE(MakeDir("two/three"));
    EXPECT_TRUE(MakeDirs("two\\three/four"));
    EXPECT_TRUE(IsDir("two/three/four"));
    EXPECT_FALSE(MakeDirs("file/sub/dir"));
    std::string absolute = m_Dir + "/abs/olute";
    EXPECT_TRUE(MakeDirs(absolute.c_str()));
    EXPECT_TRUE(IsDir(absolute));
}

// The names hold characters of two, three and four UTF-8 bytes; the last needs a surrogate pair
// where the system takes UTF-16. Get reaches the file through std::filesystem, so a name mangled
// by CZunFile would not be found.
TEST_F(FileTest, NamesOutsideAsciiOpenTheFileTheyName) {
    for (const char* name : {"caf\xC3\xA9.txt", "\xE2\x98\x83.txt", "smile\xF0\x9F\x98\x80.txt"}) {
        SCOPED_TRACE(name);
        {
            CZunFile f(name, "WC");
            ASSERT_TRUE(f.IsOpen()) << Text(f);
            f.Write("u", 1);
        }
        EXPECT_EQ(Get(name), "u");
    }
}

}  // namespace
