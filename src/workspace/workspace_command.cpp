#include "workspace/workspace_command.h"

#include <utility>

namespace quillbox {

WorkspaceCommand::WorkspaceCommand(WorkspaceController& controller, UndoContext before,
                                   UndoContext after)
    : m_before(std::move(before)), m_after(std::move(after)), m_controller(controller) {}

void WorkspaceCommand::undo() {
    m_replay = true;
    m_controller.endTypingGroup();
    // The change was made in the project selected then; it is taken back there.
    document().showProject(m_before.projectId);
    revert();
    m_controller.restoreContext(m_before);
}

void WorkspaceCommand::redo() {
    if (!m_replay) {
        apply();
        return;
    }
    m_controller.endTypingGroup();
    document().showProject(m_before.projectId);
    apply();
    m_controller.restoreContext(m_after);
}

void WorkspaceCommand::revealNotes() {
    m_controller.revealNotes();
}

int WorkspaceCommand::typingGroup() const {
    return m_controller.typingGroup();
}

qint64 WorkspaceCommand::now() const {
    return m_controller.now();
}
} // namespace quillbox
