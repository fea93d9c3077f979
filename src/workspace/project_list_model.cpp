/*
 * Gives the sidebar one row per project, read from the document at each call with nothing stored
 * here. Names, ids and totals come from the project itself, while the done count and the selection
 * are asked of the document.
 */
#include "workspace/project_list_model.h"

#include "workspace/workspace_document.h"

namespace quillbox {

ProjectListModel::ProjectListModel(WorkspaceDocument& document) : m_document(document) {}

int ProjectListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(m_document.projects().size());
}

QVariant ProjectListModel::data(const QModelIndex& index, int role) const {
    const auto& projects = m_document.projects();
    // Projects are indexed directly below, so a row past the end gets an empty value instead.
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= projects.size()) {
        return {};
    }
    const Project& project = projects[static_cast<std::size_t>(index.row())];
    // Kept by the document as tasks change: painting a row counts nothing.
    const auto figures = [&] { return m_document.projectProgress(index.row()); };
    switch (role) {
    case NameRole:
        return QString::fromStdString(project.name);
    case IdRole:
        return QString::fromStdString(project.id);
    case DoneRole:
        // Asked for only in the roles that show it, so reading a name or an id does not look up
        // progress.
        return figures().done;
    case TotalRole:
        return static_cast<int>(project.tasks.size());
    case SelectedRole:
        // Worked out from the document's selection, so moving it changes this answer for both the
        // old row and the new one.
        return index.row() == m_document.selectedIndex();
    case Qt::AccessibleTextRole: {
        // The rows are painted; a screen reader hears what they show.
        const QString name = QString::fromStdString(project.name);
        // Without tasks the name stands alone, rather than being read with "0/0".
        if (project.tasks.empty()) {
            return name;
        }
        // A project "Garden" with 2 of 5 tasks done reads "Garden, 2/5".
        return QStringLiteral("%1, %2/%3").arg(name).arg(figures().done).arg(project.tasks.size());
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ProjectListModel::roleNames() const {
    return {{NameRole, "name"},
            {IdRole, "id"},
            {DoneRole, "done"},
            {TotalRole, "total"},
            {SelectedRole, "selected"}};
}

} // namespace quillbox
