#include "workspace/task_search.h"

#include <array>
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

const std::vector<QString>& TaskSearch::foldedTitles(const Project& project,
                                                     std::uint64_t revision) {
    Entry& entry = m_cache[project.id];
    if (entry.revision != revision || entry.titles.size() != project.tasks.size()) {
        entry.revision = revision;
        entry.titles.clear();
        entry.titles.reserve(project.tasks.size());
        for (const Task& task : project.tasks) {
            entry.titles.push_back(foldUtf8(task.title));
        }
    }
    return entry.titles;
}

} // namespace quillbox
