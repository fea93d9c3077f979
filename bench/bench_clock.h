#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace quillbox::bench {

// Milliseconds on the monotonic clock. It is the same clock in every process of the
// machine, so a child can report a moment that its parent compares with its own.
inline double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Nearest rank: the smallest value with at least p of the samples at or below it; NaN for none.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

} // namespace quillbox::bench
