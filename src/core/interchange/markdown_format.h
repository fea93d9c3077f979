#pragma once

#include "core/interchange/interchange_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::interchange {

// Markdown: a "# " heading per project, its tasks as "- [ ] " / "- [x] " items indented two
// spaces per level, then its notes as "> " quotes separated by blank lines. Names, titles
// and notes are escaped (see outlinetext::Escape::Markdown), so a reader shows "<tag>" or
// "a*b*" as they were typed rather than as HTML or emphasis.
std::string exportMarkdown(const std::vector<Project>& projects, const NotesByProject& notes);

// Tasks of one outline as the list items above, indented relative to the shallowest of them:
// rows copied out of the outline, which read back as pasted lines.
std::string exportMarkdownItems(const std::vector<Task>& tasks);

// One project per "# " heading; lines before the first heading (all of a file without
// headings) go to a project named `fallbackName`. Items are read as pasted lines are, with
// "+ " bullets too; "## " and deeper headings become tasks with the items below them nested
// under them; "> " quotes become notes. A backslash before a punctuation character is
// taken off, as Markdown readers do. Never fails: every other line is a task.
std::vector<ImportedProject> importMarkdown(std::string_view text, const std::string& fallbackName);

} // namespace quillbox::interchange
