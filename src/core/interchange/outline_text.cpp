/*
 * Prepares titles and note lines for a line-based format and takes such lines apart again. On the
 * way out, appendTitle cleans and escapes a title, while appendMarkdownLine only escapes. On the
 * way in, splitLines cuts the text and spaceIndentUnit measures all its lines; then takeIndent,
 * takeMarkers and readTitle work on each line in that order, the first two shortening the caller's
 * view so the next starts where they stopped. The views from splitLines point into the caller's
 * text, which has to outlive them.
 */
#include "core/interchange/outline_text.h"

#include "core/records/utf8.h"

#include <algorithm>
#include <limits>

namespace quillbox::interchange::outlinetext {

namespace {

// Takes an unsigned char because UTF-8 bytes from 0x80 up are negative where char is signed, and
// would then count as below 0x20.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

bool startsWithBox(std::string_view text) {
    return text.size() >= 3 && text[0] == '[' && text[2] == ']' &&
           (text[1] == ' ' || text[1] == 'x' || text[1] == 'X');
}

// Whether a plain-text title starts like a marker, heading, quote or indentation.
bool needsEscape(std::string_view title) {
    if (title.empty()) {
        return false;
    }
    switch (title[0]) {
    case '\\':
    case '#':
    case '>':
    case ' ':
    case '\t':
        return true;
    case '-':
    case '*':
    case '+':
        // Matches what takeMarkers accepts as a bullet: "- a" and a lone "-" get a backslash, "-5"
        // does not.
        return title.size() == 1 || title[1] == ' ';
    case '[':
        return startsWithBox(title);
    default:
        return false;
    }
}

bool isBlankChar(char c) {
    return c == ' ' || c == '\t';
}

// ASCII only, whatever the C locale says of other bytes.
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiPunct(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// "&lt;", "&#10;", "&#x3C;": what a Markdown reader turns into another character.
bool startsEntity(std::string_view text, std::size_t at) {
    // `at` is the index of the '&'. In "&#10;" the name is "10" and a ';' follows, so it counts;
    // "&;" has no name and "AT&T" no ';', so their '&' stays bare.
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
    }
    const std::size_t name = i;
    while (i < text.size() && isAsciiAlnum(text[i])) {
        ++i;
    }
    return i > name && i < text.size() && text[i] == ';';
}

// Where the '.' or ')' of a numbered item's marker ("1. ", "12) ") lies when the text (from
// its first non-blank character `from`) starts with one; npos otherwise.
std::size_t numberedMarkerEnd(std::string_view text, std::size_t from) {
    std::size_t i = from;
    // Markdown takes at most nine digits as an item number: with ten, the loop stops on a digit
    // instead of '.' or ')' and the result is npos.
    while (i < text.size() && i - from < 9 && isAsciiDigit(text[i])) {
        ++i;
    }
    if (i == from || i >= text.size() || (text[i] != '.' && text[i] != ')')) {
        return std::string_view::npos;
    }
    // "3.5 km" is no marker, since a '5' follows the dot.
    return i + 1 == text.size() || isBlankChar(text[i + 1]) ? i : std::string_view::npos;
}

void appendMarkdownEscaped(std::string& out, std::string_view text) {
    // Text of nothing but blanks puts `start` at the end, so `first` becomes '\0' and neither
    // bullet nor rule applies.
    const std::size_t start = std::min(text.find_first_not_of(" \t"), text.size());
    // A bullet at the start ("- ", "+ "; '*' is escaped wherever it is), or a line of
    // nothing but '-' or '=', which reads as a rule or underlines the line above as a heading.
    const char first = start < text.size() ? text[start] : '\0';
    const bool bullet = (first == '-' || first == '+') &&
                        (start + 1 == text.size() || isBlankChar(text[start + 1]));
    // The set holds `first` and the blanks, so "---", "- - -" and "===" match, but "-=-" does not.
    const bool rule =
        (first == '-' || first == '=') &&
        text.find_first_not_of(std::string{first, ' ', '\t'}, start) == std::string_view::npos;
    const std::size_t numbered = numberedMarkerEnd(text, start);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool markup = std::string_view("\\`*_[]<>#~").find(c) != std::string_view::npos;
        // However many of these tests match, a character gets one backslash. `numbered` is npos
        // without a marker, which i never reaches. "1. a*b" comes out as "1\. a\*b", and "- x" as
        // "\- x".
        if (markup || (c == '&' && startsEntity(text, i)) || ((bullet || rule) && i == start) ||
            i == numbered) {
            out += '\\';
        }
        out += c;
    }
}

// What readTitle unescapes: every character that needsEscape can put after the backslash.
bool isEscapable(char c) {
    return std::string_view("\\#>-*+[ \t").find(c) != std::string_view::npos;
}

// Drops control characters, turning line breaks into `lineBreak` (a \r\n pair into one).
std::string withoutControls(std::string_view text, char lineBreak, bool keepLineBreaks) {
    // Filled only for malformed input. `valid` may view it, so it has to live until the loop is
    // done.
    std::string sanitized;
    if (!utf8::isValid(text)) {
        sanitized = utf8::sanitize(text);
    }
    const std::string_view valid = sanitized.empty() ? text : sanitized;
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        if (c == '\r' || c == '\n') {
            // Skipping the '\n' of a pair makes "a\r\nb" into "a b" with one space, not two.
            if (c == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n') {
                ++i;
            }
            out += keepLineBreaks ? '\n' : lineBreak;
        } else if (c == '\t' || !isControl(static_cast<unsigned char>(c))) {
            out += c;
        }
    }
    return out;
}

} // namespace

