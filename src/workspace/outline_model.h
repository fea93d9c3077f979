#pragma once

#include "core/records/task_model.h"

#include <QAbstractListModel>
#include <vector>

namespace quillbox {

class WorkspaceDocument;

// The selected project's outline as a list model, one row per task in outline order. Read
// only: every change goes through the document's mutators, which keep the model's signals in
// step.
class OutlineModel : public QAbstractListModel {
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
    static bool isParentAt(const std::vector<Task>& tasks, std::size_t row);

private:
    friend class WorkspaceDocument;
    WorkspaceDocument& m_document;
};

// The workspace's projects for the sidebar.
class ProjectListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::DisplayRole,
        IdRole = Qt::UserRole + 1,
        DoneRole,
        TotalRole,
        SelectedRole,
    };

    explicit ProjectListModel(WorkspaceDocument& document);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class WorkspaceDocument;
    WorkspaceDocument& m_document;
};

} // namespace quillbox
