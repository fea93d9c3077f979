#pragma once

#include "core/records/task_list.h"
#include "core/storage/task_tree.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::outlinewriter {

// The stored form of a flat outline, written straight from the flat list: the compact JSON
// of the task tree, byte for byte what dumping the toJson() of buildTreeFromFlat's result
// gives, without building either the tree or a DOM. Only id, title, completion, level and
// fold of the flat tasks are read.
std::string storedOutline(const TaskList& flat);

// The level each task of a flat outline is stored at, and so read back at, taken task by task
// in order: clamped into 0..999, and a task more than one level deeper than the one before it
// starts a new top-level task.
class StoredLevels {
public:
    std::int64_t next(std::int64_t level) {
        const std::int64_t clamped = std::clamp<std::int64_t>(level, 0, tasktree::kMaxStoredLevel);
        const std::int64_t depth = clamped > 0 && clamped <= m_open ? clamped : 0;
        m_open = depth + 1;
        return depth;
    }

private:
    // One more than the level of the task taken last: the deepest level the next may have.
    std::int64_t m_open = 0;
};

// {"id":<id>,"name":<name>,"tasks":<outline>} appended to `out`, as Project::toJson() dumps.
void appendProject(std::string& out, std::string_view id, std::string_view name,
                   std::string_view outline);

} // namespace quillbox::outlinewriter
