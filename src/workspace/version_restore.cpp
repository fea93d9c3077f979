/*
 * Brings a task, project, note or whole workspace out of a kept version and back into the open
 * document. An item is looked up by id in the version, then in the document, and the two are
 * compared. When they differ and no answer was given, the outcome is a clash and nothing changes,
 * so the caller can ask the user and call again with replace or copy. Changes are made by pushing
 * one restore command on the document's undo stack. Ids are the shared thread: before a push,
 * restored tasks whose ids are used elsewhere get new ones, and copies get new ids throughout.
 */
#include "workspace/version_restore.h"

#include "core/records/uuid.h"
#include "core/storage/document_merge.h"
#include "workspace/restore_commands.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quillbox {

namespace {

using Status = RestoreOutcome::Status;

// Indexes into a list of projects and that project's tasks. They hold only while those lists stay
// unchanged; a default one means not found.
struct Place {
    int project = -1;
    int row = -1;
    bool found() const { return project >= 0; }
};

// Scans the projects in order and stops at the first match, so the result relies on a task id
// standing once in the workspace.
Place findTask(const std::vector<Project>& projects, const std::string& taskId) {
    for (std::size_t p = 0; p < projects.size(); ++p) {
        const TaskList& tasks = projects[p].tasks;
        for (std::size_t row = 0; row < tasks.size(); ++row) {
            if (tasks[row].id == taskId) {
                return {static_cast<int>(p), static_cast<int>(row)};
            }
        }
    }
    return {};
}

// The row after the task's subtree.
int subtreeEnd(const TaskList& tasks, int row) {
    // The outline is a flat list whose tree is given by levels alone, so a subtree is the unbroken
    // run of deeper rows below a task. With levels 0, 1, 2, 1, 0, the subtree of row 1 ends at 3
    // and that of row 0 at 4. A task without children gives row + 1.
    const std::int64_t level = tasks[std::size_t(row)].indentLevel;
    int end = row + 1;
    while (std::size_t(end) < tasks.size() && tasks[std::size_t(end)].indentLevel > level) {
        ++end;
    }
    return end;
}

// The task's parent, or -1 at the top.
int parentRow(const TaskList& tasks, int row) {
    const std::int64_t level = tasks[std::size_t(row)].indentLevel;
    // The nearest row above with a lower level is the parent, even when the step is more than one:
    // with levels 0, 2, row 1 has row 0 as its parent.
    for (int r = row - 1; r >= 0; --r) {
        if (tasks[std::size_t(r)].indentLevel < level) {
            return r;
        }
    }
    return -1;
}

// The sibling just above the task, or -1 when it is its parent's first child.
int previousSibling(const TaskList& tasks, int row) {
    const std::int64_t level = tasks[std::size_t(row)].indentLevel;
    for (int r = row - 1; r >= 0; --r) {
        const std::int64_t at = tasks[std::size_t(r)].indentLevel;
        if (at == level) {
            return r;
        }
        // A shallower row is the parent, so going past it would find a task of the same level in
        // another branch. Deeper rows are passed over, as they belong to the subtree of a sibling
        // above.
        if (at < level) {
            return -1;
        }
    }
    return -1;
}

// Copies the half-open range [first, end), so first == end gives an empty block. Both must lie
// within the list.
std::vector<Task> rows(const TaskList& tasks, int first, int end) {
    return std::vector<Task>(tasks.begin() + first, tasks.begin() + end);
}

// Same records, same fields, same shape (levels counted from the first task).
bool sameBlock(const std::vector<Task>& a, const std::vector<Task>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Levels are compared relative to each block's first task, so 2, 3, 3 equals 0, 1, 1: a
        // subtree that was only indented or moved as a whole does not count as changed.
        if (a[i].id != b[i].id || a[i].title != b[i].title || a[i].completed != b[i].completed ||
            a[i].indentLevel - a[0].indentLevel != b[i].indentLevel - b[0].indentLevel) {
            return false;
        }
    }
    return true;
}