void appendTitle(std::string& out, std::string_view title, Escape escape) {
    // Nearly every title is clean already; it is then appended without a copy.
    std::string cleaned;
    // A tab also counts as a control here, so such a title takes the copying path, where the tab
    // is kept. `title` then views `cleaned`, which is why that is declared outside this block.
    if (hasControl(title) || !utf8::isValid(title)) {
        cleaned = withoutControls(title, ' ', false);
        title = cleaned;
    }
    if (escape == Escape::Markdown) {
        appendMarkdownEscaped(out, title);
        // Going on to needsEscape would put a second backslash before a start such as '#'.
        return;
    }
    if (needsEscape(title)) {
        // One backslash is enough because readTitle drops exactly one: the title "\#a" is written
        // "\\#a" and reads back as "\#a".
        out += '\\';
    }
    out += title;
}

void appendMarkdownLine(std::string& out, std::string_view line) {
    appendMarkdownEscaped(out, line);
}

std::string readTitle(std::string_view rest) {
    // Runs after takeMarkers, which finds a backslash first in "\- a" and so leaves the dash in
    // the title. A backslash before another character, as in "\d", stays.
    if (rest.size() >= 2 && rest[0] == '\\' && isEscapable(rest[1])) {
        rest.remove_prefix(1);
    }
    return std::string(rest);
}

std::string readMarkdownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The character after the backslash is copied without being tested itself, so "\\*" gives
        // "\*" and not "*". A backslash at the very end stays.
        if (text[i] == '\\' && i + 1 < text.size() && isAsciiPunct(text[i + 1])) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

std::string cleanLines(std::string_view text) {
    return withoutControls(text, '\n', true);
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A break at the end adds no empty line: "a\n" gives one line, "a\n\nb" gives three with an
    // empty one between, and empty text gives none.
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

int spaceIndentUnit(const std::vector<std::string_view>& lines) {
    std::size_t smallest = std::numeric_limits<std::size_t>::max();
    for (std::string_view line : lines) {
        const std::size_t spaces = line.find_first_not_of(' ');
        // Lines without indentation, lines of spaces alone and lines where a tab follows the
        // spaces say nothing about the width of a level.
        if (spaces != 0 && spaces != std::string_view::npos && line[spaces] != '\t') {
            smallest = std::min(smallest, spaces);
        }
    }
    if (smallest == std::numeric_limits<std::size_t>::max() || smallest < 2) {
        return 2;
    }
    // With a smallest indentation of 100 the unit is 64, and that line still reads as level 1 (100
    // / 64).
    return static_cast<int>(std::min<std::size_t>(smallest, 64));
}

std::int64_t takeIndent(std::string_view& line, int unit) {
    std::int64_t tabs = 0;
    std::int64_t spaces = 0;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == '\t') {
            ++tabs;
        } else if (line[i] == ' ') {
            ++spaces;
        } else {
            break;
        }
    }
    line.remove_prefix(i);
    // Tabs and spaces count in whatever order they stand, and spaces short of a full unit are
    // dropped: a tab and six spaces with unit 4 give 1 + 6 / 4 = 2. `unit` must not be zero;
    // spaceIndentUnit gives 2 to 64.
    return tabs + spaces / unit;
}

bool takeMarkers(std::string_view& line, bool plusBullet) {
    // `line` must hold at least `length` characters, so both callers test the marker itself first.
    // Captured by reference, it is the shortened line once a bullet is off.
    const auto endsMarker = [&](std::size_t length) {
        return line.size() == length || line[length] == ' ';
    };
    const auto take = [&](std::size_t length) {
        // The extra one is the space after the marker; std::min covers a marker that ends the
        // line.
        line.remove_prefix(std::min(line.size(), length + 1));
    };
    if (!line.empty() && (line[0] == '-' || line[0] == '*' || (plusBullet && line[0] == '+')) &&
        endsMarker(1)) {
        take(1);
    }
    // In "- [x] Buy" the bullet goes first, leaving "[x] Buy", then the box, leaving "Buy" and
    // true. "[x]Buy" keeps its box as part of the title.
    if (startsWithBox(line) && endsMarker(3)) {
        const bool checked = line[1] != ' ';
        take(3);
        return checked;
    }
    return false;
}

} // namespace quillbox::interchange::outlinetext
