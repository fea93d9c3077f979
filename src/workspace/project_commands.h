#pragma once

#include "core/interchange/interchange_types.h"
#include "core/records/project_model.h"
#include "workspace/workspace_command.h"

#include <string>
#include <vector>

namespace quillbox {

// Steps that change the projects or the workspace's name.

class AddProjectCommand : public WorkspaceCommand {
public:
    AddProjectCommand(WorkspaceDocument& document, UndoContext before, Project project);

protected:
    void apply() override;
    void revert() override;

private:
    Project m_project;
    // Selecting the new project records an empty note entry; undo takes it away again.
    bool m_hadNotesEntry = true;
};

class RenameProjectCommand : public WorkspaceCommand {
public:
    RenameProjectCommand(WorkspaceDocument& document, UndoContext context, std::string projectId,
                         std::string oldName, std::string newName);

protected:
    void apply() override;
    void revert() override;

private:
    std::string m_projectId;
    std::string m_oldName;
    std::string m_newName;
};

// Its notes stay in the workspace under the project's id, so bringing the project back
// brings them back too.
class DeleteProjectCommand : public WorkspaceCommand {
public:
    DeleteProjectCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                         int index, Project project);

protected:
    void apply() override;
    void revert() override;

private:
    int m_index;
    Project m_project;
};

// Projects read from other programs' files, appended with their notes; the first one is
// selected.
class ImportProjectsCommand : public WorkspaceCommand {
public:
    ImportProjectsCommand(WorkspaceDocument& document, UndoContext before, UndoContext after,
                          std::vector<interchange::ImportedProject> projects);

protected:
    void apply() override;
    void revert() override;

private:
    std::vector<interchange::ImportedProject> m_projects;
};

class RenameWorkspaceCommand : public WorkspaceCommand {
public:
    RenameWorkspaceCommand(WorkspaceDocument& document, UndoContext context, QString oldName,
                           QString newName);

protected:
    void apply() override;
    void revert() override;

private:
    QString m_oldName;
    QString m_newName;
};

} // namespace quillbox
