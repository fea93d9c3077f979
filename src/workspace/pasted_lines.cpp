/*
 * Splits pasted text into lines and reads each from left to right: white space gives the depth, a
 * marker gives the completed state, and the rest becomes the text once its escapes are read. The
 * marker also decides which of the two escape readers is used.
 */
#include "workspace/pasted_lines.h"

#include "core/interchange/outline_text.h"

#include <QLatin1StringView>
#include <QStringList>

namespace quillbox {

std::vector<PastedLine> parsePastedLines(const QString& text) {
    struct Marker {
        QLatin1StringView text;
        bool completed;
    };
    // Longest first, so "- [x] " is not read as "- ".
    static const Marker kMarkers[] = {{QLatin1StringView("- [ ] "), false},
                                      {QLatin1StringView("- [x] "), true},
                                      {QLatin1StringView("- [X] "), true},
                                      {QLatin1StringView("- "), false},
                                      {QLatin1StringView("* "), false}};
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::vector<PastedLine> lines;
    for (const QString& line : normalized.split(QLatin1Char('\n'))) {
        // A line break at the end of the text leaves an empty last piece, which is dropped here
        // too.
        if (line.trimmed().isEmpty()) {
            continue;
        }
        // Half levels: a tab is two, a space one.
        int halves = 0;
        qsizetype i = 0;
        for (; i < line.size(); ++i) {
            if (line[i] == QLatin1Char('\t')) {
                halves += 2;
            } else if (line[i] == QLatin1Char(' ')) {
                halves += 1;
            } else {
                break;
            }
        }
        PastedLine pasted;
        // An odd half is rounded down: a tab and a space make 3 halves and depth 1, a single space
        // depth 0.
        pasted.depth = halves / 2;
        QStringView rest = QStringView(line).mid(i);
        bool item = false;
        for (const Marker& marker : kMarkers) {
            // A box with nothing after it is an empty task.
            if (rest.startsWith(marker.text) || rest == marker.text.chopped(1)) {
                // A bare "- [x]" has 5 characters and its marker 6, so the cut is capped at the
                // line's length and leaves an empty text.
                rest = rest.mid(std::min(marker.text.size(), rest.size()));
                pasted.completed = marker.completed;
                item = true;
                break;
            }
        }
        using namespace interchange::outlinetext;
        // Both readers are there for backslashes, so a line without one skips them and the
        // conversion to UTF-8 and back.
        if (!rest.contains(QLatin1Char('\\'))) {
            pasted.text = rest.toString();
        } else if (item) {
            // Copied rows escape what Markdown would read as markup.
            pasted.text = QString::fromStdString(readMarkdownText(rest.toString().toStdString()));
        } else {
            // No marker was found, so backslashes further on in the line are the user's own text.
            pasted.text = QString::fromStdString(readTitle(rest.toString().toStdString()));
        }
        lines.push_back(std::move(pasted));
    }
    return lines;
}

} // namespace quillbox
