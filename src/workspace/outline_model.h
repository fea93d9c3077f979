#pragma once

#include "core/records/task_model.h"

#include <QAbstractListModel>
#include <vector>

namespace quillbox {

class WorkspaceController;

// The selected project's outline as a list model, one row per task in outline order. Read
// only: every change goes through the controller's commands, which keep the model's signals
// in step.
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

    explicit OutlineModel(WorkspaceController& controller);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Top level, with a next row that is indented deeper.
    static bool isParentAt(const std::vector<Task>& tasks, std::size_t row);

private:
    friend class WorkspaceController;
    WorkspaceController& m_controller;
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

    explicit ProjectListModel(WorkspaceController& controller);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class WorkspaceController;
    WorkspaceController& m_controller;
};

} // namespace quillbox
