/*
 * Lays a child widget over the target and shows it while the target's scope holds the focus. The
 * target's own focus and resize events arrive through an event filter; for Scope::Within, the
 * application's focus changes are followed as well.
 */
#include "ui/focus_ring.h"

#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace quillbox {

FocusRing::FocusRing(QWidget* target, Scope scope)
    : QFocusFrame(target), m_target(target), m_scope(scope) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    setGeometry(target->rect());
    if (m_scope == Scope::Within) {
        // A child's focus shows nowhere on the target itself.
        connect(qApp, &QApplication::focusChanged, this, &FocusRing::follow);
    }
    // The target may hold the focus already, in which case no event would come to show the ring.
    setVisible(targetHasFocus());
}

bool FocusRing::targetHasFocus() const {
    // Empty once the target is gone, which a late focus change could otherwise run into.
    if (!m_target) {
        return false;
    }
    if (m_scope == Scope::Self) {
        return m_target->hasFocus();
    }
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == m_target || m_target->isAncestorOf(focus));
}

void FocusRing::follow() {
    setVisible(targetHasFocus());
    // Children added to the target after the ring would lie over it.
    raise();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            follow();
            break;
        case QEvent::Resize:
            setGeometry(m_target->rect());
            break;
        default:
            break;
        }
    }
    // Passes over QFocusFrame's own filter, which would bring in its placement logic.
    return QObject::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(Theme::current().primary, 0.8), 2.0));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred 1 pixel in, so the ring fills the outer two pixels without
    // being clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

} // namespace quillbox
