#include "workspace/autosave.h"

#include "workspace/workspace_document.h"

#include "core/storage/document_merge.h"

#include <utility>

namespace quillbox {

Autosave::Autosave(WorkspaceDocument& document, const LocalStorageService& storage, QObject* parent)
    : QObject(parent), m_document(document), m_storage(storage) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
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
    m_timer.start();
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

SaveRequest Autosave::snapshot() const {
    SaveRequest request;
    // A project of ten thousand tasks takes milliseconds to copy: only changed ones are.
    const std::vector<Project>& projects = m_document.projects();
    request.projects.reserve(projects.size());
    request.storedOutlines.reserve(projects.size());
    for (const Project& project : projects) {
        const auto saved = m_savedOutlines.find(project.id);
        if (saved != m_savedOutlines.end() &&
            saved->second.revision == m_document.outlineRevision(project.id) &&
            saved->second.taskCount == project.tasks.size()) {
            request.projects.emplace_back(project.id, project.name);
            request.storedOutlines.push_back(saved->second.text);
        } else {
            request.projects.push_back(project);
            request.storedOutlines.emplace_back();
        }
    }
    request.notesByProject = m_document.serializeNotes();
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
    ++m_savesInFlight;
    // What each outline was when the snapshot was taken, to know whether the text the save
    // stored still describes it.
    const std::vector<Project>& projects = m_document.projects();
    std::vector<SavedOutline> taken;
    std::vector<std::string> ids;
    taken.reserve(projects.size());
    ids.reserve(projects.size());
    for (const Project& project : projects) {
        taken.push_back({m_document.outlineRevision(project.id), project.tasks.size(), {}});
        ids.push_back(project.id);
    }
    m_storage.saveProjects(std::move(request), this,
                           [this, keptAside, taken = std::move(taken), ids = std::move(ids),
                            changes = m_changes, onlyWhenChangedElsewhere,
                            done = std::move(done)](SaveResult result) mutable {
                               --m_savesInFlight;
                               if (result.ok) {
                                   rememberStoredOutlines(ids, taken, result.storedOutlines);
                               }
                               if (result.merged) {
                                   takeIn(*result.merged, m_changes != changes);
                                   emit mergedFromElsewhere(result.merged->conflictCopy);
                               }
                               if (result.recreated) {
                                   emit fileRecreated();
                               }
                               if (onlyWhenChangedElsewhere && result.ok && !result.written) {
                                   return; // the file was as this document left it
                               }
                               if (!result.ok && keptAside) {
                                   m_keepStoredFileAside = true; // still there; try again
                               }
                               setFailed(!result.ok, result.error);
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
    m_savedOutlines = std::move(kept);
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

documentmerge::Document asDocument(const LoadedWorkspace& workspace) {
    Json notes = Json::object();
    for (const auto& [projectId, list] : workspace.notesRaw) {
        notes[projectId] = Json(list);
    }
    return asDocument(workspace.projects, std::move(notes), workspace.workspaceName);
}

} // namespace

void Autosave::takeIn(MergedWorkspace& merged, bool editedSince) {
    m_mergesTakenIn = merged.generation;
    LoadedWorkspace target;
    if (!editedSince) {
        target = std::move(merged.merged);
    } else {
        // Typed while the save ran: those edits go on top of the merge, as another save would.
        const documentmerge::Document current =
            asDocument(m_document.projects(), m_document.serializeNotes(),
                       m_document.workspaceName().toStdString());
        documentmerge::Outcome outcome =
            documentmerge::merge(asDocument(merged.ours), current, asDocument(merged.merged));
        target.projects = std::move(outcome.document.projects);
        target.notesRaw = LocalStorageService::notesRawFromRoot(&outcome.document.rest);
        target.workspaceName = LocalStorageService::workspaceNameFromRoot(&outcome.document.rest);
    }
    NotesByProject notes;
    for (const auto& [projectId, list] : target.notesRaw) {
        std::vector<Note> read;
        for (const Json& note : list) {
            try {
                read.push_back(Note::fromJson(note));
            } catch (const std::exception&) {
            }
        }
        notes.emplace_back(projectId, std::move(read));
    }
    m_document.replaceContent(std::move(target.projects), std::move(notes), target.workspaceName,
                              editedSince);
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
