// Numbers that tell apart what a reused descriptor number or address stood
// for: each is given once in the process, never 0.
#pragma once
#include "platform/LayerHeader.h"
#include <atomic>
#include <cstdint>

namespace win {

inline std::uint64_t NewSerial() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace win
