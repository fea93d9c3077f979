/*
 * Shows the selected project's name, or an ellipsis while the workspace loads, and asks the
 * controller to save on Ctrl+S. The controller's signals drive the label through one shared
 * refresh step.
 */
#include "features/tasks/presentation/task_list_page.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace quillbox {

TaskListPage::TaskListPage(std::unique_ptr<WorkspaceController> controller, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    layout->addWidget(label);
    auto refresh = [this, label] {
        // The loading test comes first because the project list is indexed without a bounds check:
        // once loading is over, selectedIndex() must name an existing project.
        label->setText(m_controller->isLoading()
                           ? QStringLiteral("…")
                           : QString::fromStdString(
                                 m_controller->projects()[static_cast<std::size_t>(
                                                              m_controller->selectedIndex())]
                                     .name));
    };
    connect(m_controller.get(), &WorkspaceController::loadingChanged, this, refresh);
    connect(m_controller.get(), &WorkspaceController::projectsChanged, this, refresh);
    // The signals report later changes only, so the label needs this first fill.
    refresh();
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // The shortcut works while the focus is on the page or on a widget inside it, not elsewhere in
    // the window.
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] { m_controller->forceSave(); });
}

TaskListPage::~TaskListPage() {
    // The widgets read the controller until they are gone, so they go first.
    for (QObject* child : children()) {
        if (child->isWidgetType()) {
            delete child;
        }
    }
}

} // namespace quillbox
