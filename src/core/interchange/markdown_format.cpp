/*
 * Writes projects as Markdown and reads them back. Export goes project by project: heading, task
 * items, then quoted notes. Import is a single pass over the lines that tracks the current
 * project, the level set by the last heading and whether a quote is open. Both exportMarkdown()
 * and importMarkdown() send levels through a LevelNormalizer, one per project, while
 * exportMarkdownItems() only shifts them.
 */
#include "core/interchange/markdown_format.h"

#include "core/interchange/id_batch.h"
#include "core/interchange/level_normalizer.h"
#include "core/interchange/outline_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace quillbox::interchange {

namespace {

using namespace outlinetext;

// Null when the project has no entry. The pointer leads into `notes` and holds only while that is
// unchanged.
const std::vector<Note>* notesOf(const NotesByProject& notes, const std::string& projectId) {
    const auto entry = std::find_if(notes.begin(), notes.end(),
                                    [&](const auto& pair) { return pair.first == projectId; });
    return entry == notes.end() ? nullptr : &entry->second;
}

void appendNote(std::string& out, const Note& note) {
    const std::string text = cleanLines(note.text);
    for (std::string_view line : splitLines(text)) {
        out += line.empty() ? ">" : "> ";
        appendMarkdownLine(out, line);
        out += '\n';
    }
    // An empty note thus becomes a lone ">", and "a\n" becomes "> a" and ">", which
    // importMarkdown() joins into "a\n" again.
    if (text.empty() || text.back() == '\n') {
        // splitLines gives no line after a final line break; the quote keeps it.
        out += ">\n";
    }
}

// A heading of one or more '#' followed by a blank or the end of the line: the number of
// '#' and the rest, or none.
std::optional<std::pair<int, std::string_view>> heading(std::string_view line) {
    const std::size_t hashes = line.find_first_not_of('#');
    const std::size_t count = hashes == std::string_view::npos ? line.size() : hashes;
    // "## Plan" gives 2 and "Plan"; "#tag" and seven '#' give nothing and end up as tasks.
    if (count == 0 || count > 6 || (count < line.size() && line[count] != ' ')) {
        return std::nullopt;
    }
    // A line of '#' alone has no blank to skip; min() keeps substr() from starting past its end
    // and throwing.
    return std::pair{static_cast<int>(count), line.substr(std::min(line.size(), count + 1))};
}

// "---", "***", "___" and the like: a separator, not a task.
bool isThematicBreak(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    const char c = line[first];
    if (c != '-' && c != '*' && c != '_') {
        return false;
    }
    int marks = 0;
    for (char other : line) {
        if (other == c) {
            ++marks;
        } else if (other != ' ' && other != '\t') {
            return false;
        }
    }
    // "- - -" has three marks and is a separator; "--" has too few, and "- a" already failed at
    // the 'a'.
    return marks >= 3;
}

void appendItem(std::string& out, const Task& task, std::int64_t level) {
    // `level` must not be negative, as the cast would turn it into an enormous count.
    out.append(static_cast<std::size_t>(2 * level), ' ');
    out += task.completed ? "- [x]" : "- [ ]";
    if (!task.title.empty()) {
        out += ' ';
        appendTitle(out, task.title, Escape::Markdown);
    }
    out += '\n';
}

} // namespace

std::string exportMarkdownItems(const std::vector<Task>& tasks) {
    std::int64_t base = std::numeric_limits<std::int64_t>::max();
    for (const Task& task : tasks) {
        // The shallowest level becomes 0: levels 2, 3, 2 are written as 0, 1, 0. Deeper jumps
        // stay, as no normalizer runs here.
        base = std::min(base, task.indentLevel);
    }
    std::string out;
    for (const Task& task : tasks) {
        appendItem(out, task, task.indentLevel - base);
    }
    return out;
}

