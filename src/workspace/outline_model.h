#pragma once

#include "core/records/task_list.h"
#include "core/records/task_model.h"
#include "workspace/document_list_model.h"

#include <vector>

namespace quillbox {

class WorkspaceDocument;

// The selected project's outline as a list model, one row per task in outline order. Read
// only: every change goes through the document's mutators, which keep the model's signals in
// step.
class OutlineModel : public DocumentListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        IdRole = Qt::UserRole + 1,
        CompletedRole,
        IndentLevelRole,
        IsParentRole,
    };

    explicit OutlineModel(WorkspaceDocument& document);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Top level, with a next row that is indented deeper.
    static bool isParentAt(const TaskList& tasks, std::size_t row);

    // Only the title of the row changed: nothing that shows or hides rows.
    void titleChanged(int row) { emit dataChanged(index(row), index(row), {TitleRole}); }

private:
    WorkspaceDocument& m_document;
};

} // namespace quillbox
