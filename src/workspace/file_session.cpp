#include "workspace/file_session.h"

#include "core/storage/file_kinds.h"
#include "core/storage/file_thread.h"
#include "core/storage/recovery_file.h"
#include "workspace/workspace_document.h"

#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace quillbox {

namespace {

const QString kTitlePrefix = QStringLiteral("Quillbox \u2014 ");

} // namespace

FileSession::FileSession(const QString& databasePath, WorkspaceDocument& document,
                         WorkspaceHost& host, WorkspaceDialogs& dialogs, QObject* parent)
    : QObject(parent), m_databasePath(databasePath), m_document(document), m_host(host),
      m_dialogs(dialogs), m_storage(databasePath), m_autosave(document, m_storage),
      m_fileWatch(databasePath) {
    connect(&document, &WorkspaceDocument::workspaceNameChanged, this, &FileSession::showTitle);
    connect(&document, &WorkspaceDocument::modified, this, [this] { m_editedSinceLoad = true; });
    connect(&m_autosave, &Autosave::statusChanged, this, &FileSession::statusChanged);
    connect(&m_autosave, &Autosave::saved, this, &FileSession::saved);
    connect(&m_autosave, &Autosave::mergedFromElsewhere, this, &FileSession::afterMerge);
    connect(&m_autosave, &Autosave::fileRecreated, this, [this] {
        showFileNotice(
            QStringLiteral("O arquivo do workspace sumiu; foi gravado de novo no mesmo lugar"));
    });
    connect(&m_autosave, &Autosave::unreadableKeptAside, this, [this](const QString& name) {
        m_unreadableReason.clear();
        showFileNotice(QStringLiteral("O arquivo que não pôde ser lido foi preservado como ") +
                       name);
    });
    // A change made elsewhere shows without waiting for an edit here.
    connect(&m_fileWatch, &FileWatch::changed, &m_autosave, &Autosave::takeInChangesFromElsewhere);
    connect(&m_fileWatch, &FileWatch::changed, this, &FileSession::takeInConflictCopies);
    m_autosave.setRecoveryFolder(m_host.recoveryFolder());
}

// The autosave member writes a pending change on its own way out.
FileSession::~FileSession() = default;

void FileSession::start() {
    m_storage.loadWorkspace(this, [this](LoadResult result) { applyLoad(std::move(result)); });
    m_fileWatch.watch();
    takeInConflictCopies();
}

void FileSession::afterMerge(const QString& conflictCopy, bool outlineRebuilt) {
    if (!conflictCopy.isEmpty()) {
        showFileNotice(
            QStringLiteral("Alterações de outro lugar foram mescladas; conflitos guardados em ") +
            conflictCopy);
    }
    if (outlineRebuilt) {
        emit this->outlineRebuilt();
    }
}

void FileSession::takeInConflictCopies() {
    m_storage.takeInConflictCopies(this, [this](const ConflictTakeIn& result) {
        if (!result.recovered.isEmpty()) {
            showFileNotice(QStringLiteral("Alterações de outro aparelho foram recuperadas de ") +
                           result.recovered.join(QStringLiteral(", ")));
            // The file now holds them; shown without waiting for the watch, which may have
            // fired while the workspace was still loading.
            m_autosave.takeInChangesFromElsewhere();
        } else if (!result.unreadable.isEmpty()) {
            showFileNotice(QStringLiteral("Uma cópia em conflito não pôde ser lida e ficou onde "
                                          "está: ") +
                           result.unreadable.join(QStringLiteral(", ")));
        }
    });
}

void FileSession::showFileNotice(const QString& text) {
    m_fileNotice = text;
    emit statusChanged();
}

void FileSession::dismissFileNotice() {
    showFileNotice({});
}

void FileSession::setUnreadable(const QString& reason) {
    m_unreadableReason = reason;
    emit statusChanged();
}

QString FileSession::unreadableNotice() const {
    if (m_unreadableReason.isEmpty()) {
        return {};
    }
    return QStringLiteral("Não foi possível ler este workspace; ele será preservado como "
                          "%1.unreadable-\u2026 ao salvar.")
        .arg(QFileInfo(m_databasePath).fileName());
}

