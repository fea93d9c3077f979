#pragma once

#include "core/records/project_model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbox {

// Matching of task titles against what the user types in a search field: case and accents
// are ignored and every word must occur. Titles are folded once per outline revision and
// kept, one folded copy per task, so a keystroke only compares.
class TaskSearch {
public:
    // Lower case without accents, one UTF-16 unit per unit of `text`, so positions in the
    // folded text are positions in the original.
    static QString fold(QStringView text);
    // The same for UTF-8 text: fold(QString::fromUtf8(text)), faster for ASCII.
    static QString foldUtf8(std::string_view text);
    // The folded words of a query; empty when it holds none.
    static QStringList words(const QString& query);
    static bool matches(QStringView folded, const QStringList& words);
    // [start, length) pairs of the words' occurrences in `title`, for highlighting.
    static std::vector<std::pair<int, int>> matchRanges(const QString& title,
                                                        const QStringList& words);

    // The folded titles of a project's outline, rebuilt when its revision moved on.
    const std::vector<QString>& foldedTitles(const Project& project, std::uint64_t revision);
    // Projects no longer open give their copies back.
    void forget(const std::string& projectId) { m_cache.erase(projectId); }

private:
    struct Entry {
        std::uint64_t revision = 0;
        std::vector<QString> titles;
    };
    std::unordered_map<std::string, Entry> m_cache;
};

} // namespace quillbox
