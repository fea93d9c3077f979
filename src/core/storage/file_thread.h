#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace quillbox {

class FileQueue;

// The way onto a file's own thread. Every read and write of a file runs there, one job at a
// time, in the order they were asked for, so two writes of one file never interleave; every
// path naming the same file (relative or absolute) reaches the same thread.
class FileThread {
public:
    // The thread of the file at `path`, made on first use and kept for the rest of the run.
    explicit FileThread(const QString& path);
    // Storage's own services hold the queue already.
    explicit FileThread(std::shared_ptr<FileQueue> queue);

    // Runs `job` there after every job asked before it. An exception escaping it is dropped:
    // a job reports its own outcome.
    void post(std::function<void()> job) const;

    // Runs `work` there and hands what it returns to `done` on the thread of `context`.
    // Should `context` be gone by then, the work has still run and nothing is delivered.
    template <typename Work, typename Done>
    void run(QObject* context, Work work, Done done) const {
        using Result = std::invoke_result_t<Work&>;
        post([guard = QPointer<QObject>(context), work = std::move(work),
              done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(work());
            if (guard.isNull()) {
                return;
            }
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, done = std::move(done), result]() mutable {
                    if (guard) {
                        done(std::move(*result));
                    }
                },
                Qt::QueuedConnection);
        });
    }

    // Runs `work` there, waits for it and returns what it returned; what it threw is thrown
    // here. Not from a job of the same file, which cannot wait for a job after itself.
    template <typename Work>
    std::invoke_result_t<Work&> runAndWait(Work work) const {
        using Result = std::invoke_result_t<Work&>;
        struct Outcome {
            std::optional<Result> value;
            std::exception_ptr error;
        };
        // Written by the job and read after the wait, which orders the two.
        auto outcome = std::make_shared<Outcome>();
        post([outcome, work = std::move(work)]() mutable {
            try {
                outcome->value.emplace(work());
            } catch (...) {
                outcome->error = std::current_exception();
            }
        });
        wait();
        if (outcome->error) {
            std::rethrow_exception(outcome->error);
        }
        if (!outcome->value) {
            throw std::logic_error("a file's job waited for a later job of the same file");
        }
        return std::move(*outcome->value);
    }

    // Blocks until every job asked of this file so far has run. From a job of the same file
    // it returns at once (the job would otherwise wait for itself).
    void wait() const;

    // Blocks until every job asked of any file so far has run (before the program exits,
    // and wherever everything written must be on disk).
    static void waitForAll();

private:
    std::shared_ptr<FileQueue> m_queue;
};

} // namespace quillbox
