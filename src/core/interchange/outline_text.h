#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the line formats (Markdown and plain text) share: cleaning text for a line, the
// backslashes that keep a title from reading back as a marker (or, in Markdown, as markup),
// and reading the indentation and markers of a line the way pasted lines are read.
namespace quillbox::interchange::outlinetext {

// Where a title gets backslashes.
enum class Escape {
    // Plain text: only in front of a start that would read back as a marker, heading, quote
    // or indentation (leading blanks).
    PlainText,
    // Markdown: also in front of every character a Markdown reader takes as markup (\ ` * _
    // [ ] < > # ~, and a '&' that starts an entity such as "&lt;"), and of the '.' or ')' of
    // a start like "1. " that would read as a numbered item. Leading blanks are kept by the
    // marker in front of the title.
    Markdown,
};

// Appends the title on one line: line breaks become spaces, other control characters but the
// tab are dropped, malformed UTF-8 becomes U+FFFD, and backslashes go in as `escape` says.
void appendTitle(std::string& out, std::string_view title, Escape escape);

// Appends one line of a note (no line breaks in it) as Markdown text, escaped as a title is.
void appendMarkdownLine(std::string& out, std::string_view line);

// The title of a plain-text line read after its markers: a leading backslash before one of
// the characters appendTitle protects is dropped.
std::string readTitle(std::string_view rest);

// Markdown text as it reads: a backslash before any ASCII punctuation character is dropped
// (so "\\" is one backslash), as Markdown readers do; other backslashes stay.
std::string readMarkdownText(std::string_view text);

// The text with \n line breaks, no control characters but the tab, and malformed UTF-8 as
// U+FFFD: a note's text, or a whole file before it is read line by line.
std::string cleanLines(std::string_view text);

// The lines of a text, split at \n, \r\n or a lone \r.
std::vector<std::string_view> splitLines(std::string_view text);

bool isBlank(std::string_view line);

// The number of spaces that make one level in these lines: the smallest indentation made of
// spaces alone, 2 when that is smaller or there is none. So files indented by two spaces (as
// pasted lines are), by four or by three all read level for level.
int spaceIndentUnit(const std::vector<std::string_view>& lines);

// Takes the leading tabs and spaces off `line` and gives their level: one per tab, one per
// `unit` spaces.
std::int64_t takeIndent(std::string_view& line, int unit);

// Takes a leading bullet ("- ", "* ", and "+ " with `plusBullet`) and a check box ("[ ]",
// "[x]", "[X]") off `line`, either or both, each followed by a space or the end of the line.
// Gives whether the box was checked.
bool takeMarkers(std::string_view& line, bool plusBullet);

} // namespace quillbox::interchange::outlinetext
