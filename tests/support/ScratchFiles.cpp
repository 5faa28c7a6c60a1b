/*
 * Makes repeatable test data and keeps files in a temporary directory that lives as long as its
 * ScratchDir object.
 */
#include "ScratchFiles.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

std::string Pattern(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // The state advances during the first 256 bytes too, so byte 256 already depends on 257
        // steps. The top byte is taken because the low bits of such a generator repeat after few
        // steps.
        data[i] = char(i < 256 ? i : state >> 24);
    }
    return data;
}

// A name no other directory has: create_directory is false for one that is there.
ScratchDir::ScratchDir() {
    std::random_device random;
    for (int tries = 0; tries < 100 && m_Path.empty(); ++tries) {
        const fs::path path = fs::temp_directory_path() / ("zunnet-scratch-" + std::to_string(random()));
        if (fs::create_directory(path)) m_Path = path.generic_string();
    }
    if (m_Path.empty()) throw std::runtime_error("no scratch directory");
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;  // a destructor reports nothing
    fs::remove_all(m_Path, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& data) const {
    // The unnamed stream closes at the end of this statement, so the data is in the file before
    // the path is returned.
    std::ofstream(Path(name), std::ios::binary) << data;
    return Path(name);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ScratchDir::Read(const std::string& name) const { return ReadWholeFile(Path(name)); }
