#pragma once

#include <QAbstractListModel>

namespace quillbox {

// A read-only list model over the workspace document. The document makes every change and
// announces it through these, so the views stay in step; the views themselves only read.
class DocumentListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void beginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemove() { endRemoveRows(); }
    // Rows [first, last] go in front of row `before` (as QAbstractItemModel::beginMoveRows).
    bool beginMove(int first, int last, int before) {
        return beginMoveRows({}, first, last, {}, before);
    }
    void endMove() { endMoveRows(); }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void rowsChanged(int first, int last) { emit dataChanged(index(first), index(last)); }
};

} // namespace quillbox
