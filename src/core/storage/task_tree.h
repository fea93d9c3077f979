#pragma once

#include "core/records/task_model.h"

#include <vector>

namespace quillbox::tasktree {

inline constexpr std::int64_t kMaxStoredLevel = 999;

// Flat outline -> stored tree. Levels are clamped into 0..999; a task more than one level
// deeper than the task placed before it goes to the top level. The result is normalised
// (every level equals its depth). The input is left untouched.
std::vector<Task> buildTreeFromFlat(const std::vector<Task>& flat);

// Stored tree -> flat outline, depth first, levels recomputed from the nesting, no clamp.
// Iterative: trees of any depth are fine.
std::vector<Task> flattenTree(const std::vector<Task>& tree);

// Sets every level in the tree to its depth.
void normalize(std::vector<Task>& tree);

} // namespace quillbox::tasktree
