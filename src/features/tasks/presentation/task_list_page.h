#pragma once

#include "features/tasks/application/workspace_controller.h"

#include <QWidget>
#include <memory>

namespace quillbox {

// The main screen: header bar, sidebar, content card with the outline and the notes panel.
// It owns the controller of the workspace it shows and holds no data of its own.
class TaskListPage : public QWidget {
    Q_OBJECT
public:
    explicit TaskListPage(std::unique_ptr<WorkspaceController> controller,
                          QWidget* parent = nullptr);
    ~TaskListPage() override;

    WorkspaceController& controller() { return *m_controller; }

private:
    std::unique_ptr<WorkspaceController> m_controller;
};

} // namespace quillbox
