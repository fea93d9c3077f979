#pragma once

#include "core/records/task_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace quillbox::outlineshape {

// The deepest level a command indents a task to (a file may hold deeper ones).
inline constexpr std::int64_t kMaxIndent = 8;

// The shape every outline keeps in memory: the first task is at level 0, and no task is more
// than one level deeper than the task above it. An outline of that shape is exactly what
// storing it as a tree and reading it back gives, so what is on screen is what is saved.

// A task that has to move up for the outline to keep its shape: its row and its new level.
struct Lift {
    std::size_t row = 0;
    std::int64_t level = 0;
};

// The lifts that mend the rows of [begin, end) from row `from` on, where a change may have
// broken the shape. A task more than one level deeper than the task above it is lifted just
// enough, and every task that stood under it or beside it at its level is lifted by as much,
// so the mended tasks keep their shape relative to each other; a task after it that stood
// shallower than it never ends deeper than it. The rows above `from` are
// taken as they are. The walk goes at least through row `through` and then on for as long as
// it still carries a lift, so its cost is that of the changed rows, not of the outline.
template <typename It>
std::vector<Lift> lifts(It begin, It end, std::size_t from, std::size_t through) {
    std::vector<Lift> out;
    const auto n = static_cast<std::size_t>(std::distance(begin, end));
    if (from >= n) {
        return out;
    }
    // A lift still being carried: what it takes off the tasks at `level` and below them.
    struct Carried {
        std::int64_t level;
        std::int64_t by;
    };
    std::vector<Carried> carried;
    std::int64_t above =
        from == 0 ? -1 : (begin + static_cast<std::ptrdiff_t>(from - 1))->indentLevel;
    auto it = begin + static_cast<std::ptrdiff_t>(from);
    for (std::size_t row = from; row < n; ++row, ++it) {
        const std::int64_t level = it->indentLevel;
        // A task after a lifted one but not under it never ends deeper than it.
        std::int64_t notUnder = 0;
        while (!carried.empty() && carried.back().level > level) {
            const std::int64_t lifted = carried.back().level - carried.back().by;
            notUnder = std::max(notUnder, level - lifted);
            carried.pop_back();
        }
        std::int64_t by = carried.empty() ? 0 : carried.back().by;
        if (!carried.empty() && carried.back().level == level) {
            carried.pop_back(); // a sibling: it takes the lift over
        }
        by = std::max(by, notUnder);
        if (level - by > above + 1) {
            by = level - (above + 1);
        }
        if (by == 0 && row > through) {
            break;
        }
        if (by != 0) {
            out.push_back({row, level - by});
            carried.push_back({level, by});
        }
        above = level - by;
    }
    return out;
}

template <typename It> bool holds(It begin, It end) {
    std::int64_t above = -1;
    for (It it = begin; it != end; ++it) {
        if (it->indentLevel < 0 || it->indentLevel > above + 1) {
            return false;
        }
        above = it->indentLevel;
    }
    return true;
}

// Mends a whole outline in place (tasks read from another program's file, a merge).
void lift(std::vector<Task>& tasks);

} // namespace quillbox::outlineshape
