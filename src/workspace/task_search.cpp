#include "workspace/task_search.h"

namespace quillbox {

QString TaskSearch::fold(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* data = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u < 0x80) {
            data[i] = (u >= 'A' && u <= 'Z') ? QChar(u + ('a' - 'A')) : c;
            continue;
        }
        QChar base = c;
        if (c.decompositionTag() == QChar::Canonical) {
            // "ç" is "c" and a combining cedilla: keep the letter.
            base = c.decomposition().at(0);
        }
        data[i] = base.toCaseFolded();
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
            entry.titles.push_back(fold(QString::fromStdString(task.title)));
        }
    }
    return entry.titles;
}

} // namespace quillbox
