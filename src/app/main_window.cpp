#include "app/main_window.h"

#include "app/quillbox_app.h"
#include "features/tasks/header_bar.h"
#include "ui/theme.h"
#include "ui/widget_style.h"

#include <QCloseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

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
    m_hasContent = content != nullptr;
    if (content) {
        box->addWidget(content);
        content->show();
    }
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
    if (!std::exchange(m_painted, true)) {
        QTimer::singleShot(0, this, &MainWindow::firstFrameShown);
    }
    if (m_hasContent) {
        return; // the screen covers the whole window
    }
    // What the screen will show first: its diagonal background, and the header's divider and
    // title where the header bar puts them.
    const Theme& theme = Theme::current();
    QPainter painter(this);
    paintPageBackground(painter, rect());
    painter.fillRect(0, HeaderBar::kHeight - 1, width(), 1, theme.divider);
    painter.setPen(theme.bodyText);
    painter.setFont(sizedFont(font(), 16, QFont::DemiBold));
    painter.drawText(QRect(0, 0, width(), HeaderBar::kHeight - 1), Qt::AlignCenter,
                     QStringLiteral("Quillbox"));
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
