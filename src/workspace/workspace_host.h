#pragma once

#include "core/interchange/interchange_file.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillbox {

// What the workspace controller needs from the application root.
class WorkspaceHost {
public:
    virtual ~WorkspaceHost() = default;
    // Records the path as the one to open next time, then replaces the main screen (and with
    // it the calling controller) by a fresh one for that path. Returns false, changing
    // nothing, when the path could not be recorded.
    virtual bool changeDatabasePath(const QString& path) = 0;
    virtual void setWindowTitle(const QString& title) = 0;
    // The folder where work goes that could not be saved into its workspace; empty for none.
    virtual QString recoveryFolder() const { return {}; }
};

// What to export: the format, and the whole workspace or only the selected project.
struct ExportChoice {
    interchange::Format format = interchange::Format::Markdown;
    bool wholeWorkspace = true;
};

// The questions the controller asks the user. The program shows real dialogs; tests script
// the answers.
class WorkspaceDialogs {
public:
    virtual ~WorkspaceDialogs() = default;
    // "Renomear workspace": Enter gives the text as typed, "Salvar" the text stripped at both
    // ends, "Cancelar"/Escape/closing gives none.
    virtual std::optional<QString> askWorkspaceName(const QString& current) = 0;
    // "Renomear projeto", answered as askWorkspaceName.
    virtual std::optional<QString> askProjectName(const QString& current) = 0;
    // "Excluir projeto": whether the user chose "Excluir".
    virtual bool confirmDeleteProject(const QString& name) = 0;
    // "Não é possível excluir": the last project stays, and the user is told why.
    virtual void explainLastProject() = 0;
    // Save-location dialog for a new database ("Quillbox DB", *.qbxdb, "myworkspace.qbxdb").
    virtual std::optional<QString> askNewDatabasePath() = 0;
    // Open dialog for one existing database ("Quillbox DB", *.qbxdb), starting in the folder
    // of `currentPath`, the open workspace.
    virtual std::optional<QString> askOpenDatabasePath(const QString& currentPath) = 0;

    enum class UnsavedAnswer { SaveElsewhere, QuitWithoutSaving, Cancel };
    // Closing while saves fail: "Não foi possível salvar suas alterações." with "Salvar em
    // outro lugar...", "Sair sem salvar" and "Cancelar" (also Escape and closing the dialog).
    virtual UnsavedAnswer askUnsavedOnClose() = 0;
    // Save dialog for "Salvar em outro lugar..." ("Quillbox DB", *.qbxdb), starting beside
    // the open workspace, under its name.
    virtual std::optional<QString> askSaveElsewherePath(const QString& currentPath) = 0;

    enum class RecoveryAnswer { Recover, Discard, Later };
    // "Recuperar alterações não salvas de <data>?": "Recuperar", "Descartar"; closing the
    // dialog decides nothing (asked again next time).
    virtual RecoveryAnswer askRecoverUnsaved(const QDateTime& written) = 0;
    // "Exportar": the format (Markdown, OPML, texto) and what goes out (the workspace, or the
    // project named `projectName`); none on cancel.
    virtual std::optional<ExportChoice> askExportChoice(const QString& projectName) = 0;
    // Save dialog for the exported file in that format, proposing `suggestedPath`.
    virtual std::optional<QString> askExportPath(const QString& suggestedPath,
                                                 interchange::Format format) = 0;
    // Open dialog for the files to import (.md, .markdown, .opml, .txt), starting in the
    // folder of `currentPath`; empty on cancel.
    virtual QStringList askImportPaths(const QString& currentPath) = 0;
    // Tells the user that an export or import failed, and why.
    virtual void explainFailure(const QString& title, const QString& message) = 0;
};

} // namespace quillbox