void FileSession::offerRecovery() {
    const QString folder = m_host.recoveryFolder();
    if (folder.isEmpty()) {
        return;
    }
    // Looked for on the workspace's own queue, after the load: reading a recovery file
    // takes as long as reading the workspace.
    QPointer<FileSession> self(this);
    FileThread(m_databasePath)
        .run(
            this,
            [folder, workspace = m_databasePath] { return recovery::find(folder, workspace); },
            [self](std::optional<recovery::Offer> offer) {
                if (!offer) {
                    return;
                }
                const recovery::Offer& found = *offer;
                const auto answer = self->m_dialogs.askRecoverUnsaved(found.written);
                if (!self || answer == WorkspaceDialogs::RecoveryAnswer::Later) {
                    return;
                }
                QStringList files = found.older;
                files.prepend(found.path);
                if (answer == WorkspaceDialogs::RecoveryAnswer::Discard) {
                    for (const QString& file : files) {
                        recovery::discard(file);
                    }
                    return;
                }
                self->m_autosave.takeInRecovered(found.document);
                // Put away once the workspace file holds what they held.
                self->forceSave([files](bool ok) {
                    if (ok) {
                        for (const QString& file : files) {
                            recovery::discard(file);
                        }
                    }
                });
            });
}

bool FileSession::saveCopyTo(const QString& path) {
    if (m_document.isLoading()) {
        return false;
    }
    SaveRequest request;
    request.projects = m_document.projects();
    request.notesByProject = m_document.notesJson();
    request.workspaceName = m_document.workspaceName().toStdString();
    // On the target's own thread, as every write of a file goes, and waited for.
    const LocalStorageService target(path);
    return FileThread(path).runAndWait([target, request = std::move(request)] {
        try {
            return target.saveSync(request).ok;
        } catch (const std::exception&) {
            return false;
        }
    });
}

void FileSession::applyLoad(LoadResult result) {
    if (!result.workspace) {
        // The stored records could not be read: one fresh project, and the file is kept
        // aside before the first save replaces it. Set before the document reports the end
        // of loading, since a listener may save at once.
        m_autosave.keepStoredFileAside();
        // The name it reports is the default, not the file's: the title stays as it is.
        m_skipNextTitle = true;
        // Told before any edit: the user must not take the empty screen for their work lost.
        setUnreadable(result.error.empty() ? QStringLiteral("um registro não pôde ser lido")
                                           : QString::fromStdString(result.error));
        m_document.finishLoading({}, {}, std::nullopt);
        m_editedSinceLoad = false;
        offerRecovery();
        return;
    }
    if (!result.workspace->unreadable.isEmpty()) {
        setUnreadable(result.workspace->unreadable);
    }
    // A note that does not read is kept as stored, and the others are shown.
    NotesByProject notes = m_document.readNotes(result.workspace->notesRaw);
    const auto unread = static_cast<int>(m_document.unreadNotes().size());
    m_document.finishLoading(std::move(result.workspace->projects), std::move(notes),
                             result.workspace->workspaceName);
    m_editedSinceLoad = false;
    if (unread > 0) {
        showFileNotice(unread == 1
                           ? QStringLiteral("Uma nota do arquivo não pôde ser lida; ela fica "
                                            "guardada no arquivo como estava")
                           : QStringLiteral("%1 notas do arquivo não puderam ser lidas; elas "
                                            "ficam guardadas no arquivo como estavam")
                                 .arg(unread));
    }
    offerRecovery();
}

void FileSession::showTitle() {
    if (std::exchange(m_skipNextTitle, false)) {
        return;
    }
    m_host.setWindowTitle(kTitlePrefix + m_document.workspaceName());
}

void FileSession::newDatabase() {
    QPointer<FileSession> self(this);
    std::optional<QString> chosen = m_dialogs.askNewDatabasePath();
    if (!self || !chosen || chosen->isEmpty()) {
        return;
    }
    const QString path = withWorkspaceSuffix(*chosen);
    // A change of the last 400 ms goes to the current file first; the new file's first
    // content is then written through the same per-file queue, after anything pending there.
    flushPendingSave();
    const bool ok = LocalStorageService::createEmptyDatabase(path); // the switch must follow it
    if (!self || !ok) {
        return;
    }
    m_host.changeDatabasePath(path);
}

void FileSession::openDatabase() {
    QPointer<FileSession> self(this);
    std::optional<QString> chosen = m_dialogs.askOpenDatabasePath(m_databasePath);
    if (!self || !chosen || chosen->isEmpty()) {
        return;
    }
    openDatabaseAt(*chosen);
}

void FileSession::openDatabaseAt(const QString& path) {
    QPointer<FileSession> self(this);
    if (m_document.isLoading() || (!m_unreadableReason.isEmpty() && !m_editedSinceLoad)) {
        // Nothing has been loaded that could be lost; an unreadable file, untouched, is left
        // exactly as it is (a save would set it aside).
        m_host.changeDatabasePath(path);
        return;
    }
    forceSave([self, path](bool ok) {
        if (ok && self) {
            self->m_host.changeDatabasePath(path);
        }
    });
}

} // namespace quillbox
