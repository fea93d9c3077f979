#include "core/storage/file_queue.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <vector>

namespace quillbox {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<FileQueue>> queues;
};

// Deliberately never destroyed: a worker may still be finishing a job while static objects
// are torn down at exit, and it must not find its queue gone. main() drains before returning.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

QString canonicalKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

std::shared_ptr<FileQueue> FileQueue::forPath(const QString& path) {
    const QString key = canonicalKey(path);
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto& slot = reg.queues[key];
    if (!slot) {
        slot = std::shared_ptr<FileQueue>(new FileQueue);
    }
    return slot;
}

void FileQueue::drainAll() {
    std::vector<std::shared_ptr<FileQueue>> queues;
    {
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        queues.reserve(reg.queues.size());
        for (const auto& entry : reg.queues) {
            queues.push_back(entry.second);
        }
    }
    // Outside the registry lock: a job may itself ask for a queue.
    for (const auto& queue : queues) {
        queue->drain();
    }
}

FileQueue::FileQueue() : m_worker([this] { run(); }) {}

FileQueue::~FileQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.get_id() == std::this_thread::get_id()) {
        m_worker.detach(); // the last owner let go from inside a job; cannot join itself
    } else if (m_worker.joinable()) {
        m_worker.join();
    }
}

void FileQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_posted;
    }
    m_wake.notify_one();
}

void FileQueue::drain() {
    // A job waiting for its own queue would wait forever.
    if (std::this_thread::get_id() == m_worker.get_id()) {
        return;
    }
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_posted;
    m_idle.wait(lock, [&] { return m_finished >= target; });
}

void FileQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            return; // stopping, and everything queued has run
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // Jobs report their own outcome; one that throws must not take the worker down.
        }
        job = nullptr; // release what the job captured before reporting it finished
        lock.lock();
        ++m_finished;
        m_idle.notify_all();
    }
}

} // namespace quillbox
