/*
 * Works out which rows lie between a fixed task and the focused row. The fixed end is stored by
 * id, and its row is cached and checked on each query, so the lookup by id runs only after the
 * rows have moved. taskIds() builds on rows().
 */
#include "features/tasks/row_selection.h"

#include "workspace/visible_outline_model.h"

#include <algorithm>

namespace quillbox {

void RowSelection::setAnchor(std::string taskId) {
    m_anchorId = std::move(taskId);
    // Forgets the cached row, so the next query looks up the new id.
    m_anchorRow = -1;
}

std::pair<int, int> RowSelection::rows(int focusRow) const {
    if (m_anchorId.empty() || focusRow < 0) {
        return {-1, -1};
    }
    // The row it was last found at, unless the rows have changed under it since.
    const bool stillThere = m_anchorRow >= 0 && m_anchorRow < m_shown.rowCount() &&
                            m_shown.shownTask(m_anchorRow).id == m_anchorId;
    if (!stillThere) {
        m_anchorRow = m_shown.visibleRowOf(m_anchorId);
    }
    if (m_anchorRow < 0) {
        return {-1, -1};
    }
    // The focus may lie on either side: anchor row 5 and focus row 2 give {2, 5}, which taskIds()
    // turns into four ids, both ends included.
    return {std::min(m_anchorRow, focusRow), std::max(m_anchorRow, focusRow)};
}

std::vector<std::string> RowSelection::taskIds(int focusRow) const {
    const auto [first, last] = rows(focusRow);
    std::vector<std::string> ids;
    if (first < 0) {
        return ids;
    }
    ids.reserve(static_cast<std::size_t>(last - first + 1));
    for (int row = first; row <= last; ++row) {
        ids.push_back(m_shown.shownTask(row).id);
    }
    return ids;
}

} // namespace quillbox
