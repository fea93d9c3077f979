#include "features/tasks/project_search_panel.h"

#include "workspace/workspace_controller.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace quillbox {

namespace {

constexpr int kProjectRole = Qt::UserRole + 1;
constexpr int kTaskRole = Qt::UserRole + 2;

} // namespace

ProjectSearchPanel::ProjectSearchPanel(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(4);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("projectSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Buscar tarefas..."));
    m_field->setClearButtonEnabled(true);
    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("projectSearchResults"));
    m_results->setMaximumHeight(220);
    m_results->setUniformItemSizes(true);
    layout->addWidget(m_field);
    layout->addWidget(m_results);
    m_field->installEventFilter(this);
    m_results->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &ProjectSearchPanel::runSearch);
    connect(m_results, &QListWidget::itemActivated, this, &ProjectSearchPanel::openCurrent);
    hide();
}

void ProjectSearchPanel::open() {
    show();
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
    runSearch();
}

void ProjectSearchPanel::runSearch() {
    m_results->clear();
    const std::vector<SearchHit> hits =
        m_controller.searchAll(m_field->text(), static_cast<std::size_t>(kMaxResults));
    for (const SearchHit& hit : hits) {
        auto* item = new QListWidgetItem(hit.title + QStringLiteral("  \u2014  ") + hit.projectName,
                                         m_results);
        item->setData(kProjectRole, hit.projectIndex);
        item->setData(kTaskRole, QString::fromStdString(hit.taskId));
    }
    if (m_results->count() > 0) {
        m_results->setCurrentRow(0);
    }
}

void ProjectSearchPanel::openCurrent() {
    QListWidgetItem* item = m_results->currentItem();
    if (!item) {
        return;
    }
    const int project = item->data(kProjectRole).toInt();
    const std::string task = item->data(kTaskRole).toString().toStdString();
    hide();
    m_controller.openTask(project, task);
    emit closed();
}

void ProjectSearchPanel::close() {
    hide();
    emit closed();
}

bool ProjectSearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        openCurrent();
        return true;
    }
    if (watched == m_field && key->key() == Qt::Key_Down && m_results->count() > 0) {
        m_results->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillbox
