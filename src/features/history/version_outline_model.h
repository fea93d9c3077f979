#pragma once

#include "core/records/project_model.h"
#include "core/storage/version_diff.h"

#include <QAbstractListModel>

namespace quillbox {

// A project's outline in a kept version, as rows for a read-only list, with each task's
// changes since the version before.
class VersionOutlineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        LevelRole = Qt::UserRole + 1,
        DoneRole,
        MarksRole, // the changes in words ("nova", "editada, concluída"); empty: none
        IdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Both must outlive their use here; null shows nothing.
    void setProject(const Project* project, const VersionDiff* changes);

    // "nova", "editada, concluída", ... for a task's change bits.
    static QString marksText(std::uint8_t marks);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const Project* m_project = nullptr;
    const VersionDiff* m_changes = nullptr;
};

} // namespace quillbox
