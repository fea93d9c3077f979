/*
 * Writes projects and their notes as an OPML document and reads such documents back. Export walks
 * the projects in order, turns task levels into nested outline elements and escapes the texts on
 * the way out. Import first tries a small reader for plain XML; when that gives up, a
 * QXmlStreamReader pass starts again from the first byte, and only that pass reports errors. Both
 * readers feed an OutlineBuilder, whose depth counter decides whether an outline is a project or a
 * task, so each outline handed to it must be followed by exactly one end.
 */
#include "core/interchange/opml_format.h"

#include "core/interchange/id_batch.h"
#include "core/interchange/interchange_error.h"
#include "core/interchange/level_normalizer.h"
#include "core/interchange/outline_text.h"
#include "core/records/utf8.h"

#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <utility>

namespace quillbox::interchange {

namespace {

// Character data and attribute values alike: markup characters as entities, tab and line
// breaks as character references (an attribute value would otherwise turn them into
// spaces), and what XML 1.0 cannot hold at all (other control characters, U+FFFE, U+FFFF)
// left out.
void appendEscaped(std::string& out, std::string_view text) {
    // Owns the repaired text when there is one. It has to live as long as the loop, because `text`
    // is then a view into it.
    std::string valid;
    if (!utf8::isValid(text)) {
        valid = utf8::sanitize(text);
        text = valid;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                break;
            }
            // U+FFFE and U+FFFF are the bytes EF BF BE and EF BF BF. Skipping two here and one in
            // the loop header drops the whole character; dropping only the first byte would leave
            // malformed UTF-8.
            if (c == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xBF' &&
                (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
                i += 2;
                break;
            }
            out += c;
        }
    }
}

void appendIndent(std::string& out, std::int64_t depth) {
    // A project (depth 0) stands four spaces in, two more than <body>; a task at depth 1 stands
    // six in.
    out.append(static_cast<std::size_t>(4 + 2 * depth), ' ');
}

std::string joinedNotes(const NotesByProject& notes, const std::string& projectId) {
    const auto entry = std::find_if(notes.begin(), notes.end(),
                                    [&](const auto& pair) { return pair.first == projectId; });
    std::string joined;
    if (entry == notes.end()) {
        return joined;
    }
    // A note that is empty after cleaning adds no separator either. A note with a blank line
    // inside is joined as it is, so splitNotes reads it back as two notes.
    for (const Note& note : entry->second) {
        const std::string text = outlinetext::cleanLines(note.text);
        if (text.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += "\n\n";
        }
        joined += text;
    }
    return joined;
}

void appendProject(std::string& out, const Project& project, const std::string& note) {
    appendIndent(out, 0);
    out += "<outline text=\"";
    appendEscaped(out, project.name);
    out += '"';
    if (!note.empty()) {
        out += " _note=\"";
        appendEscaped(out, note);
        out += '"';
    }
    // Without tasks the project's element closes itself. With tasks it stays open, and the closing
    // loop of the last task ends it.
    if (project.tasks.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";

    // A task is written open when the next one is deeper; each outline is closed once the
    // outline after it is no deeper than its parent.
    std::vector<std::int64_t> levels;
    levels.reserve(project.tasks.size());
    LevelNormalizer normalizer;
    for (const Task& task : project.tasks) {
        levels.push_back(normalizer.next(task.indentLevel));
    }
    std::size_t i = 0;
    for (auto it = project.tasks.begin(); it != project.tasks.end(); ++it, ++i) {
        const Task& task = *it;
        const std::int64_t depth = levels[i] + 1;
        // Tasks start at depth 1, below their project at 0. The 0 after the last task makes the
        // loop below close everything still open, the project included.
        const std::int64_t next = i + 1 < levels.size() ? levels[i + 1] + 1 : 0;
        appendIndent(out, depth);
        out += "<outline text=\"";
        appendEscaped(out, task.title);
        out += task.completed ? "\" _complete=\"true\"" : "\"";
        if (next > depth) {
            out += ">\n";
            continue;
        }
        out += "/>\n";
        // Closes the ancestors that the next task is not inside, deepest first. For depths 1, 2, 1
        // the first task stays open, the second closes itself and then depth 1, and the third
        // closes itself and then the project at 0. This counts on levels that start at 0 and rise
        // by at most one per task; a bigger jump would write an end tag for an outline that was
        // not opened.
        for (std::int64_t open = depth - 1; open >= next; --open) {
            appendIndent(out, open);
            out += "</outline>\n";
        }
    }
}

std::string utf8Of(QStringView text) {
    // Most titles are ASCII: narrowed straight into the string, without the QByteArray
    // toUtf8() would make for each of 100 000 tasks.
    std::string out(static_cast<std::size_t>(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            // The first character outside ASCII drops what was narrowed so far and converts the
            // whole text, since the byte count no longer equals the character count.
            const QByteArray bytes = text.toUtf8();
            return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
        out[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return out;
}

// Notes are separated by blank lines (lines of nothing but blanks count too).
std::vector<std::string> splitNotes(const std::string& text) {
    std::vector<std::string> notes;
    std::string current;
    bool pendingBreak = false;
    // The lines below are views into this string, so it must stay alive and unchanged until the
    // loop ends.
    const std::string clean = outlinetext::cleanLines(text);
    for (std::string_view line : outlinetext::splitLines(clean)) {
        if (outlinetext::isBlank(line)) {
            if (!current.empty()) {
                notes.push_back(std::move(current));
                current.clear();
            }
            pendingBreak = false;
            continue;
        }
        // The break goes in front of a following line rather than after each one, so a note has
        // none at its end: "a\nb\n\nc" gives "a\nb" and "c".
        if (pendingBreak) {
            current += '\n';
        }
        current += line;
        pendingBreak = true;
    }
    if (!current.empty()) {
        notes.push_back(std::move(current));
    }
    return notes;
}

bool isCompleted(const QXmlStreamAttributes& attributes) {
    // A missing attribute yields an empty value, which equals neither word, so an outline with
    // neither attribute is not completed.
    return attributes.value(QLatin1StringView("_complete"))
                   .compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0 ||
           attributes.value(QLatin1StringView("_status"))
                   .compare(QLatin1StringView("checked"), Qt::CaseInsensitive) == 0;
}

// Projects and tasks from the outlines of <body> as a reader meets its elements.
class OutlineBuilder {
public:
    // Pass means go on into the element and report its end later. Skip means the caller must
    // consume the element with all its content and not call end() for it. Outline means the caller
    // calls outline() and later end().
    enum class Start { Pass, Skip, Outline };

    // Elements before <body> pass; inside it anything but <outline> is skipped whole.
    Start start(bool isBody, bool isOutline) {
        // The depth leaves -1 only at <body>, so outlines met earlier, in the head for example,
        // make no projects.
        if (m_depth < 0) {
            if (isBody) {
                m_depth = 0;
            }
            return Start::Pass;
        }
        return isOutline ? Start::Outline : Start::Skip;
    }

    void outline(std::string title, const std::string& note, bool completed) {
        if (m_depth == 0) {
            // The gathered tasks belong to the last project in the list, so they must be handed
            // over before a new one is added.
            finishProject();
            ImportedProject imported;
            imported.project = Project(m_ids.next(), std::move(title));
            if (!note.empty()) {
                for (std::string& part : splitNotes(note)) {
                    imported.notes.emplace_back(m_ids.next(), std::move(part));
                }
            }
            m_projects.push_back(std::move(imported));
        } else {
            ImportedProject& imported = m_projects.back();
            if (!note.empty()) {
                // Takes the title before it is moved into the task further down. Unlike a
                // project's note, this one is not split at blank lines and stays a single note.
                imported.notes.emplace_back(m_ids.next(),
                                            title + '\n' + outlinetext::cleanLines(note));
            }
            // Tasks gather in runs of the size a task list takes as its blocks, so the list
            // is made without moving them again.
            if (m_runs.empty() || m_runs.back().size() == TaskList::kRunSize) {
                m_runs.emplace_back().reserve(TaskList::kRunSize);
            }
            // Nesting deeper than a workspace holds is cut at its deepest level.
            m_runs.back().emplace_back(m_ids.next(), std::move(title), completed,
                                       m_levels.next(m_depth - 1));
        }
        // Raised for self-closing outlines too. A missed end() would make the next sibling a
        // child, or the next project a task.
        ++m_depth;
    }

    void end() {
        // Ends met outside <body>, such as those of the head's elements or of the root, leave the
        // depth at -1. The end of <body> itself takes it from 0 back to -1.
        if (m_depth >= 0) {
            --m_depth;
        }
    }

    std::vector<ImportedProject> finish() {
        // The last project has no successor to trigger the handover of its tasks, so it happens
        // here. The builder's list is moved out, which makes this the final call.
        finishProject();
        return std::move(m_projects);
    }

private:
    void finishProject() {
        // A project without nested outlines keeps the task list it was constructed with. On the
        // first call there is no project yet and nothing to hand over.
        if (!m_projects.empty() && !m_runs.empty()) {
            m_projects.back().project.tasks = TaskList::fromRuns(std::move(m_runs));
        }
        m_runs.clear();
        // A fresh normalizer keeps the levels of one project from influencing those of the next.
        m_levels = LevelNormalizer();
    }

    IdBatch m_ids;
    std::vector<ImportedProject> m_projects;
    // Tasks of the last project in m_projects only, held here until finishProject() attaches them.
    std::vector<std::vector<Task>> m_runs;
    LevelNormalizer m_levels;
    // Elements open inside <body>: 0 at <body> itself, one more per <outline>; -1 outside.
    std::int64_t m_depth = -1;
};

std::vector<ImportedProject> importWithQt(std::string_view text) {
    // The byte array refers to the caller's bytes without copying them, so `text` must outlive the
    // reader.
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    // Consumes the root's start tag, so the builder sees only what is inside it. When there is no
    // element at all this is false without a throw, and the error check after the loop reports it.
    if (xml.readNextStartElement() && xml.name() != u"opml") {
        throw InterchangeError("not an OPML file: the root element is <" + utf8Of(xml.name()) +
                               ">");
    }
    OutlineBuilder builder;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            switch (builder.start(xml.name() == u"body", xml.name() == u"outline")) {
            case OutlineBuilder::Start::Pass:
                break;
            case OutlineBuilder::Start::Skip:
                // Reads up to and including the matching end tag, so the loop meets no EndElement
                // for it and the builder's depth stays balanced.
                xml.skipCurrentElement();
                break;
            case OutlineBuilder::Start::Outline: {
                const QXmlStreamAttributes attributes = xml.attributes();
                builder.outline(utf8Of(attributes.value(QLatin1StringView("text"))),
                                utf8Of(attributes.value(QLatin1StringView("_note"))),
                                isCompleted(attributes));
                break;
            }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            builder.end();
        }
    }
    // Checked before finish(), so a file that breaks off halfway gives an error and not the
    // projects read up to there.
    if (xml.hasError()) {
        throw InterchangeError(QStringLiteral("not a readable OPML file: line %1: %2")
                                   .arg(xml.lineNumber())
                                   .arg(xml.errorString())
                                   .toStdString());
    }
    return builder.finish();
}

// The plain XML an export writes, read straight from its UTF-8 bytes: QXmlStreamReader
// decodes every byte to UTF-16 (and each value back), four fifths of an import's time. This takes
// elements, attributes, text, the predefined entities and character references, and gives up
// (nullopt) at anything else, even where that is well-formed (comments, DOCTYPE, CDATA, prefixes,
// other encodings, a byte-order mark): QXmlStreamReader then reads the file, and reports what is
// wrong with it.
class PlainXmlReader {
public:
    explicit PlainXmlReader(std::string_view text) : m_text(text) {}

    std::optional<std::vector<ImportedProject>> read() {
        // Checked once for the whole text; refusedAt() relies on it when it looks at the bytes
        // after a lead byte.
        if (!utf8::isValid(m_text)) {
            return std::nullopt;
        }
        // The declaration has to match byte for byte, as exportOpml writes it, or be absent. One
        // with single quotes or another encoding goes to QXmlStreamReader.
        if (!take(R"(<?xml version="1.0" encoding="UTF-8"?>)") && m_text.starts_with("<?")) {
            return std::nullopt;
        }
        bool seenRoot = false;
        // Names of the open elements, root first, as views into the text. End tags are matched
        // against the last one.
        std::vector<std::string_view> open;
        // Elements inside one that <body> skips whole.
        std::size_t skipping = 0;
        while (true) {
            // Outside the root only white space may stand, and this is the one place where the
            // text may end. Running out inside an element fails at the check for '<' below.
            if (open.empty()) {
                skipSpace();
                if (m_pos == m_text.size()) {
                    break;
                }
            } else if (!skipText()) {
                return std::nullopt;
            }
            if (m_pos == m_text.size() || m_text[m_pos] != '<') {
                return std::nullopt;
            }
            ++m_pos;
            if (take("/")) {
                const std::string_view name = readName();
                skipSpace();
                if (open.empty() || name != open.back() || !take(">")) {
                    return std::nullopt;
                }
                open.pop_back();
                // The root's own end is not passed on, just as its start is not, so the builder's
                // calls stay paired.
                if (!open.empty()) {
                    endElement(skipping);
                }
                continue;
            }
            const std::string_view name = readName();
            // Attributes are parsed for skipped elements too, because a mistake in them must still
            // send the file to the other reader.
            if (name.empty() || (open.empty() && seenRoot) || !readAttributes()) {
                return std::nullopt;
            }
            const bool empty = take("/>");
            if (!empty && !take(">")) {
                return std::nullopt;
            }
            if (!seenRoot) {
                // Another root is left to the reader that names it in the error.
                if (name != "opml") {
                    return std::nullopt;
                }
                seenRoot = true;
            } else {
                startElement(name, skipping);
                // A self-closing element is never pushed, so no end tag will come for it; its end
                // is reported at once.
                if (empty) {
                    endElement(skipping);
                }
            }
            if (!empty) {
                open.push_back(name);
            }
        }
        if (!seenRoot || !open.empty()) {
            return std::nullopt;
        }
        return m_builder.finish();
    }

private:
    struct Attribute {
        std::string_view name;
        std::string value;
    };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool isNameChar(char c) {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    // What XML 1.0 cannot hold, and C1 controls, which are left to QXmlStreamReader too.
    bool refusedAt(std::size_t i) const {
        // May be asked at every byte in turn: continuation bytes lie in 0x80 to 0xBF and so match
        // none of the cases. C2 85 (U+0085) is refused, while C2 A0, the no-break space, passes.
        const auto c = static_cast<unsigned char>(m_text[i]);
        if (c < 0x20) {
            return !isSpace(static_cast<char>(c));
        }
        if (c == 0x7F) {
            return true;
        }
        // The text is valid UTF-8, so a lead byte has its continuation bytes.
        if (c == 0xC2) {
            const auto next = static_cast<unsigned char>(m_text[i + 1]);
            return next >= 0x80 && next <= 0x9F;
        }
        if (c == 0xEF) {
            return m_text[i + 1] == '\xBF' && (m_text[i + 2] == '\xBE' || m_text[i + 2] == '\xBF');
        }
        return false;
    }

    bool take(std::string_view expected) {
        // The position moves only on a match, so callers can try one alternative after another.
        if (m_text.substr(m_pos).starts_with(expected)) {
            m_pos += expected.size();
            return true;
        }
        return false;
    }

    bool skipSpace() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && isSpace(m_text[m_pos])) {
            ++m_pos;
        }
        return m_pos > start;
    }

    std::string_view readName() {
        const std::size_t start = m_pos;
        // Takes ASCII names without a colon. A prefixed name such as "a:b" stops at the colon,
        // which no caller accepts there, and so leads to the fallback.
        if (m_pos < m_text.size() && isNameStart(m_text[m_pos])) {
            ++m_pos;
            while (m_pos < m_text.size() && isNameChar(m_text[m_pos])) {
                ++m_pos;
            }
        }
        return m_text.substr(start, m_pos - start);
    }

    // Just past '&': a predefined entity or a character reference, appended as UTF-8.
    bool readReference(std::string& out) {
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
        // The names include their semicolon, so "&amp" without one does not match.
        for (const auto& [name, c] : kEntities) {
            if (take(name)) {
                out += c;
                return true;
            }
        }
        if (!take("#")) {
            return false;
        }
        const bool hex = take("x");
        char32_t value = 0;
        std::size_t digits = 0;
        for (; m_pos < m_text.size() && m_text[m_pos] != ';'; ++m_pos, ++digits) {
            const char c = m_text[m_pos];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return false;
            }
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            // Tested after each digit, which also keeps the 32-bit value from wrapping however
            // many digits follow.
            if (value > 0x10FFFF) {
                return false;
            }
        }
        if (digits == 0 || !take(";")) {
            return false;
        }
        // Leaves out NUL and most other control characters, the surrogates D800 to DFFF, and FFFE
        // and FFFF.
        const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                             (value >= 0x20 && value <= 0xD7FF) ||
                             (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
        if (!allowed) {
            return false;
        }
        // UTF-8 by size: six bits per continuation byte, the rest in the lead byte. "&#233;" is
        // 0xE9, which gives C3 (0xC0 | 3) and A9 (0x80 | 0x29).
        if (value < 0x80) {
            out += static_cast<char>(value);
        } else if (value < 0x800) {
            out += static_cast<char>(0xC0 | (value >> 6));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            out += static_cast<char>(0xE0 | (value >> 12));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (value >> 18));
            out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        }
        return true;
    }

    // A quoted value, normalised as XML does: a literal tab or line break is a space.
    bool readValue(std::string& out) {
        out.clear();
        if (m_pos == m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\'')) {
            return false;
        }
        const char quote = m_text[m_pos++];
        while (true) {
            // Ordinary characters are copied as one run, up to the first that needs a decision.
            const std::size_t start = m_pos;
            while (m_pos < m_text.size()) {
                const char c = m_text[m_pos];
                if (c == quote || c == '&' || c == '<' || c == '\t' || c == '\n' || c == '\r' ||
                    refusedAt(m_pos)) {
                    break;
                }
                ++m_pos;
            }
            out.append(m_text.substr(start, m_pos - start));
            if (m_pos == m_text.size()) {
                return false;
            }
            const char c = m_text[m_pos];
            if (c == quote) {
                ++m_pos;
                return true;
            }
            if (c == '<' || refusedAt(m_pos)) {
                return false;
            }
            ++m_pos;
            // A referenced character goes in as it is, without the change to a space below. That
            // is how the "&#10;" written by appendEscaped comes back as a line break in a note.
            if (c == '&') {
                if (!readReference(out)) {
                    return false;
                }
                continue;
            }
            // A carriage return and line feed together count as one line break and give one space,
            // not two.
            if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n') {
                ++m_pos;
            }
            out += ' ';
        }
    }

