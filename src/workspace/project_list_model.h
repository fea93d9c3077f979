/*
 * Declares a flat, read-only list model over the document's projects, with roles for what a row
 * shows.
 */
#pragma once

#include "workspace/document_list_model.h"

namespace quillbox {

class WorkspaceDocument;

// The workspace's projects for the sidebar.
class ProjectListModel : public DocumentListModel {
    Q_OBJECT
public:
    enum Role {
        // Shares the display role, so a plain Qt view shows the name without a delegate.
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
    // Not owned: the document must outlive the model.
    WorkspaceDocument& m_document;
};

} // namespace quillbox