// The block at `level` (its first task's), with a new id for each task whose id is in
// `taken` (or for all of them with `allNew`).
std::vector<Task> prepared(std::vector<Task> block, std::int64_t level,
                           const std::unordered_set<std::string>& taken, bool allNew = false) {
    // One shift for the whole block keeps its shape: levels 2, 3, 3 brought to level 1 shift by -1
    // and become 1, 2, 2. It is worked out before the loop, which changes the first task's level,
    // and an empty block has no first task to read.
    const std::int64_t shift = block.empty() ? 0 : level - block.front().indentLevel;
    for (Task& task : block) {
        task.indentLevel += shift;
        if (allNew || taken.contains(task.id)) {
            task.id = newId();
        }
    }
    return block;
}

// Ids of the workspace's tasks, but for rows [first, end) of project `skipProject`.
std::unordered_set<std::string> taskIdsInUse(const std::vector<Project>& projects,
                                             int skipProject = -1, int first = 0, int end = 0) {
    std::unordered_set<std::string> ids;
    for (std::size_t p = 0; p < projects.size(); ++p) {
        const TaskList& tasks = projects[p].tasks;
        for (std::size_t row = 0; row < tasks.size(); ++row) {
            // These rows are about to be replaced, so their ids become free and the restored tasks
            // may keep them. With the default skipProject of -1 no project matches and the ids of
            // all rows are gathered.
            if (int(p) == skipProject && int(row) >= first && int(row) < end) {
                continue;
            }
            ids.insert(tasks[row].id);
        }
    }
    return ids;
}

QString inQuotes(const std::string& text) {
    return QStringLiteral("\u201C") + QString::fromStdString(text) + QStringLiteral("\u201D");
}

// A place in the undo history with the project but no focused task or note.
UndoContext atProject(const std::string& projectId) {
    return {projectId, UndoContext::Focus::None, {}, {}};
}

UndoContext atTask(const std::string& projectId, const Task& task) {
    // Titles are UTF-8 while text positions in Qt count UTF-16 units, so the end of the title is
    // measured in those. Both positions are set to it.
    const int end = utf16Length(task.title);
    return {projectId, UndoContext::Focus::Task, task.id, {end, end}};
}

// The project's notes; none when it has none.
std::vector<Note> notesOf(const NotesByProject& notes, const std::string& projectId) {
    // Returns a copy, so the result stays usable whatever happens to the stored notes afterwards.
    for (const auto& [id, list] : notes) {
        if (id == projectId) {
            return list;
        }
    }
    return {};
}

// A new id for each task whose id is in `taken`, so that no id stands twice.
void renewTakenIds(TaskList& tasks, const std::unordered_set<std::string>& taken) {
    tasks.changeEach([&](Task& task) {
        if (taken.contains(task.id)) {
            task.id = newId();
        }
    });
}

// The pointer leads into the list that was searched, so it is good only while that list lives and
// stays unchanged. A null note means not found.
struct NotePlace {
    std::string projectId;
    int pos = -1;
    const Note* note = nullptr;
};

NotePlace findNote(const NotesByProject& notes, const std::string& noteId) {
    for (const auto& [projectId, list] : notes) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].id == noteId) {
                return {projectId, static_cast<int>(i), &list[i]};
            }
        }
    }
    return {};
}

// Order counts: the same notes in another order are a difference. Giving both end iterators makes
// lists of unequal length compare as different instead of reading past the shorter one.
bool sameNotes(const std::vector<Note>& a, const std::vector<Note>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Note& x, const Note& y) {
        return x.id == y.id && x.text == y.text && x.color == y.color;
    });
}

// Where a task that is no longer in the workspace goes back, and how to tell the user.
struct Landing {
    int project = 0;
    int row = 0;
    std::int64_t level = 0;
    QString where;
};

