#pragma once

#include "core/interchange/interchange_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::interchange {

// Plain text: one line per task, a tab per level, "[x] " before completed tasks. One project
// is written as its outline alone; several each as a line with the project's name and its
// outline one level deeper below it, separated by blank lines. Notes are not written.
std::string exportPlainText(const std::vector<Project>& projects);

// The whole text as one project named `name`, read as pasted lines are (tab or the file's
// space indentation per level; "- [ ] ", "- [x] ", "- ", "* " markers), plus bare "[ ] " and
// "[x] " boxes.
ImportedProject importPlainText(std::string_view text, const std::string& name);

} // namespace quillbox::interchange
