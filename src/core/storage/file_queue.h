#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quillbox {

// One worker thread per database file: every load and save of that file runs on it, one
// at a time, in request order. Every service bound to the same path (after making it
// absolute and clean) shares the same queue, so saves never interleave.
class FileQueue {
public:
    // The queue of this path, created on first use and kept for the rest of the run.
    static std::shared_ptr<FileQueue> forPath(const QString& path);
    // Blocks until every job posted so far to any queue has run (used before the program exits).
    static void drainAll();

    ~FileQueue();
    FileQueue(const FileQueue&) = delete;
    FileQueue& operator=(const FileQueue&) = delete;

    // Runs the job on the worker after every job posted before it. Exceptions escaping the
    // job are swallowed; jobs report their own results.
    void post(std::function<void()> job);
    // Blocks until every job posted so far has run.
    void drain();

    // Per-run state of this file, touched only from inside jobs.
    bool backupTaken = false;
    // The file existed at some point in this run: its folder is no longer made anew.
    std::atomic<bool> fileSeen = false;

private:
    FileQueue();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    // Jobs are numbered as they are posted, so drain() waits for exactly those posted
    // before it and is not held up by later ones.
    std::uint64_t m_posted = 0;
    std::uint64_t m_finished = 0;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace quillbox
