#include "workspace/autosave.h"

#include "workspace/workspace_document.h"

#include "core/storage/document_merge.h"
#include "core/storage/file_thread.h"
#include "core/storage/recovery_file.h"
#include "core/storage/root_document.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace quillbox {

Autosave::Autosave(WorkspaceDocument& document, const LocalStorageService& storage, QObject* parent)
    : QObject(parent), m_document(document), m_storage(storage) {
    m_timer.setSingleShot(true);
    // A coarse timer may fire 5% late, past the maximum wait.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    connect(&m_timer, &QTimer::timeout, this, [this] { saveNow(); });
    connect(&m_document, &WorkspaceDocument::modified, this, [this] {
        ++m_changes;
        schedule();
    });
}

Autosave::~Autosave() {
    flush();
}

void Autosave::schedule() {
    // The debounce alone would wait for a pause that steady typing never makes.
    const qint64 now = m_clock();
    if (!m_firstUnsavedChange) {
        m_firstUnsavedChange = now;
    }
    const qint64 left = *m_firstUnsavedChange + m_maxWaitMs - now;
    m_timer.start(static_cast<int>(std::clamp<qint64>(left, 0, m_delayMs)));
}

void Autosave::saveNow(std::function<void(bool ok)> done) {
    m_timer.stop();
    if (m_document.isLoading()) {
        // Saving now would write the still-empty workspace over the file being loaded.
        if (done) {
            done(false);
        }
        return;
    }
    start(std::move(done));
}

void Autosave::flush() {
    if (m_timer.isActive()) {
        m_timer.stop();
        if (!m_document.isLoading()) {
            start({});
        }
    }
}

bool Autosave::saveAndWait() {
    if (m_document.isLoading()) {
        return true; // nothing loaded, nothing typed
    }
    if (m_timer.isActive() || m_lastSaveFailed) {
        m_timer.stop();
        start({});
    }
    // The outcome comes back as a queued call to this object; delivered here rather than by
    // an event loop, so the caller (closing, quitting) sees it at once. A failure posts the
    // recovery file's write, which is waited for in turn.
    FileThread(m_storage.filePath()).wait();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    FileThread::waitForAll();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return !m_lastSaveFailed && !m_timer.isActive();
}

SaveRequest Autosave::snapshot() const {
    SaveRequest request;
    // Copying a project shares its outline's blocks; a project that did not change since the
    // last save is written from the text that save stored.
    const std::vector<Project>& projects = m_document.projects();
    request.projects.reserve(projects.size());
    request.storedOutlines.reserve(projects.size());
    for (const Project& project : projects) {
        const auto saved = m_savedOutlines.find(project.id);
        if (saved != m_savedOutlines.end() &&
            saved->second.revision == m_document.outlineRevision(project.id) &&
            saved->second.taskCount == project.tasks.size()) {
            request.storedOutlines.push_back(saved->second.text);
        } else {
            request.storedOutlines.emplace_back();
        }
        request.projects.push_back(project);
    }
    request.notesByProject = m_document.notesJson();
    request.workspaceName = m_document.workspaceName().toStdString();
    request.setAsideExisting = m_keepStoredFileAside;
    request.mergesTakenIn = m_mergesTakenIn;
    return request;
}

void Autosave::takeInChangesFromElsewhere() {
    if (m_document.isLoading() || m_timer.isActive() || m_savesInFlight > 0 ||
        m_keepStoredFileAside) {
        return;
    }
    start({}, true);
}

