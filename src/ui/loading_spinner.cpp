/*
 * Turns an arc over a faint ring: a timer advances the angle and asks for a repaint, and the show
 * and hide events start and stop that timer.
 */
#include "ui/loading_spinner.h"

#include "ui/theme.h"

#include <QCoreApplication>
#include <QPainter>

namespace quillbox {

LoadingSpinner::LoadingSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(40, 40);
    setAccessibleName(QCoreApplication::translate("TaskListPage", "Carregando"));
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms makes 60 ticks, about 0.96 s, a turn.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void LoadingSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void LoadingSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

void LoadingSpinner::paintEvent(QPaintEvent* /*event*/) {
    const Theme& theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(withAlpha(theme.primary, 0.18), 4));
    painter.drawEllipse(ring);
    QPen arc(theme.primary, 4);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree, counter-clockwise, so the minus sign turns the arc
    // clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

} // namespace quillbox
