#include "ui/icon_button.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>

namespace quillbox {

IconButton::IconButton(const QString& iconName, const QString& toolTip, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(kSize, kSize);
    // Drawn on another thread while the rest of the screen is built.
    icons::prepare(m_iconName, iconColor(), iconPixels());
}

void IconButton::setIconName(const QString& name) {
    if (name == m_iconName) {
        return;
    }
    m_iconName = name;
    update();
}

QColor IconButton::iconColor() const {
    QColor color = m_tint.isValid() ? m_tint : Theme::current().bodyText;
    if (!isEnabled()) {
        color = faded(color, 0.38);
    }
    return color;
}

int IconButton::iconPixels() const {
    return qRound(kIconSize * devicePixelRatioF());
}

void IconButton::setTint(const QColor& color) {
    m_tint = color;
    update();
}

QSize IconButton::sizeHint() const {
    return {kSize, kSize};
}

bool IconButton::event(QEvent* event) {
    // Qt passes a tooltip change to event() only, not to changeEvent().
    if (event->type() == QEvent::ToolTipChange) {
        setAccessibleName(toolTip());
    }
    return QToolButton::event(event);
}

void IconButton::paintEvent(QPaintEvent* /*event*/) {
    const Theme& theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Hover and press show as a soft disc behind the icon, as on the rest of the screen.
    const bool pressed = isDown();
    const bool hovered = underMouse() && isEnabled();
    if (pressed || hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(theme.bodyText, pressed ? 0.16 : 0.08));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

    const QColor color = iconColor();
    const qreal ratio = devicePixelRatioF();
    const QString key =
        QStringLiteral("%1|%2|%3").arg(m_iconName, color.name(QColor::HexArgb)).arg(ratio);
    if (key != m_cachedKey) {
        m_cached = icons::pixmap(m_iconName, color, iconPixels());
        m_cached.setDevicePixelRatio(ratio);
        m_cachedKey = key;
    }
    const QPoint topLeft((width() - kIconSize) / 2, (height() - kIconSize) / 2);
    painter.drawPixmap(topLeft, m_cached);
}

// The accessible name is copied once; a caller that changes the tip later must set the name too.
QToolButton* makeToolButton(const QString& objectName, const QString& toolTip, int iconSize,
                            QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    // Only an icon shows: the tip is what a screen reader says.
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace quillbox