    // Attributes up to the element's closing '>' or '/>', into m_attributes.
    bool readAttributes() {
        // Only the count is reset. The old entries keep their string buffers for reuse, so
        // anything at or beyond m_count is stale and must not be read.
        m_count = 0;
        while (true) {
            const bool spaced = skipSpace();
            // Tested before the space requirement, since none is needed in front of '>'. The end
            // of the text also returns true; the caller then finds no '>' and gives up.
            if (m_pos == m_text.size() || m_text[m_pos] == '>' || m_text[m_pos] == '/') {
                return true;
            }
            const std::string_view name = readName();
            // "xml…" names (xmlns among them) are left to the namespace-aware reader.
            if (!spaced || name.empty() || name.starts_with("xml") || name.starts_with("XML")) {
                return false;
            }
            skipSpace();
            if (!take("=")) {
                return false;
            }
            skipSpace();
            if (m_count == m_attributes.size()) {
                m_attributes.emplace_back();
            }
            // Taken after the vector may have grown, because growing would invalidate the
            // reference.
            Attribute& attribute = m_attributes[m_count];
            attribute.name = name;
            if (!readValue(attribute.value)) {
                return false;
            }
            // A repeated name is not well-formed XML. The new entry is not counted yet, so it is
            // compared with the earlier ones only.
            for (std::size_t i = 0; i < m_count; ++i) {
                if (m_attributes[i].name == name) {
                    return false;
                }
            }
            ++m_count;
        }
    }

