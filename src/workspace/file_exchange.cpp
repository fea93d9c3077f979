/*
 * Writes projects out to an interchange file the user picks, and brings projects from such files
 * into the document. Export asks for scope and format, then for a path, refuses the workspace's
 * own file, and only then builds the text and writes it. Import reads the chosen files into a
 * local list and hands that list to the undo stack as a single command. Failures caught on either
 * side are shown through the dialogs object, and a cancelled dialog ends the operation silently.
 */
#include "workspace/file_exchange.h"

#include "core/interchange/interchange_error.h"
#include "core/interchange/interchange_file.h"
#include "core/interchange/opml_format.h"
#include "core/storage/atomic_file.h"
#include "workspace/file_session.h"
#include "workspace/focus_history.h"
#include "workspace/project_commands.h"
#include "workspace/workspace_document.h"
#include "workspace/workspace_host.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <utility>
#include <vector>

namespace quillbox {

namespace {

const QString kExportFailed = QStringLiteral("Não foi possível exportar");
const QString kImportFailed = QStringLiteral("Não foi possível importar");

// A name fit for a file: the characters file systems refuse become '-'.
QString fileNameOf(const QString& name) {
    // Trimming comes first, so spaces and line breaks at the ends vanish while a control character
    // inside becomes '-': " Plano 1/2: A " gives "Plano 1-2- A".
    QString out = name.trimmed();
    for (QChar& c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control) {
            c = QLatin1Char('-');
        }
    }
    // Refused characters are replaced, not removed, so only a blank name ends up empty here; "/"
    // gives "-".
    return out.isEmpty() ? QStringLiteral("quillbox") : out;
}

} // namespace

FileExchange::FileExchange(WorkspaceDocument& document, const FileSession& session,
                           FocusHistory& focus, WorkspaceDialogs& dialogs, QObject* parent)
    : QObject(parent), m_document(document), m_session(session), m_focus(focus),
      m_dialogs(dialogs) {}

void FileExchange::exportFile() {
    // This object may be destroyed while a dialog is open; the pointer then turns null, and it is
    // tested after each dialog before any member is touched.
    QPointer<FileExchange> self(this);
    const bool hasProject = m_document.hasSelection();
    const QString projectName =
        hasProject
            ? QString::fromStdString(
                  m_document.projects()[static_cast<std::size_t>(m_document.selectedIndex())].name)
            : QString();
    const std::optional<ExportChoice> choice = m_dialogs.askExportChoice(projectName);
    if (!self || !choice) {
        return;
    }
    // With no project selected the whole workspace is exported, whatever the choice says.
    const bool whole = choice->wholeWorkspace || !hasProject;
    const QString title = whole ? m_document.workspaceName() : projectName;
    const QString suggested = QFileInfo(m_session.databasePath()).absolutePath() +
                              QLatin1Char('/') + fileNameOf(title) +
                              interchange::fileSuffix(choice->format);
    const std::optional<QString> path = m_dialogs.askExportPath(suggested, choice->format);
    if (!self || !path || path->isEmpty()) {
        return;
    }
    const QFileInfo target(*path);
    const QFileInfo workspaceFile(m_session.databasePath());
    // The absolute paths also match when the workspace file does not exist yet; the canonical ones
    // catch a link leading to it. A missing file has an empty canonical path, so without exists()
    // two missing files would compare equal.
    if (target.absoluteFilePath() == workspaceFile.absoluteFilePath() ||
        (target.exists() && target.canonicalFilePath() == workspaceFile.canonicalFilePath())) {
        m_dialogs.explainFailure(kExportFailed,
                                 QStringLiteral("%1 é o arquivo do próprio workspace; escolha "
                                                "outro nome.")
                                     .arg(target.fileName()));
        return;
    }
    std::vector<Project> projects;
    if (whole) {
        projects = m_document.projects();
    } else {
        projects.push_back(
            m_document.projects()[static_cast<std::size_t>(m_document.selectedIndex())]);
    }
    interchange::OpmlHead head;
    head.title = title.toStdString();
    head.dateCreated = interchange::opmlDate(QDateTime::currentDateTimeUtc());
    const std::string text =
        interchange::exportDocument(choice->format, projects, m_document.notesByProject(), head);
    try {
        writeFileAtomically(*path, QByteArray::fromStdString(text));
    } catch (const std::exception& error) {
        if (self) {
            m_dialogs.explainFailure(kExportFailed, QString::fromStdString(error.what()));
        }
    }
}

void FileExchange::importFiles() {
    QPointer<FileExchange> self(this);
    const QStringList paths = m_dialogs.askImportPaths(m_session.databasePath());
    if (self && !paths.isEmpty()) {
        importFiles(paths);
    }
}

void FileExchange::importFiles(const QStringList& paths) {
    if (m_document.isLoading() || paths.isEmpty()) {
        return;
    }
    // Every file is read before anything is added: one that cannot be read adds nothing.
    std::vector<interchange::ImportedProject> imported;
    try {
        for (const QString& path : paths) {
            for (interchange::ImportedProject& one : interchange::importFile(path)) {
                imported.push_back(std::move(one));
            }
        }
    } catch (const interchange::InterchangeError& error) {
        // Projects already read from earlier files are dropped with the local list; the document
        // has not been touched yet.
        m_dialogs.explainFailure(kImportFailed, QString::fromStdString(error.what()));
        return;
    }
    if (imported.empty()) {
        return;
    }
    UndoContext after;
    // The id is copied before the list is moved into the command below.
    after.projectId = imported.front().project.id;
    // The stack takes ownership of the command and calls its redo() during push(), so nothing else
    // has to apply the import. One command carries the projects of all the files.
    m_document.undoStack()->push(new ImportProjectsCommand(m_document, m_focus.captureContext(),
                                                           std::move(after), std::move(imported)));
}

} // namespace quillbox
