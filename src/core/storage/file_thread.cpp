/*
 * Hands each call on to the file's queue, which owns the worker and the order of jobs; copies of a
 * FileThread share that queue.
 */
#include "core/storage/file_thread.h"

#include "core/storage/file_queue.h"

namespace quillbox {

FileThread::FileThread(const QString& path) : m_queue(FileQueue::forPath(path)) {}

FileThread::FileThread(std::shared_ptr<FileQueue> queue) : m_queue(std::move(queue)) {}

void FileThread::post(std::function<void()> job) const {
    m_queue->post(std::move(job));
}

void FileThread::wait() const {
    m_queue->drain();
}

void FileThread::waitForAll() {
    FileQueue::drainAll();
}

} // namespace quillbox
