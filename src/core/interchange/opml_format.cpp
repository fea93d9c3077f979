/*
 * Writes projects as an OPML document and reads them back. Outlines directly in the body are
 * projects and those inside them are tasks, so nesting stands for the indent level. A project's
 * notes travel in one _note attribute, joined by blank lines on export and split at them on
 * import. The import makes one pass over the XML with a depth counter, and a parse error discards
 * all that was collected.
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

namespace quillbox::interchange {

namespace {

// Character data and attribute values alike: markup characters as entities, tab and line
// breaks as character references (an attribute value would otherwise turn them into
// spaces), and what XML 1.0 cannot hold at all (other control characters, U+FFFE, U+FFFF)
// left out.
void appendEscaped(std::string& out, std::string_view text) {
    // Declared outside the block because `text` may point into it for the rest of the function.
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
            // Tab and line breaks were handled above. The cast matters where char is signed: bytes
            // of multi-byte UTF-8 characters would be negative there and be dropped as control
            // characters.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                break;
            }
            // EF BF BE and EF BF BF are U+FFFE and U+FFFF in UTF-8. Adding 2, with the loop's own
            // step, skips all three bytes; other characters that begin with EF are copied.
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
    // Children of the body start at four blanks: a project gets 4, a top-level task 6.
    out.append(static_cast<std::size_t>(4 + 2 * depth), ' ');
}

std::string joinedNotes(const NotesByProject& notes, const std::string& projectId) {
    const auto entry = std::find_if(notes.begin(), notes.end(),
                                    [&](const auto& pair) { return pair.first == projectId; });
    std::string joined;
    if (entry == notes.end()) {
        return joined;
    }
    for (const Note& note : entry->second) {
        const std::string text = outlinetext::cleanLines(note.text);
        // An empty note would only add blank lines, which splitNotes() ignores anyway, so it is
        // left out.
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
    // Without children the element closes itself, and the closing loop below is not needed.
    if (project.tasks.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";

    // A task is written open when the next one is deeper; each outline is closed once the
    // outline after it is no deeper than its parent.
    std::vector<std::int64_t> levels;
    // Worked out in advance, since writing a task requires the level of the one after it.
    levels.reserve(project.tasks.size());
    LevelNormalizer normalizer;
    for (const Task& task : project.tasks) {
        levels.push_back(normalizer.next(task.indentLevel));
    }
    std::size_t i = 0;
    for (auto it = project.tasks.begin(); it != project.tasks.end(); ++it, ++i) {
        const Task& task = *it;
        const std::int64_t depth = levels[i] + 1;
        // Tasks sit one deeper than their level because the project is at depth 0. After the last
        // task `next` is 0, which makes the loop below close the project's outline too.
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
        // Levels 0, 1, 0 are depths 1, 2, 1. The first task stays open; the second closes itself
        // and then depth 1; the third closes itself and then the project at depth 0. Between
        // siblings the loop does not run.
        for (std::int64_t open = depth - 1; open >= next; --open) {
            appendIndent(out, open);
            out += "</outline>\n";
        }
    }
}

std::string utf8Of(QStringView text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Notes are separated by blank lines (lines of nothing but blanks count too).
std::vector<std::string> splitNotes(const std::string& text) {
    std::vector<std::string> notes;
    std::string current;
    bool pendingBreak = false;
    const std::string clean = outlinetext::cleanLines(text);
    for (std::string_view line : outlinetext::splitLines(clean)) {
        if (outlinetext::isBlank(line)) {
            // A run of several blank lines ends one note only and adds no empty ones.
            if (!current.empty()) {
                notes.push_back(std::move(current));
                // A moved-from string has unspecified content, so it is emptied before reuse.
                current.clear();
            }
            pendingBreak = false;
            continue;
        }
        // The break is added in front of a following line, so no note ends in one: "a\nb\n\nc"
        // gives "a\nb" and "c".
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

// Either attribute is enough. A missing one reads as empty and does not match, so the task is
// open.
bool isCompleted(const QXmlStreamAttributes& attributes) {
    return attributes.value(QLatin1StringView("_complete"))
                   .compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0 ||
           attributes.value(QLatin1StringView("_status"))
                   .compare(QLatin1StringView("checked"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::string exportOpml(const std::vector<Project>& projects, const NotesByProject& notes,
                       const OpmlHead& head) {
    std::string out;
    std::size_t estimate = 256;
    for (const Project& project : projects) {
        for (const Task& task : project.tasks) {
            estimate += task.title.size() + 64;
        }
    }
    out.reserve(estimate);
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
    // fromRawData() does not copy, so the caller's text has to stay in place until the function
    // returns.
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    IdBatch ids;
    std::vector<ImportedProject> projects;
    // When no root element can be read this is skipped, and the error check after the loop reports
    // the problem.
    if (xml.readNextStartElement() && xml.name() != u"opml") {
        throw InterchangeError("not an OPML file: the root element is <" + utf8Of(xml.name()) +
                               ">");
    }
    // Elements open inside <body>: 0 at <body> itself, one more per <outline>; -1 outside.
    std::int64_t depth = -1;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Until <body> appears, elements such as <head> are stepped over; their end tags leave
            // the depth at -1.
            if (depth < 0) {
                if (xml.name() == u"body") {
                    depth = 0;
                }
                continue;
            }
            if (xml.name() != u"outline") {
                // Consumes everything up to the matching end tag, outlines inside included, so the
                // depth count never sees that end tag.
                xml.skipCurrentElement();
                continue;
            }
            // Kept as a local because `note` is a view into it.
            const QXmlStreamAttributes attributes = xml.attributes();
            std::string title = utf8Of(attributes.value(QLatin1StringView("text")));
            const QStringView note = attributes.value(QLatin1StringView("_note"));
            if (depth == 0) {
                ImportedProject imported;
                imported.project = Project(ids.next(), std::move(title));
                for (std::string& part : splitNotes(utf8Of(note))) {
                    imported.notes.emplace_back(ids.next(), std::move(part));
                }
                projects.push_back(std::move(imported));
            } else {
                // There is a project by now: depth rises above 0 only after an outline at depth 0
                // has added one.
                ImportedProject& imported = projects.back();
                // Notes belong to projects, so a task's note is kept there under the task's title:
                // "Call" with "ask price" becomes "Call\nask price". This precedes the task
                // itself, which moves `title` away.
                if (!note.isEmpty()) {
                    imported.notes.emplace_back(
                        ids.next(), title + '\n' + outlinetext::cleanLines(utf8Of(note)));
                }
                imported.project.tasks.emplace_back(ids.next(), std::move(title),
                                                    isCompleted(attributes), depth - 1);
            }
            // Holds for "<outline/>" too, as the reader reports an end element for it as well.
            ++depth;
        } else if (token == QXmlStreamReader::EndElement && depth >= 0) {
            // The end of <body> takes 0 to -1, so what follows it is ignored.
            --depth;
        }
    }
    if (xml.hasError()) {
        throw InterchangeError(QStringLiteral("not a readable OPML file: line %1: %2")
                                   .arg(xml.lineNumber())
                                   .arg(xml.errorString())
                                   .toStdString());
    }
    // Nesting deeper than a workspace holds is cut at its deepest level.
    for (ImportedProject& imported : projects) {
        // A child is at most one deeper than the outline before it, so only levels above 999
        // change here.
        LevelNormalizer levels;
        imported.project.tasks.changeEach(
            [&](Task& task) { task.indentLevel = levels.next(task.indentLevel); });
    }
    return projects;
}

std::string opmlDate(const QDateTime& moment) {
    // The C locale keeps day and month names English whatever the user's language. toUTC() makes
    // the literal GMT true: 14:30 at UTC+2 is written as 12:30:00.
    return QLocale::c()
        .toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toStdString();
}

} // namespace quillbox::interchange
