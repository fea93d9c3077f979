/*
 * Undo steps for projects and the workspace's name, each holding what it needs to go both ways.
 * They reach the document by project id or by index; a stored index fits because the history runs
 * steps in order, so the list is again as it was when the step was made. Notes are kept apart from
 * projects, so steps that bring in a project also look after its notes entry.
 */
#include "workspace/project_commands.h"

#include <utility>

namespace quillbox {

AddProjectCommand::AddProjectCommand(WorkspaceDocument& document, UndoContext before,
                                     Project project)
    : WorkspaceCommand(document, before, UndoContext{project.id, {}, {}, {}}),
      m_project(std::move(project)) {}

void AddProjectCommand::apply() {
    // Must be asked before selectProject(), which records an entry and would make the answer true.
    const bool had = document().hasNotesEntry(m_project.id);
    if (!replaying()) {
        m_hadNotesEntry = had;
    }
    const int index = static_cast<int>(document().projects().size());
    document().insertProject(index, m_project);
    document().selectProject(index);
}

void AddProjectCommand::revert() {
    document().takeProject(document().projectIndexOf(m_project.id));
    // An entry that was there before the project is not this step's to remove.
    if (!m_hadNotesEntry) {
        document().eraseNotesEntry(m_project.id);
    }
}

RenameProjectCommand::RenameProjectCommand(WorkspaceDocument& document, UndoContext context,
                                           std::string projectId, std::string oldName,
                                           std::string newName)
    : WorkspaceCommand(document, context, context), m_projectId(std::move(projectId)),
      m_oldName(std::move(oldName)), m_newName(std::move(newName)) {}

void RenameProjectCommand::apply() {
    document().setProjectName(m_projectId, m_newName);
}

void RenameProjectCommand::revert() {
    document().setProjectName(m_projectId, m_oldName);
}

DeleteProjectCommand::DeleteProjectCommand(WorkspaceDocument& document, UndoContext before,
                                           UndoContext after, int index, Project project)
    : WorkspaceCommand(document, std::move(before), std::move(after)), m_index(index),
      m_project(std::move(project)) {}

void DeleteProjectCommand::apply() {
    // Only the project leaves; its notes entry is not touched.
    document().takeProject(m_index);
}

void DeleteProjectCommand::revert() {
    document().insertProject(m_index, m_project);
}

ImportProjectsCommand::ImportProjectsCommand(WorkspaceDocument& document, UndoContext before,
                                             UndoContext after,
                                             std::vector<interchange::ImportedProject> projects)
    : WorkspaceCommand(document, std::move(before), std::move(after)),
      m_projects(std::move(projects)) {}

void ImportProjectsCommand::apply() {
    const int first = static_cast<int>(document().projects().size());
    for (const interchange::ImportedProject& imported : m_projects) {
        // The size is read afresh for each project, so they keep their order: with 2 projects
        // held, three imported ones go to 2, 3 and 4, and `first` is 2.
        document().insertProject(static_cast<int>(document().projects().size()), imported.project);
        int pos = 0;
        for (const Note& note : imported.notes) {
            document().insertNote(imported.project.id, pos++, note);
        }
    }
    // A replayed step has its `after` context to bring the user back to, so the selection is made
    // on the first run only.
    if (!replaying()) {
        document().selectProject(first);
    }
}

void ImportProjectsCommand::revert() {
    // Undone from the last project to the first, the reverse of apply(). Notes entries go without
    // a check, so an imported id must be one that had no entry before.
    for (auto imported = m_projects.rbegin(); imported != m_projects.rend(); ++imported) {
        const std::string& id = imported->project.id;
        document().takeProject(document().projectIndexOf(id));
        document().eraseNotesEntry(id);
    }
}

RenameWorkspaceCommand::RenameWorkspaceCommand(WorkspaceDocument& document, UndoContext context,
                                               QString oldName, QString newName)
    : WorkspaceCommand(document, context, context), m_oldName(std::move(oldName)),
      m_newName(std::move(newName)) {}

void RenameWorkspaceCommand::apply() {
    document().setWorkspaceName(m_newName);
}

void RenameWorkspaceCommand::revert() {
    document().setWorkspaceName(m_oldName);
}

} // namespace quillbox
