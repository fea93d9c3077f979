/*
 * Each command hands its stored folds to the document and reverts by sending the opposite values,
 * with no record of the earlier state.
 */
#include "workspace/fold_commands.h"

namespace quillbox {

FoldTasksCommand::FoldTasksCommand(WorkspaceDocument& document, UndoContext context,
                                   std::vector<std::pair<std::string, bool>> folds)
    : WorkspaceCommand(document, context, context), m_folds(std::move(folds)) {}

void FoldTasksCommand::apply() {
    document().setCollapsed(m_folds);
}

void FoldTasksCommand::revert() {
    // Flipped in a copy, so m_folds still serves a later apply. An entry that changed nothing
    // breaks this: {a, true} on a folded task would leave it unfolded.
    std::vector<std::pair<std::string, bool>> back = m_folds;
    for (auto& fold : back) {
        fold.second = !fold.second;
    }
    document().setCollapsed(back);
}

FoldRowsCommand::FoldRowsCommand(WorkspaceDocument& document, UndoContext context,
                                 std::vector<int> rows, bool collapsed)
    : WorkspaceCommand(document, context, context), m_rows(std::move(rows)),
      m_collapsed(collapsed) {}

void FoldRowsCommand::apply() {
    document().setCollapsedRows(m_rows, m_collapsed);
}

void FoldRowsCommand::revert() {
    document().setCollapsedRows(m_rows, !m_collapsed);
}

} // namespace quillbox
