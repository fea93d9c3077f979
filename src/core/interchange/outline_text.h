#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the line formats (Markdown and plain text) share: cleaning text for a line, the
// leading backslash that keeps a title from reading back as a marker, and reading the
// indentation and markers of a line the way pasted lines are read.
namespace quillbox::interchange::outlinetext {

// Which starts of a title get a backslash. Plain text also protects leading blanks, which
// would otherwise read as indentation; in Markdown the marker before the title keeps them.
enum class Escape { Markers, MarkersAndBlanks };

// Appends the title on one line: line breaks become spaces, other control characters but the
// tab are dropped, malformed UTF-8 becomes U+FFFD, and a backslash goes in front when the start
// would read back as a marker, heading, quote or indentation.
void appendTitle(std::string& out, std::string_view title, Escape escape);

// The title of a line read after its markers: a leading backslash before one of the
// characters appendTitle protects is dropped.
std::string readTitle(std::string_view rest);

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
