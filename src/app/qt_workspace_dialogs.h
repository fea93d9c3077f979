#pragma once

#include "workspace/workspace_host.h"

#include <QPointer>
#include <QWidget>

namespace quillbox {

// The controller's questions as real Qt dialogs, modal to the main window.
class QtWorkspaceDialogs final : public WorkspaceDialogs {
public:
    explicit QtWorkspaceDialogs(QWidget* window) : m_window(window) {}

    std::optional<QString> askWorkspaceName(const QString& current) override;
    std::optional<QString> askProjectName(const QString& current) override;
    bool confirmDeleteProject(const QString& name) override;
    void explainLastProject() override;
    std::optional<QString> askNewDatabasePath() override;
    std::optional<QString> askOpenDatabasePath(const QString& currentPath) override;
    UnsavedAnswer askUnsavedOnClose() override;
    std::optional<QString> askSaveElsewherePath(const QString& currentPath) override;
    RecoveryAnswer askRecoverUnsaved(const QDateTime& written) override;
    std::optional<ExportChoice> askExportChoice(const QString& projectName) override;
    std::optional<QString> askExportPath(const QString& suggestedPath,
                                         interchange::Format format) override;
    QStringList askImportPaths(const QString& currentPath) override;
    void explainFailure(const QString& title, const QString& message) override;

private:
    QPointer<QWidget> m_window;
};

// A one-line "rename" dialog: Enter closes with the text as typed, "Salvar" with the text
// stripped at both ends, "Cancelar" and Escape with nothing.
std::optional<QString> askName(QWidget* parent, const QString& title, const QString& current);

} // namespace quillbox
