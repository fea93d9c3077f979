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

} // namespace quillbox