// Where a task no longer in the workspace goes back: under its old parent after its old
// sibling, as far as they are still there; else at the end of its project, or of the selected
// one when its project is gone.
Landing landingFor(const std::vector<Project>& projects, const Project& oldProject, int oldRow,
                   int projectNow, int selectedIndex) {
    // The old neighbours are found by position in the version's outline, then looked up by id
    // among the present projects, since their rows and even their project may have changed.
    const TaskList& oldTasks = oldProject.tasks;
    Landing landing;
    const int oldParent = parentRow(oldTasks, oldRow);
    const int oldPrevious = previousSibling(oldTasks, oldRow);
    const Place parentNow =
        oldParent >= 0 ? findTask(projects, oldTasks[std::size_t(oldParent)].id) : Place{};
    const Place previousNow =
        oldPrevious >= 0 ? findTask(projects, oldTasks[std::size_t(oldPrevious)].id) : Place{};
    // Holds when the old sibling is still a child of the given parent, with -1 standing for the
    // top level. It reads landing.project through the reference, so that must be set before each
    // call.
    const auto previousStays = [&](int parentRowNow) {
        return previousNow.found() && previousNow.project == landing.project &&
               parentRow(projects[std::size_t(landing.project)].tasks, previousNow.row) ==
                   parentRowNow;
    };
    if (parentNow.found()) {
        landing.project = parentNow.project;
        const TaskList& tasks = projects[std::size_t(landing.project)].tasks;
        // One level below where the parent stands now, which may differ from its level in the
        // version.
        landing.level = tasks[std::size_t(parentNow.row)].indentLevel + 1;
        // Say the parent is at row 2, its children at rows 3 and 5, and the first child has a
        // child of its own at row 4. A task that followed the child at row 3 lands at row 5, after
        // that child's subtree. One that was the first child lands at row 3. One whose old sibling
        // is gone or moved away lands at row 6, after the parent's subtree.
        landing.row = previousStays(parentNow.row) ? subtreeEnd(tasks, previousNow.row)
                      : oldPrevious < 0            ? parentNow.row + 1
                                                   : subtreeEnd(tasks, parentNow.row);
        landing.where =
            QStringLiteral("sob %1").arg(inQuotes(tasks[std::size_t(parentNow.row)].title));
    } else if (projectNow >= 0) {
        // The parent is gone or there was none, so the level stays 0 and the task comes back at
        // the top level, whatever its depth was.
        landing.project = projectNow;
        const TaskList& tasks = projects[std::size_t(projectNow)].tasks;
        if (oldParent >= 0) {
            landing.row = static_cast<int>(tasks.size());
            landing.where = QStringLiteral("no fim de %1, pois a tarefa acima dela não existe mais")
                                .arg(inQuotes(projects[std::size_t(projectNow)].name));
        } else {
            // The same choice as under a parent, with the project as the parent: after the old
            // sibling's subtree, at row 0 if it was the first task, else at the end.
            landing.row = previousStays(-1) ? subtreeEnd(tasks, previousNow.row)
                          : oldPrevious < 0 ? 0
                                            : static_cast<int>(tasks.size());
            landing.where =
                QStringLiteral("para %1").arg(inQuotes(projects[std::size_t(projectNow)].name));
        }
    } else {
        // The last resort also drops to level 0. The index is used unchecked, so it must name an
        // existing project.
        landing.project = selectedIndex;
        landing.row = static_cast<int>(projects[std::size_t(landing.project)].tasks.size());
        landing.where = QStringLiteral("no fim de %1, pois o projeto %2 não existe mais")
                            .arg(inQuotes(projects[std::size_t(landing.project)].name),
                                 inQuotes(oldProject.name));
    }
    return landing;
}

} // namespace

VersionRestore::VersionRestore(WorkspaceDocument& document, const LoadedWorkspace& version,
                               QString versionLabel)
    : m_document(document), m_version(version), m_label(std::move(versionLabel)) {}

