#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillbox {

class VisibleOutlineModel;

// A selection of whole rows of the outline on screen: a fixed end, kept by task id because
// rows come and go under it, and a moving end, the row the keyboard is on (given with each
// question). Empty while no fixed end is set.
class RowSelection {
public:
    explicit RowSelection(const VisibleOutlineModel& shown) : m_shown(shown) {}

    const std::string& anchorId() const { return m_anchorId; }
    bool hasAnchor() const { return !m_anchorId.empty(); }
    // Empty id: no selection.
    void setAnchor(std::string taskId);

    // The first and last rows on screen from the fixed end to `focusRow`; {-1, -1} when
    // there is no selection or its fixed end is no longer shown.
    std::pair<int, int> rows(int focusRow) const;
    // Ids of the selected tasks, in outline order.
    std::vector<std::string> taskIds(int focusRow) const;

private:
    const VisibleOutlineModel& m_shown;
    std::string m_anchorId;
    // The row the fixed end was last found at, looked up again when rows have changed.
    mutable int m_anchorRow = -1;
};

} // namespace quillbox
