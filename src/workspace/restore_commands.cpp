/*
 * Undo steps that put given content in place of what the document holds: a run of rows, a project,
 * a note or the whole workspace. Each keeps both the replaced and the restored state, so apply()
 * and revert() use the same mutators with the two sides exchanged. An empty `replaced` means that
 * there was nothing to change, so apply() inserts and revert() takes out. Row changes act on the
 * project being shown, which is why showProject() comes before them.
 */
#include "workspace/restore_commands.h"

#include "core/storage/document_merge.h"

#include <algorithm>
#include <utility>

namespace quillbox {

namespace {

// The project's outline becomes `tasks`. Made of row changes, so the outline counts as
// changed and the next save writes it afresh.
void setOutline(WorkspaceDocument& document, const std::string& projectId,
                std::vector<Task> tasks) {
    // The row calls below name no project, so without this they would change the outline of
    // whichever one is shown.
    document.showProject(projectId);
    // An outline that is already empty has no rows to erase.
    if (const int count = static_cast<int>(document.currentTasks().size()); count > 0) {
        document.eraseTasks(0, count);
    }
    document.insertTasks(0, std::move(tasks));
}

// A project put in at `index` with its outline, which counts as changed (see setOutline).
void insertWithOutline(WorkspaceDocument& document, int index, const Project& project) {
    // Goes in with just its id and name; the tasks follow as row changes.
    document.insertProject(index, Project(project.id, project.name));
    // A project without tasks is not shown here, so callers that want it shown must do that
    // themselves.
    if (!project.tasks.empty()) {
        setOutline(document, project.id, project.tasks.toVector());
    }
}

} // namespace

RestoreRowsCommand::RestoreRowsCommand(WorkspaceDocument& document, UndoContext before,
                                       UndoContext after, std::string projectId, int row,
                                       std::vector<Task> removed, std::vector<Task> inserted)
    : WorkspaceCommand(document, std::move(before), std::move(after)),
      m_projectId(std::move(projectId)), m_row(row), m_removed(std::move(removed)),
      m_inserted(std::move(inserted)) {}

void RestoreRowsCommand::apply() {
    document().showProject(m_projectId);
    if (!m_removed.empty()) {
        document().eraseTasks(m_row, static_cast<int>(m_removed.size()));
    }
    // With m_row 3, two rows removed and three inserted, rows 3 and 4 go and the new ones take 3
    // to 5; revert() erases those three and puts the two back at 3.
    document().insertTasks(m_row, m_inserted);
}

void RestoreRowsCommand::revert() {
    document().showProject(m_projectId);
    document().eraseTasks(m_row, static_cast<int>(m_inserted.size()));
    document().insertTasks(m_row, m_removed);
}

std::optional<WorkspaceCommand::Rows> RestoreRowsCommand::reshapedRows() const {
    // The second number is the row after the last inserted one: three rows at 3 give 3 and 6.
    return Rows{m_row, m_row + static_cast<int>(m_inserted.size())};
}

RestoreProjectCommand::RestoreProjectCommand(WorkspaceDocument& document, UndoContext before,
                                             UndoContext after, int index,
                                             std::optional<Project> replaced, Project restored,
                                             std::vector<Note> notesBefore,
                                             std::vector<Note> notesAfter)
    : WorkspaceCommand(document, std::move(before), std::move(after)), m_index(index),
      m_replaced(std::move(replaced)), m_restored(std::move(restored)),
      m_notesBefore(std::move(notesBefore)), m_notesAfter(std::move(notesAfter)) {}

void RestoreProjectCommand::apply() {
    // Asked on the first run, before the calls below can add an entry, and kept for every later
    // undo.
    if (!replaying()) {
        m_hadNotesEntry = document().hasNotesEntry(m_restored.id);
    }
    // A project that is still there keeps its place in the list; m_index counts only for one that
    // was gone.
    if (m_replaced) {
        document().setProjectName(m_restored.id, m_restored.name);
        setOutline(document(), m_restored.id, m_restored.tasks.toVector());
    } else {
        insertWithOutline(document(), m_index, m_restored);
    }
    swapNotes(m_notesBefore, m_notesAfter);
    // Needed for a project without tasks, which insertWithOutline() leaves unshown.
    document().showProject(m_restored.id);
}

void RestoreProjectCommand::revert() {
    swapNotes(m_notesAfter, m_notesBefore);
    // Comes after the swap, which may have put notes into the entry that goes here.
    if (!m_hadNotesEntry) {
        document().eraseNotesEntry(m_restored.id);
    }
    if (m_replaced) {
        document().setProjectName(m_replaced->id, m_replaced->name);
        setOutline(document(), m_replaced->id, m_replaced->tasks.toVector());
    } else {
        document().takeProject(document().projectIndexOf(m_restored.id));
    }
}

// All of `from` goes before any of `to` comes in, so a note in both lists never stands twice.
// `from` must list what the project holds: a note left out would stay and be pushed behind the new
// ones.
void RestoreProjectCommand::swapNotes(const std::vector<Note>& from, const std::vector<Note>& to) {
    for (const Note& note : from) {
        document().eraseNote(m_restored.id, note.id);
    }
    int pos = 0;
    for (const Note& note : to) {
        document().insertNote(m_restored.id, pos++, note);
    }
}

RestoreNoteCommand::RestoreNoteCommand(WorkspaceDocument& document, UndoContext context,
                                       std::string projectId, int pos, std::optional<Note> replaced,
                                       Note restored)
    : WorkspaceCommand(document, context, context), m_projectId(std::move(projectId)), m_pos(pos),
      m_replaced(std::move(replaced)), m_restored(std::move(restored)) {}

void RestoreNoteCommand::apply() {
    // Done on the first run too, unlike the steps that add, change or delete a note.
    revealNotes();
    // The two notes must share one id when there is a replaced one, since replaceNote() is told no
    // position. m_pos serves only a note that was gone.
    if (m_replaced) {
        document().replaceNote(m_projectId, m_restored);
    } else {
        document().insertNote(m_projectId, m_pos, m_restored);
    }
}

void RestoreNoteCommand::revert() {
    revealNotes();
    if (m_replaced) {
        document().replaceNote(m_projectId, *m_replaced);
    } else {
        document().eraseNote(m_projectId, m_restored.id);
    }
}

// What undo returns to is read from the document right here, so the step must be made before any
// of the change is.
RestoreWorkspaceCommand::RestoreWorkspaceCommand(WorkspaceDocument& document, UndoContext before,
                                                 UndoContext after, WorkspaceContent restored)
    : WorkspaceCommand(document, std::move(before), std::move(after)),
      m_replaced(contentOf(document)), m_restored(std::move(restored)) {}

WorkspaceContent RestoreWorkspaceCommand::contentOf(const WorkspaceDocument& document) {
    return {document.projects(), document.notesByProject(), document.workspaceName()};
}

void RestoreWorkspaceCommand::apply() {
    // The user stays in the selected project if the restored content has it; otherwise put() shows
    // the first one.
    put(m_restored, document().selectedProjectId());
}

void RestoreWorkspaceCommand::revert() {
    // Redoing or undoing may happen from another project, so this goes back to the one recorded
    // before the step.
    put(m_replaced, m_before.projectId);
}

// Projects both sides have are changed in place (a project never stands twice in the
// workspace, not even for a moment), then put in order; the others come and go.
void RestoreWorkspaceCommand::put(const WorkspaceContent& content, const std::string& selected) {
    WorkspaceDocument& doc = document();
    // After each round, the places up to `at` hold the wanted projects in order. Holding A, B, C
    // and wanting C, A: C moves to 0, which gives C, A, B; A already stands at 1; B is left at the
    // end for the loop below.
    for (std::size_t i = 0; i < content.projects.size(); ++i) {
        const Project& wanted = content.projects[i];
        const int at = static_cast<int>(i);
        // Looked up in each round, because earlier insertions and moves shift the projects behind
        // them.
        const int index = doc.projectIndexOf(wanted.id);
        if (index < 0) {
            insertWithOutline(doc, at, wanted);
            continue;
        }
        const Project& held = *doc.projectAt(index);
        if (held.name != wanted.name) {
            doc.setProjectName(wanted.id, wanted.name);
        }
        // An outline that is the same is left alone, as setOutline() would mark it changed and
        // have it written again.
        if (!documentmerge::sameTasks(held.tasks, wanted.tasks)) {
            setOutline(doc, wanted.id, wanted.tasks.toVector());
        }
        if (index != at) {
            doc.insertProject(at, doc.takeProject(index));
        }
    }
    // The wanted projects fill the front, so the surplus is at the end. One project always stays,
    // even if the content has none.
    while (doc.projects().size() > content.projects.size() && doc.projects().size() > 1) {
        doc.takeProject(static_cast<int>(doc.projects().size()) - 1);
    }

    // The ids are copied first, since erasing entries while walking the same map would break the
    // loop.
    std::vector<std::string> entries;
    for (const auto& [projectId, notes] : doc.notesByProject()) {
        entries.push_back(projectId);
    }
    // Entries of projects that are no longer in the list go as well, so that the notes end up as
    // the content has them.
    for (const std::string& projectId : entries) {
        doc.eraseNotesEntry(projectId);
    }
    for (const auto& [projectId, notes] : content.notes) {
        int pos = 0;
        for (const Note& note : notes) {
            doc.insertNote(projectId, pos++, note);
        }
    }
    if (doc.workspaceName() != content.name) {
        doc.setWorkspaceName(content.name);
    }
    // Comes last because setOutline() shows each project it fills, so by now any of them may be
    // the one shown.
    if (doc.projectIndexOf(selected) >= 0) {
        doc.showProject(selected);
    } else if (!content.projects.empty()) {
        doc.showProject(content.projects.front().id);
    }
}

} // namespace quillbox
