/*
 * Answers a view's questions about rows straight from the document's current task list and keeps
 * no copy, so a switch of project changes all answers at once. Views read a row through data() by
 * role, under the names that roleNames() gives to QML.
 */
#include "workspace/outline_model.h"

#include "workspace/workspace_document.h"

namespace quillbox {

OutlineModel::OutlineModel(WorkspaceDocument& document) : m_document(document) {}

int OutlineModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: indentation is a role, not a tree, so no row has children.
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(m_document.currentTasks().size());
}

bool OutlineModel::isParentAt(const TaskList& tasks, std::size_t row) {
    // The last row has nothing below it. Adding to the row, rather than taking 1 from size(),
    // keeps an empty list from wrapping round.
    if (row + 1 >= tasks.size()) {
        return false;
    }
    const auto it = tasks.begin() + static_cast<std::ptrdiff_t>(row);
    // With indents 0, 1, 2, 0 only the first row is a parent: the second has a deeper row below it
    // but is not at the top level.
    return it->indentLevel == 0 && it[1].indentLevel > 0;
}

QVariant OutlineModel::data(const QModelIndex& index, int role) const {
    const auto& tasks = m_document.currentTasks();
    // The list is indexed directly below, so an index that does not fit it must end here with an
    // empty value.
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= tasks.size()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const Task& task = tasks[row];
    switch (role) {
    case TitleRole:
        return QString::fromStdString(task.title);
    case IdRole:
        return QString::fromStdString(task.id);
    case CompletedRole:
        return task.completed;
    case IndentLevelRole:
        return static_cast<qlonglong>(task.indentLevel);
    case IsParentRole:
        return isParentAt(tasks, row);
    default:
        return {};
    }
}

Qt::ItemFlags OutlineModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> OutlineModel::roleNames() const {
    return {{TitleRole, "title"},
            {IdRole, "id"},
            {CompletedRole, "completed"},
            {IndentLevelRole, "indentLevel"},
            {IsParentRole, "isParent"}};
}

} // namespace quillbox
