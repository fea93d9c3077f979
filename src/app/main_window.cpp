#include "app/main_window.h"

#include "app/quillbox_app.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quillbox {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(1100, 720);
}

void MainWindow::setContent(QWidget* content) {
    auto* box = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
        }
        delete item;
    }
    if (content) {
        box->addWidget(content);
        content->show();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_app && !m_app->confirmClose()) {
        event->ignore(); // the user stays with the work that could not be saved
        return;
    }
    if (m_app) {
        m_app->shutdown();
    }
    event->accept();
}

} // namespace quillbox
