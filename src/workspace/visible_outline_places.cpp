// Where rows land in the outline shown: a new task below a folded one or inside a zoom, at
// the end, a dropped row's gap and levels. The outline's rules about it live here, once; the
// views ask.

#include "workspace/visible_outline_model.h"

#include "core/records/outline_shape.h"
#include "workspace/workspace_document.h"

#include <algorithm>

namespace quillbox {

int VisibleOutlineModel::zoomRow() const {
    return m_zoomId.empty() ? -1 : m_document.rowOf(m_zoomId);
}

std::vector<const Task*> VisibleOutlineModel::zoomPath() const {
    std::vector<const Task*> path;
    const int root = zoomRow();
    if (root < 0) {
        return path;
    }
    const auto& list = tasks();
    std::int64_t level = list[static_cast<std::size_t>(root)].indentLevel;
    path.push_back(&list[static_cast<std::size_t>(root)]);
    for (int r = root - 1; r >= 0 && level > 0; --r) {
        const Task& task = list[static_cast<std::size_t>(r)];
        if (task.indentLevel < level) {
            path.push_back(&task);
            level = task.indentLevel;
        }
    }
    std::reverse(path.begin(), path.end());
    return path;
}

VisibleOutlineModel::NewRowPlace VisibleOutlineModel::placeBelow(int source) const {
    const auto& list = tasks();
    const bool folded = source >= 0 && static_cast<std::size_t>(source) < list.size() &&
                        list[static_cast<std::size_t>(source)].collapsed && !searching();
    const int root = zoomRow();
    return {folded ? subtreeEnd(list, source) - 1 : source,
            root < 0 ? 0 : list[static_cast<std::size_t>(root)].indentLevel + 1};
}

VisibleOutlineModel::NewRowPlace VisibleOutlineModel::placeAtEnd() const {
    const int root = zoomRow();
    if (root < 0) {
        return {};
    }
    const auto& list = tasks();
    return {subtreeEnd(list, root) - 1, list[static_cast<std::size_t>(root)].indentLevel + 1};
}

int VisibleOutlineModel::sourceRowBeforeGap(int gap) const {
    if (gap >= 0 && gap < rowCount()) {
        return sourceRow(gap);
    }
    const int root = zoomRow();
    return root < 0 ? static_cast<int>(tasks().size()) : subtreeEnd(tasks(), root);
}

std::optional<std::pair<std::int64_t, std::int64_t>> VisibleOutlineModel::dropLevels(int row,
                                                                                     int to) const {
    const auto& list = tasks();
    const int n = static_cast<int>(list.size());
    if (row < 0 || row >= n || to < 0 || to > n) {
        return std::nullopt;
    }
    const int end = subtreeEnd(list, row);
    if (to > row && to < end) {
        return std::nullopt; // into its own subtree
    }
    const auto level = [&list](int r) { return list[static_cast<std::size_t>(r)].indentLevel; };
    const int root = zoomRow();
    const int limit = root >= 0 ? subtreeEnd(list, root) : n;
    if (root >= 0 && (to <= root || to > limit)) {
        return std::nullopt;
    }
    // The row shown above the landing place, leaving out the task's own rows.
    int above = -1;
    for (int s = to - 1; s >= 0;) {
        if (s >= row && s < end) {
            s = row - 1;
            continue;
        }
        const int shown = visibleRowAtOrAbove(s);
        if (shown < 0) {
            break;
        }
        const int source = sourceRow(shown);
        if (source >= row && source < end) {
            s = row - 1;
            continue;
        }
        above = source;
        break;
    }
    if (above < 0 && root >= 0) {
        above = root;
    }
    std::int64_t most = above < 0 ? 0 : level(above) + 1;
    // Not into a subtree a fold hides: the task would vanish from sight.
    if (above >= 0 && above != root && list[static_cast<std::size_t>(above)].collapsed &&
        !searching() && hasChildren(list, above)) {
        most = level(above);
    }
    // The row below keeps its parent: nothing lands shallower than it.
    const int below = to >= row && to <= end ? end : to;
    std::int64_t least = below < limit ? std::min(level(below), most) : 0;
    if (root >= 0) {
        least = std::max(least, level(root) + 1);
    }
    most = std::max(least, std::min<std::int64_t>(most, outlineshape::kMaxIndent));
    return std::pair{least, most};
}

} // namespace quillbox
