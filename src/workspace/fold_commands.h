#pragma once

#include "workspace/workspace_command.h"

#include <string>
#include <utility>
#include <vector>

namespace quillbox {

// Folds or unfolds tasks of the selected outline: one task, or every parent at once.
class FoldTasksCommand : public WorkspaceCommand {
public:
    // Each entry: a task id and the fold it gets (the step turns it back).
    FoldTasksCommand(WorkspaceDocument& document, UndoContext context,
                     std::vector<std::pair<std::string, bool>> folds);

protected:
    void apply() override;
    void revert() override;

private:
    std::vector<std::pair<std::string, bool>> m_folds;
};

// Folds or unfolds many rows of the selected outline at once (every parent): by row, since
// the history gives each step back the outline it was made on, so that no task id is copied
// or looked up for each of a hundred thousand rows.
class FoldRowsCommand : public WorkspaceCommand {
public:
    // `rows` in order, each not yet at `collapsed` (the step turns them back).
    FoldRowsCommand(WorkspaceDocument& document, UndoContext context, std::vector<int> rows,
                    bool collapsed);

protected:
    void apply() override;
    void revert() override;

private:
    std::vector<int> m_rows;
    bool m_collapsed;
};

} // namespace quillbox