void Autosave::start(std::function<void(bool ok)> done, bool onlyWhenChangedElsewhere) {
    SaveRequest request = snapshot();
    request.onlyWhenChangedElsewhere = onlyWhenChangedElsewhere;
    const bool keptAside = request.setAsideExisting;
    m_keepStoredFileAside = false;
    m_firstUnsavedChange.reset();
    ++m_savesInFlight;
    // What each outline was when the snapshot was taken, to know whether the text the save
    // stored still describes it.
    const std::vector<Project>& projects = m_document.projects();
    Sent sent;
    std::vector<std::string> ids;
    sent.outlines.reserve(projects.size());
    ids.reserve(projects.size());
    for (const Project& project : projects) {
        sent.outlines.push_back({m_document.outlineRevision(project.id), project.tasks.size(), {}});
        ids.push_back(project.id);
    }
    sent.notesRevision = m_document.notesRevision();
    m_storage.saveProjects(
        std::move(request), this,
        [this, keptAside, sent = std::move(sent), ids = std::move(ids), changes = m_changes,
         takenIn = m_mergesTakenIn, onlyWhenChangedElsewhere,
         done = std::move(done)](SaveResult result) mutable {
            --m_savesInFlight;
            if (result.ok) {
                rememberStoredOutlines(ids, sent.outlines, result.storedOutlines);
            }
            if (result.merged) {
                // A later save is on its way: the storage merged it from what this side sent
                // before it, not from this merge, and that save's outcome brings this merge's
                // changes in. Shown now, they would be in the document without being in the
                // version the next save merges from.
                const bool superseded = m_savesInFlight > 0;
                // Nothing changed here since the snapshot: the document still holds what the
                // save sent, so what the merge left as ours needs no comparing.
                const bool asSent = m_changes == changes && m_mergesTakenIn == takenIn;
                const bool rebuilt =
                    !superseded && takeIn(*result.merged, m_changes != changes, asSent, sent);
                emit mergedFromElsewhere(result.merged->conflictCopy, rebuilt);
                m_storage.releaseLater(std::move(result.merged));
            }
            if (result.recreated) {
                emit fileRecreated();
            }
            if (!result.setAsideAs.isEmpty()) {
                emit unreadableKeptAside(QFileInfo(result.setAsideAs).fileName());
            }
            if (onlyWhenChangedElsewhere && result.ok && !result.written) {
                return; // the file was as this document left it
            }
            if (!result.ok && keptAside) {
                m_keepStoredFileAside = true; // still there; try again
            }
            setFailed(!result.ok, result.error);
            if (!result.ok) {
                writeRecoveryFile();
            } else if (m_changes == changes) {
                dropRecoveryFile();
            }
            emit saved(result.ok);
            if (done) {
                done(result.ok);
            }
        });
}

void Autosave::rememberStoredOutlines(const std::vector<std::string>& ids,
                                      const std::vector<SavedOutline>& taken,
                                      const std::vector<StoredOutline>& texts) {
    // Projects gone or changed since the snapshot are left out: their text is stale. So are
    // projects that share their id with another (a file may hold such): one entry per id
    // could not tell their outlines apart.
    std::unordered_map<std::string, int> uses;
    for (const std::string& id : ids) {
        ++uses[id];
    }
    std::unordered_map<std::string, SavedOutline> kept;
    for (std::size_t i = 0; i < ids.size() && i < texts.size(); ++i) {
        if (texts[i] && uses[ids[i]] == 1 &&
            m_document.outlineRevision(ids[i]) == taken[i].revision) {
            kept[ids[i]] = {taken[i].revision, taken[i].taskCount, texts[i]};
        }
    }
    // The texts let go are tens of megabytes in a large workspace, and this thread would free
    // the last copy of those that changed: they go on the file's worker.
    m_storage.releaseLater(std::make_shared<std::unordered_map<std::string, SavedOutline>>(
        std::exchange(m_savedOutlines, std::move(kept))));
}

namespace {

documentmerge::Document asDocument(const std::vector<Project>& projects, Json notes,
                                   const std::optional<std::string>& name) {
    documentmerge::Document document;
    document.projects = projects;
    document.rest["projects"] = Json();
    document.rest["notesByProject"] = std::move(notes);
    if (name) {
        document.rest["workspaceName"] = *name;
    }
    return document;
}

} // namespace

bool Autosave::takeIn(MergedWorkspace& merged, bool editedSince, bool asSent, const Sent& sent) {
    LoadedWorkspace target;
    if (asSent) {
        m_mergesTakenIn = merged.generation;
        target = std::move(merged.merged);
        // The records let go are freed with the rest of the merge, on the file's worker.
        return replaceWith(std::move(target), false, merged.merged.projects, merged.outlineAsOurs,
                           merged.notesAsOurs);
    }
    if (!editedSince) {
        m_mergesTakenIn = merged.generation;
        target = std::move(merged.merged);
        return replaceWith(std::move(target), false, merged.merged.projects);
    }
    // Typed while the save ran. Usually that typing changed only outlines the other writer
    // left alone: the merge is shown with those outlines as they are here, and the next save
    // writes them. Otherwise the merge would have to be made again, and that waits for the
    // next save, which the typing has already asked for: until a merge is taken in, the
    // storage merges against what the save sent, so that save brings in both sides on the
    // file's worker instead of this thread.
    const std::optional<std::vector<int>> held = heldAfterEdits(merged, sent);
    if (!held) {
        return false;
    }
    m_mergesTakenIn = merged.generation;
    target = std::move(merged.merged);
    return replaceWith(std::move(target), true, merged.merged.projects, *held, merged.notesAsOurs);
}

