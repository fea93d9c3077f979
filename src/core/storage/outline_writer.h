#pragma once

#include "core/records/task_list.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::outlinewriter {

// The stored form of a flat outline, written straight from the flat list: the compact JSON
// of the task tree, byte for byte what dumping the toJson() of buildTreeFromFlat's result
// gives, without building either the tree or a DOM. Only id, title, completion and level
// of the flat tasks are read.
std::string storedOutline(const TaskList& flat);

// {"id":<id>,"name":<name>,"tasks":<outline>} appended to `out`, as Project::toJson() dumps.
void appendProject(std::string& out, std::string_view id, std::string_view name,
                   std::string_view outline);

} // namespace quillbox::outlinewriter
