/*
 * Draws a "label: value" pill and keeps its size current with little measuring. A new value goes
 * through setValue(), which asks for a layout pass only if the text's width changed and otherwise
 * just repaints. sizeHint() adds that width to the label's width and the height, both kept from
 * the last measure() until the font changes. Painting goes from back to front: backdrop, cached
 * pill, label, value.
 */
#include "features/tasks/stat_chip.h"

#include "ui/cached_paint.h"
#include "ui/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillbox {

StatChip::StatChip(const QString& label, bool highlight, QWidget* parent)
    : QWidget(parent), m_label(label), m_highlight(highlight) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void StatChip::setValue(const QString& value) {
    if (value == m_value) {
        return;
    }
    // Stored before the width is taken, since valueWidth() measures the member.
    m_value = value;
    setAccessibleDescription(value);
    const int width = valueWidth();
    if (width != m_valueWidth) {
        m_valueWidth = width;
        updateGeometry(); // the header's layout runs again only when the chip's width changed
    }
    update();
}

QFont StatChip::labelFont() const {
    QFont f = font();
    f.setPointSizeF(11);
    return f;
}

QFont StatChip::valueFont() const {
    QFont f = labelFont();
    f.setWeight(QFont::DemiBold);
    return f;
}

int StatChip::valueWidth() const {
    return QFontMetrics(valueFont()).horizontalAdvance(m_value);
}

void StatChip::measure() const {
    // A negative width marks both the label width and m_height as stale.
    if (m_labelWidth >= 0) {
        return;
    }
    const QFontMetrics labelMetrics(labelFont());
    const QFontMetrics valueMetrics(valueFont());
    m_labelWidth = labelMetrics.horizontalAdvance(labelText());
    m_height = std::max(labelMetrics.height(), valueMetrics.height()) + 2 * kPaddingY;
}

QSize StatChip::sizeHint() const {
    measure();
    // With a label 40 wide and a value 20 wide: 40 + 20 + 2 * 10 = 80.
    return {m_labelWidth + m_valueWidth + 2 * kPaddingX, m_height};
}

void StatChip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // measure() renews the label and height on demand; the value's width has no such check, so
        // it is taken again here.
        m_labelWidth = -1;
        m_valueWidth = valueWidth();
        updateGeometry();
    }
}

bool StatChip::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    m_backdrop.afterEvent(*this, *event);
    return handled;
}

void StatChip::paintEvent(QPaintEvent* event) {
    m_backdrop.paint(*this, *event);
    const Theme& theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor fill;
    QColor border;
    QColor valueColor;
    if (m_highlight) {
        fill = withAlpha(theme.primary, 0.18);
        border = withAlpha(theme.primary, 0.70);
        valueColor = theme.primary;
    } else {
        const QColor neutral = theme.dark ? QColor(Qt::white) : QColor(Qt::black);
        fill = withAlpha(neutral, theme.dark ? 0.10 : 0.05);
        border = withAlpha(neutral, 0.12);
        valueColor = theme.bodyText;
    }

    // Fully rounded ends; the 1-px border sits on the half-pixel grid to stay crisp. Drawn
    // once per size and look: a figure changes with every task added or done.
    const QString key = QStringLiteral("statchip:%1:%2").arg(fill.rgba()).arg(border.rgba());
    paintCached(painter, rect(), key, [&](QPainter& p, const QRect& area) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = pill.height() / 2;
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(pill, radius, radius);
    });

    const QFontMetrics labelMetrics(labelFont());
    // One baseline serves both fonts. With height 22, ascent 11 and descent 3 it is (22 + 11 - 3)
    // / 2 = 15, which leaves 4 above and below the text.
    const int baseline = (height() + labelMetrics.ascent() - labelMetrics.descent()) / 2;
    int x = kPaddingX;
    painter.setFont(labelFont());
    painter.setPen(faded(theme.smallText, 0.70));
    painter.drawText(x, baseline, labelText());
    // After a font change the width may still be -1, which would misplace the value.
    measure();
    x += m_labelWidth;
    painter.setFont(valueFont());
    painter.setPen(valueColor);
    painter.drawText(x, baseline, m_value);
}

} // namespace quillbox
