/*
 * Resizes the sidebar by dragging a strip laid over the line beside it. An event filter on the
 * line keeps the strip in place, and one on the parent updates the sidebar's width limit. A drag
 * lasts from press to release, with m_pressWidth at 0 or more.
 */
#include "features/tasks/sidebar_grip.h"

#include "features/projects/sidebar.h"

#include <QEvent>
#include <QMouseEvent>

namespace quillbox {

SidebarGrip::SidebarGrip(QWidget* line, Sidebar* sidebar, QWidget* parent)
    : QWidget(parent), m_line(line), m_sidebar(sidebar) {
    setObjectName(QStringLiteral("sidebarGrip"));
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    line->installEventFilter(this);
    parent->installEventFilter(this);
    follow();
}

bool SidebarGrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_sidebar) {
        // A parent 1100 px wide leaves the sidebar at most 1100 - 700 = 400 px.
        m_sidebar->setWidthLimit(parentWidget()->width() - kContentRoom);
    }
    if (watched == m_line) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarGrip::follow() {
    if (!m_line) {
        return;
    }
    // Hidden with the line (focus mode hides the sidebar).
    setVisible(m_line->isVisibleTo(parentWidget()));
    // A 1-px line at x = 260 gives a strip from x = 257, 7 px wide.
    setGeometry(m_line->geometry().adjusted(-kReach, 0, kReach, 0));
    // Siblings stacked above the strip would take its mouse events.
    raise();
}

void SidebarGrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_sidebar) {
        event->ignore();
        return;
    }
    // Global coordinates, because the strip moves with the line during the drag and local ones
    // would shift under the pointer.
    m_pressX = event->globalPosition().toPoint().x();
    m_pressWidth = m_sidebar->width();
    event->accept();
}

void SidebarGrip::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressWidth < 0 || !m_sidebar) {
        return;
    }
    // Measured from the press, not from the last move, so errors do not add up: pressed at x = 300
    // with width 260, a pointer at 340 asks for 300.
    m_sidebar->setPreferredWidth(m_pressWidth + event->globalPosition().toPoint().x() - m_pressX);
    event->accept();
}

void SidebarGrip::mouseReleaseEvent(QMouseEvent* event) {
    m_pressWidth = -1;
    event->accept();
}

} // namespace quillbox
