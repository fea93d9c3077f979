/*
 * Presents one project's tasks as list rows, reading them and their change marks through the two
 * borrowed pointers that setProject swaps inside a model reset.
 */
#include "features/history/version_outline_model.h"

namespace quillbox {

void VersionOutlineModel::setProject(const Project* project, const VersionDiff* changes) {
    beginResetModel();
    m_project = project;
    m_changes = changes;
    endResetModel();
}

// The words follow the order of the table, not the value of the bits; a bit that is not in it adds
// nothing, and no bits give an empty text.
QString VersionOutlineModel::marksText(std::uint8_t marks) {
    QStringList words;
    const std::pair<std::uint8_t, const char*> names[] = {{VersionDiff::TaskAdded, "nova"},
                                                          {VersionDiff::TaskEdited, "editada"},
                                                          {VersionDiff::TaskTicked, "concluída"},
                                                          {VersionDiff::TaskUnticked, "reaberta"},
                                                          {VersionDiff::TaskMoved, "movida"}};
    for (const auto& [bit, word] : names) {
        if (marks & bit) {
            words << QString::fromUtf8(word);
        }
    }
    return words.join(QStringLiteral(", "));
}

// A list has no rows below a row, so a valid parent has none.
int VersionOutlineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_project ? 0 : static_cast<int>(m_project->tasks.size());
}

QVariant VersionOutlineModel::data(const QModelIndex& index, int role) const {
    if (!m_project || index.row() < 0 || std::size_t(index.row()) >= m_project->tasks.size()) {
        return {};
    }
    const Task& task = m_project->tasks[std::size_t(index.row())];
    // Marks are looked up by the task's id; a task not in the map, or no changes given, reads as
    // unchanged.
    const auto marks = [&] {
        if (!m_changes) {
            return QString();
        }
        const auto found = m_changes->taskMarks.find(task.id);
        return found == m_changes->taskMarks.end() ? QString() : marksText(found->second);
    };
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(task.title);
    case LevelRole:
        return static_cast<int>(task.indentLevel);
    case DoneRole:
        return task.completed;
    case MarksRole:
        return marks();
    case IdRole:
        return QString::fromStdString(task.id);
    // What a screen reader says for the row. Levels count from 0 and are spoken from 1, so a
    // finished task at level 0 reads as its title, "concluída", "nível 1" and then its changes.
    case Qt::AccessibleTextRole: {
        QStringList parts{task.title.empty() ? tr("Tarefa sem título")
                                             : QString::fromStdString(task.title)};
        parts << (task.completed ? tr("concluída") : tr("aberta"));
        parts << tr("nível %1").arg(task.indentLevel + 1);
        if (const QString changed = marks(); !changed.isEmpty()) {
            parts << changed;
        }
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

} // namespace quillbox