std::optional<std::vector<int>> Autosave::heldAfterEdits(const MergedWorkspace& merged,
                                                         const Sent& sent) const {
    const std::vector<Project>& now = m_document.projects();
    const std::vector<Project>& ours = merged.ours.projects;
    // Projects, their names, the notes and the workspace's name are as the save sent them.
    if (now.size() != ours.size() || sent.outlines.size() != ours.size() ||
        sent.notesRevision != m_document.notesRevision() ||
        merged.ours.workspaceName != m_document.workspaceName().toStdString()) {
        return std::nullopt;
    }
    std::unordered_map<std::string_view, int> edited;
    std::unordered_set<std::string_view> ids;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].id != ours[i].id || now[i].name != ours[i].name ||
            !ids.insert(now[i].id).second) {
            return std::nullopt;
        }
        if (m_document.outlineRevision(now[i].id) != sent.outlines[i].revision) {
            edited.emplace(now[i].id, int(i));
        }
    }
    // Each outline typed in since is in the merge as this side sent it: the other writer
    // neither changed nor removed it.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < merged.merged.projects.size(); ++i) {
        const auto it = edited.find(merged.merged.projects[i].id);
        if (it != edited.end()) {
            if (i >= merged.outlineAsOurs.size() || merged.outlineAsOurs[i] != it->second) {
                return std::nullopt;
            }
            ++kept;
        }
    }
    if (kept != edited.size()) {
        return std::nullopt;
    }
    return merged.outlineAsOurs;
}

void Autosave::takeInRecovered(const documentmerge::Document& recovered) {
    // The recovery file holds the work typed before saves failed; the file may since hold
    // another writer's work that the recovery never saw. Merged over an empty base, nothing
    // of either is dropped: every record of both is kept and a field that differs takes the
    // recovered value. (A record deleted in the lost session comes back; deleting it again
    // costs less than losing someone's text.)
    documentmerge::Document empty;
    empty.rest["projects"] = Json();
    const documentmerge::Document current =
        asDocument(m_document.projects(), m_document.serializeNotes(),
                   m_document.workspaceName().toStdString());
    documentmerge::Outcome outcome = documentmerge::merge(empty, recovered, current);
    LoadedWorkspace target;
    target.projects = std::move(outcome.document.projects);
    target.notesRaw = rootdocument::notesRawOf(&outcome.document.rest);
    try {
        target.workspaceName = rootdocument::workspaceNameOf(&outcome.document.rest);
    } catch (const std::exception&) {
    }
    std::vector<Project> letGo;
    replaceWith(std::move(target), true, letGo);
}

bool Autosave::replaceWith(LoadedWorkspace target, bool modified, std::vector<Project>& letGo,
                           const std::vector<int>& heldOutlines, bool notesAsHeld) {
    if (m_fieldInUse) {
        if (const std::optional<FieldInUse> field = m_fieldInUse()) {
            // What is typed here is then saved over what came in.
            modified =
                keepFieldInUse(m_document, *field, target, heldOutlines, notesAsHeld) || modified;
        }
    }
    std::optional<NotesByProject> notes;
    if (!notesAsHeld) {
        // A note that does not read is kept as it came, as at loading.
        notes = m_document.readNotes(target.notesRaw);
    }
    WorkspaceDocument::Replaced replaced = m_document.replaceContent(
        std::move(target.projects), std::move(notes), target.workspaceName, modified,
        heldOutlines.empty() ? nullptr : &heldOutlines);
    letGo = std::move(replaced.letGo);
    return replaced.outlineRebuilt;
}

void Autosave::writeRecoveryFile() {
    if (m_recoveryFolder.isEmpty()) {
        return;
    }
    if (m_recoveryPath.isEmpty()) {
        // One file per run, rewritten at each failure: it always holds the latest state.
        m_recoveryPath = recovery::newPath(m_recoveryFolder, m_storage.filePath());
    }
    const QString target = m_recoveryPath;
    const QString workspace = m_storage.filePath();
    FileThread(target).run(
        this,
        [target, workspace, request = snapshot()] {
            try {
                recovery::write(target, workspace, request);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        },
        [this, target](bool ok) {
            if (ok) {
                m_recoveryFile = target;
                emit statusChanged();
            }
        });
}

void Autosave::dropRecoveryFile() {
    if (m_recoveryFile.isEmpty()) {
        return;
    }
    const QString target = std::exchange(m_recoveryFile, QString());
    // On the file's queue, after any write of it still pending.
    FileThread(target).post([target] { QFile::remove(target); });
    emit statusChanged();
}

void Autosave::discardRecoveryFile() {
    FileThread::waitForAll();
    if (m_recoveryFile.isEmpty()) {
        return;
    }
    recovery::discard(std::exchange(m_recoveryFile, QString()));
    emit statusChanged();
}

void Autosave::setFailed(bool failed, const QString& error) {
    if (failed == m_lastSaveFailed && error == m_lastSaveError) {
        return;
    }
    m_lastSaveFailed = failed;
    m_lastSaveError = failed ? error : QString();
    emit statusChanged();
}

} // namespace quillbox
