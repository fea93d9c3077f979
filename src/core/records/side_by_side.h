#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace quillbox {

// Most threads work is spread over: past it, memory rather than cores bounds the work.
constexpr std::size_t kMaxSideBySide = 8;

// The threads worth spreading work of `size` over: one below `from`, where threads would cost
// more than they save; else one a core, at most kMaxSideBySide.
inline std::size_t threadsFor(std::size_t size, std::size_t from) {
    if (size < from) {
        return 1;
    }
    return std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), kMaxSideBySide);
}

// Calls work(i) for every i below `count`, on up to `threads` threads, the calling one
// included, each taking the next i not yet taken. What the first failing i (in order of i)
// threw is thrown once all are done, as when they are called in turn.
template <typename Work> void sideBySide(std::size_t count, std::size_t threads, Work work) {
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads);
    try {
        for (std::size_t t = 1; t < std::min(threads, count); ++t) {
            helpers.emplace_back(run);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: this one takes what they would have done.
    }
    run();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace quillbox
