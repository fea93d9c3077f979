/*
 * Writes projects as tab-indented lines and reads such lines back as one project. Each outline
 * gets its own LevelNormalizer, which is handed the levels in row order. appendTitle and readTitle
 * are the two halves of the escaping, so a change to one needs the other. A text exported from
 * several projects is read as a single one, with the project names as tasks.
 */
#include "core/interchange/plain_text_format.h"

#include "core/interchange/id_batch.h"
#include "core/interchange/level_normalizer.h"
#include "core/interchange/outline_text.h"

namespace quillbox::interchange {

namespace {

using namespace outlinetext;

// `level` must not be negative: the cast would turn it into a huge count of tabs.
void appendLine(std::string& out, std::int64_t level, bool completed, std::string_view title) {
    out.append(static_cast<std::size_t>(level), '\t');
    if (completed) {
        out += title.empty() ? "[x]" : "[x] ";
    } else if (title.empty()) {
        // A line of nothing but tabs would read as blank and be skipped.
        out += "[ ]";
    }
    appendTitle(out, title, Escape::PlainText);
    out += '\n';
}

void appendOutline(std::string& out, const TaskList& tasks, std::int64_t depth) {
    LevelNormalizer levels;
    for (const Task& task : tasks) {
        appendLine(out, depth + levels.next(task.indentLevel), task.completed, task.title);
    }
}

} // namespace

std::string exportPlainText(const std::vector<Project>& projects) {
    std::string out;
    std::size_t estimate = 0;
    for (const Project& project : projects) {
        for (const Task& task : project.tasks) {
            // Eight bytes stand for the tabs, box and line break of a task. This is only an
            // estimate, and the string grows when it falls short.
            estimate += task.title.size() + 8;
        }
    }
    out.reserve(estimate);
    if (projects.size() == 1) {
        appendOutline(out, projects.front().tasks, 0);
        return out;
    }
    for (std::size_t i = 0; i < projects.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        appendLine(out, 0, false, projects[i].name);
        appendOutline(out, projects[i].tasks, 1);
    }
    return out;
}

ImportedProject importPlainText(std::string_view text, const std::string& name) {
    const std::vector<std::string_view> lines = splitLines(text);
    // Needs all the lines, so it comes before the loop; takeIndent there shortens only the loop's
    // own copy of each view.
    const int unit = spaceIndentUnit(lines);
    IdBatch ids;
    ImportedProject imported;
    imported.project = Project(ids.next(), name);
    TaskList& tasks = imported.project.tasks;
    LevelNormalizer levels;
    for (std::string_view line : lines) {
        if (isBlank(line)) {
            continue;
        }
        const std::int64_t level = levels.next(takeIndent(line, unit));
        // Indentation has to be off by now, as markers are looked for only at the start of the
        // view. With false, a leading "+ " stays in the title.
        const bool completed = takeMarkers(line, false);
        tasks.emplace_back(ids.next(), readTitle(line), completed, level);
    }
    return imported;
}

} // namespace quillbox::interchange