    // Character data between tags: checked, not kept.
    bool skipText() {
        while (m_pos < m_text.size() && m_text[m_pos] != '<') {
            if (m_text[m_pos] == '&') {
                ++m_pos;
                m_scratch.clear();
                if (!readReference(m_scratch)) {
                    return false;
                }
                continue;
            }
            // XML forbids "]]>" in character data, while a lone ']' is fine.
            if (refusedAt(m_pos) || (m_text[m_pos] == ']' && take("]]>"))) {
                return false;
            }
            ++m_pos;
        }
        return true;
    }

    Attribute* attribute(std::string_view name) {
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_attributes[i].name == name) {
                return &m_attributes[i];
            }
        }
        return nullptr;
    }

    // The value equals `word` with case ignored, as QString compares them.
    bool valueIs(std::string_view name, QLatin1StringView word) {
        const Attribute* found = attribute(name);
        if (!found) {
            return false;
        }
        const std::string& value = found->value;
        // In ASCII the byte count is the character count, so the two can be compared directly.
        // Other text needs full Unicode folding, which can map a character outside ASCII to a
        // letter, as it does the Kelvin sign to k.
        if (std::all_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return value.size() == static_cast<std::size_t>(word.size()) &&
                   std::equal(value.begin(), value.end(), word.begin(), [](char a, char b) {
                       return QChar::toLower(static_cast<char32_t>(a)) ==
                              QChar::toLower(static_cast<char32_t>(b));
                   });
        }
        return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))
                   .compare(word, Qt::CaseInsensitive) == 0;
    }

    void startElement(std::string_view name, std::size_t& skipping) {
        // Inside a skipped element the builder hears nothing, not even of outlines. The count
        // starts at 1 for the skipped element and follows the nesting, so endElement() resumes
        // with the builder just after its end tag.
        if (skipping > 0) {
            ++skipping;
            return;
        }
        switch (m_builder.start(name == "body", name == "outline")) {
        case OutlineBuilder::Start::Pass:
            break;
        case OutlineBuilder::Start::Skip:
            skipping = 1;
            break;
        case OutlineBuilder::Start::Outline: {
            Attribute* text = attribute("text");
            const Attribute* note = attribute("_note");
            // The title can be moved out because the next readAttributes() overwrites the entry
            // anyway, and the completion tests look at other attributes. An outline without text
            // gets an empty title.
            m_builder.outline(text ? std::move(text->value) : std::string(),
                              note ? note->value : std::string(),
                              valueIs("_complete", QLatin1StringView("true")) ||
                                  valueIs("_status", QLatin1StringView("checked")));
            break;
        }
        }
    }

    void endElement(std::size_t& skipping) {
        if (skipping > 0) {
            --skipping;
            return;
        }
        m_builder.end();
    }

    // The names on the stack and in m_attributes are views into this text, so the caller's bytes
    // must stay alive during read().
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::vector<Attribute> m_attributes;
    std::size_t m_count = 0;
    std::string m_scratch;
    OutlineBuilder m_builder;
};

} // namespace

