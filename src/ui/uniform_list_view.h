#pragma once

#include <QListView>

namespace quillbox {

// A list view whose rows all have one height. QListView lays every row out again after rows
// are inserted or removed and repaints all of its viewport; here only the rows from the first
// changed one down are repainted, since the rows above it look as they did.
class UniformListView : public QListView {
public:
    using QListView::QListView;

    void reset() override;
    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    // The first row that rows were inserted or removed at since the last layout (-1: none).
    int m_shiftedFrom = -1;
};

} // namespace quillbox