std::string exportMarkdown(const std::vector<Project>& projects, const NotesByProject& notes) {
    std::string out;
    std::size_t estimate = 0;
    for (const Project& project : projects) {
        estimate += project.name.size() + 4;
        for (const Task& task : project.tasks) {
            estimate += task.title.size() + 16;
        }
    }
    // Only a first guess that saves reallocations; escapes and notes come on top, and the string
    // grows as needed.
    out.reserve(estimate);
    bool first = true;
    for (const Project& project : projects) {
        if (!first) {
            out += '\n';
        }
        first = false;
        out += '#';
        if (!project.name.empty()) {
            out += ' ';
            appendTitle(out, project.name, Escape::Markdown);
        }
        out += '\n';
        if (!project.tasks.empty()) {
            out += '\n';
        }
        // A new one per project, so that each first task lands at level 0. Levels 0, 3, 1 come out
        // as 0, 0, 1.
        LevelNormalizer levels;
        for (const Task& task : project.tasks) {
            appendItem(out, task, levels.next(task.indentLevel));
        }
        if (const std::vector<Note>* projectNotes = notesOf(notes, project.id)) {
            for (const Note& note : *projectNotes) {
                // The blank line closes the quote before it; without it importMarkdown() would
                // merge two notes into one.
                out += '\n';
                appendNote(out, note);
            }
        }
    }
    return out;
}

std::vector<ImportedProject> importMarkdown(std::string_view text,
                                            const std::string& fallbackName) {
    const std::vector<std::string_view> lines = splitLines(text);
    // Taken over all the lines before any is read, so the whole text shares one indent width.
    const int unit = spaceIndentUnit(lines);

    IdBatch ids;
    std::vector<ImportedProject> projects;
    const auto startProject = [&](std::string name) {
        ImportedProject imported;
        imported.project = Project(ids.next(), std::move(name));
        projects.push_back(std::move(imported));
    };
    // Creates the fallback project only when a line needs it, so a file that starts with "# " gets
    // no extra one and an empty text gives no projects. The reference holds until the next
    // startProject(), which may move the vector's contents.
    const auto current = [&]() -> ImportedProject& {
        if (projects.empty()) {
            startProject(fallbackName);
        }
        return projects.back();
    };
    // Items under a "## " heading sit one level below it, under "### " two, and so on.
    std::int64_t base = 0;
    bool inQuote = false;

    for (std::string_view line : lines) {
        if (isBlank(line)) {
            inQuote = false;
            continue;
        }
        if (const auto found = heading(line)) {
            inQuote = false;
            if (found->first == 1) {
                startProject(readMarkdownText(found->second));
                base = 0;
            } else {
                // "### " gives a task at level 1 and base 2, so an unindented item below it is at
                // level 2.
                const std::int64_t level = found->first - 2;
                current().project.tasks.emplace_back(ids.next(), readMarkdownText(found->second),
                                                     false, level);
                base = level + 1;
            }
            continue;
        }
        // Only `rest` loses its indent. heading() has already seen the full line, so an indented
        // "# " is no heading.
        std::string_view rest = line;
        const std::int64_t indent = takeIndent(rest, unit);
        if (rest.front() == '>') {
            // At most one blank goes with the '>', so further indentation stays part of the note.
            rest.remove_prefix(rest.size() > 1 && rest[1] == ' ' ? 2 : 1);
            std::vector<Note>& notes = current().notes;
            // An open quote means the last note belongs to the line above, so back() exists and is
            // the one to extend.
            if (inQuote) {
                notes.back().text += '\n';
                notes.back().text += readMarkdownText(rest);
            } else {
                notes.emplace_back(ids.next(), readMarkdownText(rest));
            }
            inQuote = true;
            continue;
        }
        inQuote = false;
        // Has to come before the markers are taken, or "- - -" would be added as a task.
        if (isThematicBreak(line)) {
            continue;
        }
        const bool completed = takeMarkers(rest, true);
        current().project.tasks.emplace_back(ids.next(), readMarkdownText(rest), completed,
                                             base + indent);
    }

    // Indents are taken as found until here. An item two steps in under "## " has level 3 after
    // the heading's 0, a jump that sends it to 0.
    for (ImportedProject& imported : projects) {
        LevelNormalizer levels;
        imported.project.tasks.changeEach(
            [&](Task& task) { task.indentLevel = levels.next(task.indentLevel); });
    }
    return projects;
}

} // namespace quillbox::interchange
