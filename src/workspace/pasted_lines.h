#pragma once

#include <QString>

#include <vector>

namespace quillbox {

// One non-blank line of text pasted into a task row: its depth (a tab or two spaces per
// level of leading white space) and its text without that indentation and without a leading
// "- [ ] ", "- [x] ", "- [X] ", "- " or "* " marker; "[x]" marks it completed. A line with
// such a marker is a Markdown item (copied rows are written so): a backslash before a
// punctuation character is dropped. A line without one is taken as it is, but for a leading
// backslash that keeps its start from reading as a marker.
struct PastedLine {
    int depth = 0;
    QString text;
    bool completed = false;
};
// Line ends may be "\n", "\r\n" or "\r"; blank lines are left out.
std::vector<PastedLine> parsePastedLines(const QString& text);

} // namespace quillbox
