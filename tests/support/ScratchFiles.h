// A scratch directory and test data that holds every byte value, on the
// standard library alone: the same on every platform.
#pragma once
#include <cstddef>
#include <string>

// `size` bytes: first every byte value once (CR, LF and 0 among them), then
// a sequence that `seed` varies.
std::string Pattern(std::size_t size, unsigned seed);

// A file's whole content as it is stored ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();  // removes the directory and what is in it
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string Path(const std::string& name) const { return m_Path + "/" + name; }
    std::string Write(const std::string& name, const std::string& data) const;  // returns the path
    std::string Read(const std::string& name) const;

private:
    std::string m_Path;
};
