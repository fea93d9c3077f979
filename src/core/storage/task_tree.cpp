#include "core/storage/task_tree.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace quillbox::tasktree {

std::vector<Task> buildTreeFromFlat(const std::vector<Task>& flat) {
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    const std::size_t count = flat.size();

    // First decide every task's parent (an index into `flat`, always an earlier task).
    std::vector<std::size_t> parent(count, kNone);
    std::vector<std::size_t> levelStack; // entry d: the task last placed at depth d, or kNone
    for (std::size_t i = 0; i < count; ++i) {
        const auto level = static_cast<std::size_t>(
            std::clamp<std::int64_t>(flat[i].indentLevel, 0, kMaxStoredLevel));
        if (level > 0) {
            if (levelStack.size() <= level) {
                levelStack.resize(level + 1, kNone);
            }
            const std::size_t candidate = levelStack[level - 1];
            if (candidate != kNone) {
                parent[i] = candidate;
                levelStack[level] = i;
                levelStack.resize(level + 1);
                continue;
            }
            // No task at the depth above: a jump of two or more levels starts a new top-level task.
        }
        levelStack.assign(1, i);
    }

    // Then assemble from the back: a task's subtree follows it in outline order, so it is
    // complete by the time the task itself is moved into its parent.
    std::vector<Task> nodes;
    nodes.reserve(count);
    for (const Task& task : flat) {
        nodes.emplace_back(task.id, task.title, task.completed, 0).collapsed = task.collapsed;
    }
    std::vector<Task> tree;
    for (std::size_t i = count; i-- > 0;) {
        Task& node = nodes[i];
        std::reverse(node.children.begin(), node.children.end());
        if (parent[i] == kNone) {
            tree.push_back(std::move(node));
        } else {
            nodes[parent[i]].children.push_back(std::move(node));
        }
    }
    std::reverse(tree.begin(), tree.end());
    normalize(tree);
    return tree;
}

std::vector<Task> flattenTree(const std::vector<Task>& tree) {
    struct Frame {
        const std::vector<Task>* siblings;
        std::size_t next;
        std::int64_t depth;
    };
    std::vector<Task> flat;
    std::vector<Frame> stack{{&tree, 0, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.siblings->size()) {
            stack.pop_back();
            continue;
        }
        const Task& task = (*frame.siblings)[frame.next++];
        const std::int64_t depth = frame.depth;
        flat.emplace_back(task.id, task.title, task.completed, depth).collapsed = task.collapsed;
        if (!task.children.empty()) {
            stack.push_back({&task.children, 0, depth + 1});
        }
    }
    return flat;
}

void normalize(std::vector<Task>& tree) {
    std::vector<std::pair<std::vector<Task>*, std::int64_t>> stack{{&tree, 0}};
    while (!stack.empty()) {
        const auto [siblings, depth] = stack.back();
        stack.pop_back();
        for (Task& task : *siblings) {
            task.indentLevel = depth;
            if (!task.children.empty()) {
                stack.emplace_back(&task.children, depth + 1);
            }
        }
    }
}

} // namespace quillbox::tasktree
