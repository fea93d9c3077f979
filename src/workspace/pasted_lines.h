#pragma once

#include <QString>

#include <vector>

namespace quillbox {

// One non-blank line of text pasted into a task row: its depth (a tab or two spaces per
// level of leading white space) and its text without that indentation and without a leading
// "- [ ] ", "- [x] ", "- [X] ", "- " or "* " marker; "[x]" marks it completed. A backslash
// that keeps a title from reading as a marker (as copied rows have it) is dropped.
struct PastedLine {
    int depth = 0;
    QString text;
    bool completed = false;
};
// Line ends may be "\n", "\r\n" or "\r"; blank lines are left out.
std::vector<PastedLine> parsePastedLines(const QString& text);

} // namespace quillbox