std::string exportOpml(const std::vector<Project>& projects, const NotesByProject& notes,
                       const OpmlHead& head) {
    std::string out;
    // Only a first reservation, to avoid repeated growth: 64 bytes of markup per task plus its
    // title. Notes and escapes can exceed it, and the string then grows as usual.
    std::size_t estimate = 256;
    for (const Project& project : projects) {
        for (const Task& task : project.tasks) {
            estimate += task.title.size() + 64;
        }
    }
    out.reserve(estimate);
    // The first line must stay identical to the one PlainXmlReader takes; otherwise exported files
    // still import, but by the slower path.
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
           "    <title>";
    appendEscaped(out, head.title);
    out += "</title>\n    <dateCreated>";
    appendEscaped(out, head.dateCreated);
    out += "</dateCreated>\n  </head>\n  <body>\n";
    for (const Project& project : projects) {
        appendProject(out, project, joinedNotes(notes, project.id));
    }
    out += "  </body>\n</opml>\n";
    return out;
}

std::vector<ImportedProject> importOpml(std::string_view text) {
    // An empty list is a success here, for a file with no outlines; only nullopt leads to the
    // second reader. The failed attempt's builder is discarded with its partial projects.
    if (std::optional<std::vector<ImportedProject>> plain = PlainXmlReader(text).read()) {
        return std::move(*plain);
    }
    return importWithQt(text);
}

std::string opmlDate(const QDateTime& moment) {
    // The C locale keeps day and month names English whatever the user's language. The quoted GMT
    // is literal text, so the conversion to UTC has to come first: 11:00 at UTC+1 is written as
    // 10:00:00 GMT.
    return QLocale::c()
        .toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toStdString();
}

} // namespace quillbox::interchange