RestoreOutcome VersionRestore::task(const std::string& taskId, std::optional<ClashAnswer> answer) {
    const Place old = findTask(m_version.projects, taskId);
    if (!old.found()) {
        return {Status::Missing, QStringLiteral("Esta versão não tem essa tarefa."), {}, {}};
    }
    const Project& oldProject = m_version.projects[std::size_t(old.project)];
    const TaskList& oldTasks = oldProject.tasks;
    // The task travels with its whole subtree, copied so that the version stays as it is.
    const std::vector<Task> block = rows(oldTasks, old.row, subtreeEnd(oldTasks, old.row));
    const QString title = inQuotes(block.front().title);
    const std::vector<Project>& projects = m_document.projects();

    // The search covers all projects, so a task moved to another project since is compared and
    // restored where it stands now, not where the version had it.
    if (const Place now = findTask(projects, taskId); now.found()) {
        const Project& project = projects[std::size_t(now.project)];
        const int end = subtreeEnd(project.tasks, now.row);
        std::vector<Task> current = rows(project.tasks, now.row, end);
        if (sameBlock(block, current)) {
            return {Status::Unchanged,
                    QStringLiteral("A tarefa %1 já está como nesta versão.").arg(title), project.id,
                    taskId};
        }
        if (!answer) {
            return {Status::Clash,
                    QStringLiteral("A tarefa %1 mudou desde esta versão.").arg(title), project.id,
                    taskId};
        }
        // Both answers use the present level, so the restored block fits at the place the current
        // one has.
        const std::int64_t level = current.front().indentLevel;
        if (*answer == ClashAnswer::Replace) {
            // Ids inside the replaced rows do not count as taken. A subtask that was moved
            // elsewhere since the version does count: it stays there under its id, and the one
            // restored here gets a new id.
            std::vector<Task> restored =
                prepared(block, level, taskIdsInUse(projects, now.project, now.row, end));
            // Copied out first because the block is moved into the command in the same expression
            // that reads this task, and the order in which arguments are evaluated is not fixed.
            const Task first = restored.front();
            m_document.undoStack()->push(new RestoreRowsCommand(
                m_document, atProject(project.id), atTask(project.id, first), project.id, now.row,
                std::move(current), std::move(restored)));
            return {Status::Done,
                    QStringLiteral("A tarefa %1 voltou como estava em %2, no lugar da atual.")
                        .arg(title, m_label),
                    project.id, first.id};
        }
        // With allNew the set of taken ids does not matter and can be empty. The copy goes in at
        // the row after the current subtree and at the same level, which makes it the next
        // sibling; the empty block means that no rows are replaced.
        std::vector<Task> copy = prepared(block, level, {}, true);
        const Task first = copy.front();
        m_document.undoStack()->push(new RestoreRowsCommand(m_document, atProject(project.id),
                                                            atTask(project.id, first), project.id,
                                                            end, {}, std::move(copy)));
        return {
            Status::Done,
            QStringLiteral("Uma cópia da tarefa %1 como estava em %2 foi posta abaixo da atual.")
                .arg(title, m_label),
            project.id, first.id};
    }

    // With nothing selected the index is below zero, and the first project serves as the fallback.
    const Landing landing =
        landingFor(projects, oldProject, old.row, m_document.projectIndexOf(oldProject.id),
                   std::max(0, m_document.selectedIndex()));
    const std::string projectId = projects[std::size_t(landing.project)].id;
    // The task itself is gone, but its subtasks may not be. If B was moved out from under A before
    // A was deleted, A returns with its own id and B's restored twin gets a new one, leaving the
    // present B alone.
    std::vector<Task> restored = prepared(block, landing.level, taskIdsInUse(projects));
    const Task first = restored.front();
    m_document.undoStack()->push(new RestoreRowsCommand(m_document, atProject(projectId),
                                                        atTask(projectId, first), projectId,
                                                        landing.row, {}, std::move(restored)));
    return {Status::Done, QStringLiteral("A tarefa %1 voltou %2.").arg(title, landing.where),
            projectId, first.id};
}

