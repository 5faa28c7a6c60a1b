// The run-time streams the layer opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Platform.h"

#ifndef _WIN32
#include <stdio_ext.h>

#include "TcpPeer.h"

namespace {

// A chunk of the terminal's transfers (10 KB) costs at most one read or one
// write of the system: the streams are buffered well beyond a block.
TEST(PlatformFiles, StreamsAreBufferedInLargeBlocks) {
    ScratchDir dir;
    const std::string path = dir.Write("in.bin", std::string(1 << 17, 'x'));
    for (const char* mode : {"rb", "wb"}) {
        SCOPED_TRACE(mode);
        std::FILE* file = win::fopen(path.c_str(), mode);
        ASSERT_NE(file, nullptr);
        char chunk[10240] = {};
        if (mode[0] == 'r')
            EXPECT_EQ(std::fread(chunk, 1, sizeof chunk, file), sizeof chunk);
        else
            EXPECT_EQ(std::fwrite(chunk, 1, sizeof chunk, file), sizeof chunk);
        EXPECT_GE(__fbufsize(file), std::size_t(1) << 16);
        EXPECT_EQ(win::fclose(file), 0);
    }
}

}  // namespace
#endif
