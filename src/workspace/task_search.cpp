#include "workspace/task_search.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <latch>
#include <memory>

namespace quillbox {

namespace {

// What each UTF-16 unit folds to: its canonical decomposition's first character (the letter
// without its accent: "ç" is "c" and a combining cedilla), case-folded. Worked out once for
// every unit, so folding is a look-up per unit; surrogate halves stay as they are.
const std::array<char16_t, 0x10000>& foldTable() {
    static const auto table = [] {
        auto out = std::make_unique<std::array<char16_t, 0x10000>>();
        for (char32_t u = 0; u < 0x10000; ++u) {
            QChar base(static_cast<char16_t>(u));
            if (base.decompositionTag() == QChar::Canonical) {
                base = base.decomposition().at(0);
            }
            (*out)[u] = base.toCaseFolded().unicode();
        }
        return out;
    }();
    return *table;
}

} // namespace

QString TaskSearch::fold(QStringView text) {
    const auto& table = foldTable();
    QString out(text.size(), Qt::Uninitialized);
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        data[i] = table[text[i].unicode()];
    }
    return out;
}

QString TaskSearch::foldUtf8(std::string_view text) {
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // Rare enough to take the long way: decode, then fold unit by unit.
            return fold(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        data[i] = (byte >= 'A' && byte <= 'Z') ? static_cast<char16_t>(byte + ('a' - 'A')) : byte;
    }
    return out;
}

QStringList TaskSearch::words(const QString& query) {
    return fold(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool TaskSearch::matches(QStringView folded, const QStringList& words) {
    for (const QString& word : words) {
        if (!folded.contains(word)) {
            return false;
        }
    }
    return !words.isEmpty();
}

std::vector<std::pair<int, int>> TaskSearch::matchRanges(const QString& title,
                                                         const QStringList& words) {
    std::vector<std::pair<int, int>> ranges;
    const QString folded = fold(title);
    for (const QString& word : words) {
        for (qsizetype at = folded.indexOf(word); at >= 0;
             at = folded.indexOf(word, at + word.size())) {
            ranges.emplace_back(static_cast<int>(at), static_cast<int>(word.size()));
        }
    }
    return ranges;
}

TaskSearch::Titles TaskSearch::copyTitles(const Project& project) {
    Titles titles;
    std::size_t size = 0;
    for (const Task& task : project.tasks) {
        size += task.title.size();
    }
    titles.text.reserve(size);
    titles.ends.reserve(project.tasks.size());
    for (const Task& task : project.tasks) {
        titles.text += task.title;
        titles.ends.push_back(titles.text.size());
    }
    return titles;
}

TaskSearch::Folded TaskSearch::foldTitles(const Titles& titles) {
    Folded out;
    out.starts.reserve(titles.ends.size() + 1);
    std::size_t begin = 0;
    for (const std::size_t end : titles.ends) {
        out.starts.push_back(out.text.size());
        out.text += foldUtf8(std::string_view(titles.text).substr(begin, end - begin));
        // A word never holds a line break (the fields take none), so no match runs from
        // one title into the next.
        out.text += QLatin1Char('\n');
        begin = end;
    }
    out.starts.push_back(out.text.size());
    out.text.squeeze();
    return out;
}

bool TaskSearch::isFolded(const Project& project, std::uint64_t revision) const {
    const auto it = m_cache.find(project.id);
    return it != m_cache.end() && it->second.built && it->second.revision == revision &&
           it->second.folded.starts.size() == project.tasks.size() + 1;
}

void TaskSearch::install(const std::string& projectId, std::uint64_t revision, Folded folded) {
    Entry& entry = m_cache[projectId];
    if (entry.built && entry.revision == revision) {
        return;
    }
    entry.built = true;
    entry.revision = revision;
    entry.folded = std::move(folded);
}

const TaskSearch::Folded& TaskSearch::folded(const Project& project, std::uint64_t revision) {
    const bool ready = isFolded(project, revision);
    Entry& entry = m_cache[project.id];
    if (!ready) {
        entry.built = true;
        entry.revision = revision;
        entry.folded = foldTitles(copyTitles(project));
    }
    return entry.folded;
}

QStringView TaskSearch::Folded::title(std::size_t row) const {
    return QStringView(text).mid(starts[row], starts[row + 1] - starts[row] - 1);
}

std::vector<int> TaskSearch::matchingRows(const Project& project, std::uint64_t revision,
                                          const QStringList& words, std::size_t limit) {
    if (words.isEmpty() || limit == 0) {
        return {};
    }
    return rowsIn(folded(project, revision), words, limit);
}

std::vector<std::vector<int>>
TaskSearch::matchingRowsOfEach(const std::vector<const Project*>& projects,
                               const std::vector<std::uint64_t>& revisions,
                               const QStringList& words, std::size_t limit) {
    std::vector<std::vector<int>> rows(projects.size());
    if (words.isEmpty() || limit == 0) {
        return rows;
    }
    std::vector<const Folded*> texts;
    texts.reserve(projects.size());
    qsizetype size = 0;
    for (std::size_t p = 0; p < projects.size(); ++p) {
        texts.push_back(&folded(*projects[p], revisions[p]));
        size += texts.back()->text.size();
    }
    // Below a few million characters a search takes less than waking threads would.
    constexpr qsizetype kSideBySide = 4'000'000;
    if (size < kSideBySide || projects.size() < 2) {
        std::size_t found = 0;
        for (std::size_t p = 0; p < texts.size() && found < limit; ++p) {
            rows[p] = rowsIn(*texts[p], words, limit - found);
            found += rows[p].size();
        }
        return rows;
    }
    if (!m_pool) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(std::max(1, std::min(QThread::idealThreadCount() - 1, 8)));
    }
    // Each project up to the whole limit, as it cannot know what the ones before it find;
    // the first project is searched here meanwhile.
    std::latch done(static_cast<std::ptrdiff_t>(texts.size() - 1));
    for (std::size_t p = 1; p < texts.size(); ++p) {
        m_pool->start([&, p] {
            rows[p] = rowsIn(*texts[p], words, limit);
            done.count_down();
        });
    }
    rows[0] = rowsIn(*texts[0], words, limit);
    done.wait();
    std::size_t found = 0;
    for (std::vector<int>& each : rows) {
        each.resize(std::min(each.size(), limit - found));
        found += each.size();
    }
    return rows;
}

std::vector<int> TaskSearch::rowsIn(const Folded& entry, const QStringList& words,
                                    std::size_t limit) {
    std::vector<int> rows;
    // The longest word skips furthest and leaves the fewest titles to check for the others.
    const auto longest =
        std::max_element(words.begin(), words.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
    // Qt's own search picks the fastest way for the word's length (a vector scan for one
    // letter, skipping ahead for longer words).
    const QStringView text(entry.text);
    const QStringView word(*longest);
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at)) {
        const auto row = static_cast<std::size_t>(
            std::upper_bound(entry.starts.begin(), entry.starts.end(), at) - entry.starts.begin() -
            1);
        if (matches(entry.title(row), words)) {
            rows.push_back(static_cast<int>(row));
            if (rows.size() == limit) {
                break;
            }
        }
        at = entry.starts[row + 1]; // on to the next title
    }
    return rows;
}

} // namespace quillbox