RestoreOutcome VersionRestore::project(const std::string& projectId,
                                       std::optional<ClashAnswer> answer) {
    const auto old = std::find_if(m_version.projects.begin(), m_version.projects.end(),
                                  [&](const Project& p) { return p.id == projectId; });
    if (old == m_version.projects.end()) {
        return {Status::Missing, QStringLiteral("Esta versão não tem esse projeto."), {}, {}};
    }
    // A version holds its notes as stored text apart from the projects, so they are parsed here
    // and picked out by project id.
    const std::vector<Note> oldNotes =
        notesOf(readStoredNotes(m_version.notesRaw).notes, projectId);
    const std::vector<Note> heldNotes = notesOf(m_document.notesByProject(), projectId);
    const std::vector<Project>& projects = m_document.projects();
    const QString name = inQuotes(old->name);
    const UndoContext before = atProject(m_document.selectedProjectId());
    const int index = m_document.projectIndexOf(projectId);

    // A deleted project needs no answer, as there is nothing to clash with. Its tasks may still
    // have been moved to other projects, hence the check of their ids.
    if (index < 0) {
        Project restored = *old;
        renewTakenIds(restored.tasks, taskIdsInUse(projects));
        // Notes kept under the project's id since it was deleted stay, after the version's.
        std::vector<Note> notes = oldNotes;
        for (const Note& note : heldNotes) {
            // With notes 1 and 2 in the version and 2 and 3 held, the result is 1, 2, 3, and note
            // 2 has the version's content. The list searched is a temporary, so the pointer found
            // is only tested for null and not kept.
            if (!findNote({{projectId, oldNotes}}, note.id).note) {
                notes.push_back(note);
            }
        }
        // The project returns to its index in the version, cut to the present number of projects:
        // index 4 among two projects becomes 2, the end.
        const auto at = static_cast<int>(old - m_version.projects.begin());
        m_document.undoStack()->push(new RestoreProjectCommand(
            m_document, before, atProject(projectId), std::min(at, int(projects.size())), {},
            std::move(restored), heldNotes, std::move(notes)));
        return {Status::Done, QStringLiteral("O projeto %1 voltou.").arg(name), projectId, {}};
    }

    const Project& held = projects[std::size_t(index)];
    // Name, tasks and notes are compared; the project's position among the others is not, so
    // reordering projects is no clash.
    if (held.name == old->name && documentmerge::sameTasks(held.tasks, old->tasks) &&
        sameNotes(heldNotes, oldNotes)) {
        return {Status::Unchanged,
                QStringLiteral("O projeto %1 já está como nesta versão.").arg(name),
                projectId,
                {}};
    }
    if (!answer) {
        return {Status::Clash,
                QStringLiteral("O projeto %1 mudou desde esta versão.").arg(name),
                projectId,
                {}};
    }
    if (*answer == ClashAnswer::Replace) {
        Project restored = *old;
        // The project's own rows are left out of the ids in use, since all of them are replaced.
        // Only tasks that now live in other projects force a new id.
        renewTakenIds(restored.tasks,
                      taskIdsInUse(projects, index, 0, static_cast<int>(held.tasks.size())));
        m_document.undoStack()->push(
            new RestoreProjectCommand(m_document, before, atProject(projectId), index, held,
                                      std::move(restored), heldNotes, oldNotes));
        return {Status::Done,
                QStringLiteral("O projeto %1 voltou como estava em %2.").arg(name, m_label),
                projectId,
                {}};
    }
    // The copy stands beside the original, so the project, its tasks and its notes all need ids of
    // their own. The label goes into the name to tell the two apart: Garden becomes Garden
    // (label).
    Project copy(newId(), old->name + " (" + m_label.toStdString() + ")", old->tasks);
    copy.tasks.changeEach([](Task& task) { task.id = newId(); });
    std::vector<Note> notes = oldNotes;
    for (Note& note : notes) {
        note.id = newId();
    }
    // The id and name are read before the copy is moved into the command, because the outcome
    // needs them afterwards.
    const std::string copyId = copy.id;
    const QString copyName = inQuotes(copy.name);
    m_document.undoStack()->push(new RestoreProjectCommand(m_document, before, atProject(copyId),
                                                           index + 1, {}, std::move(copy), {},
                                                           std::move(notes)));
    return {Status::Done,
            QStringLiteral("Uma cópia do projeto %1 como estava em %2 foi adicionada: %3.")
                .arg(name, m_label, copyName),
            copyId,
            {}};
}

