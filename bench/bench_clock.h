#pragma once

#include <chrono>

namespace quillbox::bench {

// Milliseconds on the monotonic clock. It is the same clock in every process of the
// machine, so a child can report a moment that its parent compares with its own.
inline double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace quillbox::bench
