#pragma once

#include "core/records/project_model.h"

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbox {

// Matching of task titles against what the user types in a search field: case and accents
// are ignored and every word must occur. Titles are folded once per outline revision and
// kept, one folded copy per project's outline, so a keystroke only searches that text.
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

    // The rows of a project's outline whose titles hold every word, in order, at most
    // `limit` of them. The titles are folded once per outline revision and kept.
    std::vector<int> matchingRows(const Project& project, std::uint64_t revision,
                                  const QStringList& words,
                                  std::size_t limit = static_cast<std::size_t>(-1));
    // The same for several projects (`revisions` in step with them): each project's rows,
    // at most `limit` in all, the earlier projects' first. Large outlines are searched side
    // by side on threads of its own.
    std::vector<std::vector<int>> matchingRowsOfEach(const std::vector<const Project*>& projects,
                                                     const std::vector<std::uint64_t>& revisions,
                                                     const QStringList& words, std::size_t limit);
    // Folds the project's titles now unless they are folded for this revision already.
    void prepare(const Project& project, std::uint64_t revision) { folded(project, revision); }
    // Projects no longer open give their copies back.
    void forget(const std::string& projectId) { m_cache.erase(projectId); }

    // A project's titles copied into one text, for folding away from the outline (on
    // another thread): copying is a fraction of what folding costs.
    struct Titles {
        std::string text;
        std::vector<std::size_t> ends; // where each title ends in `text`
    };
    static Titles copyTitles(const Project& project);
    // A project's folded titles, one after the other in one text, each ended by a line
    // break: one copy of the titles, searched in one pass.
    struct Folded {
        QString text;
        std::vector<qsizetype> starts; // where each title begins, then the text's end
        QStringView title(std::size_t row) const;
    };
    // Pure: may run on any thread.
    static Folded foldTitles(const Titles& titles);
    // Whether the project's titles are folded for this revision of its outline.
    bool isFolded(const Project& project, std::uint64_t revision) const;
    // Titles folded elsewhere from this revision of the project's outline; kept unless the
    // titles are folded for it already.
    void install(const std::string& projectId, std::uint64_t revision, Folded folded);

private:
    struct Entry {
        bool built = false;
        std::uint64_t revision = 0;
        Folded folded;
    };
    const Folded& folded(const Project& project, std::uint64_t revision);
    // Pure: may run on any thread.
    static std::vector<int> rowsIn(const Folded& folded, const QStringList& words,
                                   std::size_t limit);

    std::unordered_map<std::string, Entry> m_cache;
    std::unique_ptr<QThreadPool> m_pool; // made on first need
};

} // namespace quillbox
