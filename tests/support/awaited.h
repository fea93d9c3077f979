#pragma once

// Storage's asynchronous operations, waited for in a test as the editor receives them.

#include "core/storage/file_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quillbox::testing {

// Calls `call(context, done)` (one of LocalStorageService's asynchronous forms), waits for the
// file's thread at `path` and delivers what it handed back on this thread.
template <typename Result, typename Call> Result awaited(const QString& path, Call call) {
    QObject context;
    std::optional<Result> result;
    call(&context, std::function<void(Result)>(
                       [&result](Result value) { result.emplace(std::move(value)); }));
    FileThread(path).wait();
    QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    if (!result) {
        throw std::logic_error("the storage operation handed nothing back");
    }
    return std::move(*result);
}

} // namespace quillbox::testing
