#pragma once

// The documents the kill test's child saves: save n is told apart from every other save by
// its workspace name, its task titles and its note text.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace quillbox::saveloop {

inline constexpr std::size_t kTasks = 24;

inline QString workspaceName(std::int64_t n) {
    return QStringLiteral("save %1").arg(n);
}

// The sequence number in a workspace name, 0 for a name no save gave.
inline std::int64_t sequenceOf(const QString& name) {
    if (!name.startsWith(QStringLiteral("save "))) {
        return 0;
    }
    bool ok = false;
    const std::int64_t n = name.mid(5).toLongLong(&ok);
    return ok ? n : 0;
}

// About 1.5 KB each, so a save takes long enough for kills to land inside the write.
inline QString taskTitle(std::int64_t n, std::size_t k) {
    return QStringLiteral("task %1 of save %2 ").arg(k).arg(n) +
           QString(1500,
                   QChar(u'a' + static_cast<char16_t>((n + static_cast<std::int64_t>(k)) % 26)));
}

inline QString noteText(std::int64_t n) {
    return QStringLiteral("note of save %1").arg(n);
}

} // namespace quillbox::saveloop