RestoreOutcome VersionRestore::note(const std::string& noteId, std::optional<ClashAnswer> answer) {
    // Kept in a local for the whole call, because the note found below is a pointer into it.
    const NotesByProject versionNotes = readStoredNotes(m_version.notesRaw).notes;
    const NotePlace old = findNote(versionNotes, noteId);
    if (!old.note) {
        return {Status::Missing, QStringLiteral("Esta versão não tem essa nota."), {}, {}};
    }
    const NotePlace held = findNote(m_document.notesByProject(), noteId);
    // Held notes are searched across all projects, and only text and colour are compared. A note
    // that merely changed place counts as unchanged.
    if (held.note) {
        if (held.note->text == old.note->text && held.note->color == old.note->color) {
            return {Status::Unchanged,
                    QStringLiteral("A nota já está como nesta versão."),
                    held.projectId,
                    {}};
        }
        if (!answer) {
            return {Status::Clash,
                    QStringLiteral("A nota mudou desde esta versão."),
                    held.projectId,
                    {}};
        }
        // The version's note takes the held note's position in the project where that one is now.
        // Both have the same id, since that is how they were matched.
        if (*answer == ClashAnswer::Replace) {
            m_document.undoStack()->push(
                new RestoreNoteCommand(m_document, atProject(held.projectId), held.projectId,
                                       held.pos, *held.note, *old.note));
            return {Status::Done,
                    QStringLiteral("A nota voltou como estava em %1.").arg(m_label),
                    held.projectId,
                    {}};
        }
        Note copy = *old.note;
        copy.id = newId();
        m_document.undoStack()->push(new RestoreNoteCommand(m_document, atProject(held.projectId),
                                                            held.projectId, held.pos + 1, {},
                                                            std::move(copy)));
        return {Status::Done,
                QStringLiteral("Uma cópia da nota como estava em %1 foi posta ao lado da atual.")
                    .arg(m_label),
                held.projectId,
                {}};
    }
    // The note is gone, so it goes back to its project and position in the version.
    std::string projectId = old.projectId;
    QString where;
    int pos = old.pos;
    // Without that project the position means nothing, so the note goes first in the selected
    // project and the message names where it went.
    if (m_document.projectIndexOf(projectId) < 0) {
        projectId = m_document.selectedProjectId();
        pos = 0;
        where = QStringLiteral(" para %1, pois o projeto dela não existe mais")
                    .arg(inQuotes(m_document.projectAt(m_document.selectedIndex())->name));
    }
    m_document.undoStack()->push(
        new RestoreNoteCommand(m_document, atProject(projectId), projectId, pos, {}, *old.note));
    return {Status::Done, QStringLiteral("A nota voltou%1.").arg(where), projectId, {}};
}

// Takes no answer and makes no comparison: the version's content is handed over whole, and the
// push happens even if nothing differs.
RestoreOutcome VersionRestore::workspace() {
    WorkspaceContent content;
    content.projects = m_version.projects;
    content.notes = readStoredNotes(m_version.notesRaw).notes;
    // A version whose name is missing or empty leaves the present workspace name in place.
    content.name = m_version.workspaceName && !m_version.workspaceName->empty()
                       ? QString::fromStdString(*m_version.workspaceName)
                       : m_document.workspaceName();
    // Checked before the push, so a version without projects cannot empty the workspace.
    if (content.projects.empty()) {
        return {Status::Missing, QStringLiteral("Esta versão não tem projetos."), {}, {}};
    }
    // The selection is read here for the undo places and again after the push for the outcome, as
    // the version may not hold the project that is selected now.
    const std::string selected = m_document.selectedProjectId();
    m_document.undoStack()->push(new RestoreWorkspaceCommand(
        m_document, atProject(selected), atProject(selected), std::move(content)));
    return {
        Status::Done,
        QStringLiteral("O workspace voltou a ser como estava em %1. Ctrl+Z desfaz.").arg(m_label),
        m_document.selectedProjectId(),
        {}};
}

} // namespace quillbox
