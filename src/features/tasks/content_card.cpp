/*
 * Paints the content card from three widgets: a soft shadow on the area around it, a bordered
 * rounded surface, and a tinted band across the top. Their corners all derive from
 * kContentCardRadius, and the colours are read from the current theme while painting, so a repaint
 * picks up a new theme.
 */
#include "features/tasks/content_card.h"

#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quillbox {

void CardFrame::paintEvent(QPaintEvent* /*event*/) {
    const Theme& theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = kContentCardRadius;
    painter.setPen(QPen(theme.divider, 1));
    painter.setBrush(theme.surface);
    // A 1-px pen is centred on its path, so the half-pixel inset keeps the whole line inside: 100
    // px wide, it runs from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void CardArea::paintEvent(QPaintEvent* /*event*/) {
    if (!m_card || Theme::current().dark) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // geometry() is in the parent's coordinates, so the shadow lines up only if the card is a
    // direct child of this area.
    const QRectF card = QRectF(m_card->geometry()).translated(0, 2);
    // Stacked rounded rectangles, each a little wider and fainter: a soft edge.
    constexpr int kLayers = 8;
    for (int i = kLayers; i >= 1; --i) {
        const qreal grow = i;
        // The alpha goes from 0.003 for the outermost layer (i = 8) to 0.024 for the innermost (i
        // = 1).
        painter.setBrush(withAlpha(Qt::black, 0.012 * (kLayers + 1 - i) / kLayers * 2));
        painter.drawRoundedRect(card.adjusted(-grow, -grow / 2, grow, grow),
                                kContentCardRadius + grow, kContentCardRadius + grow);
    }
}

void CardHeaderBand::paintBand(QPainter& painter, const QRectF& box) {
    const Theme& theme = Theme::current();
    const double strength = theme.dark ? 0.20 : 0.10;
    painter.setRenderHint(QPainter::Antialiasing);
    // Inside the card's 1-px border, so the corner radius is one less.
    const qreal r = kContentCardRadius - 1;
    QPainterPath band;
    band.moveTo(box.left(), box.bottom());
    band.lineTo(box.left(), box.top() + r);
    band.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    band.lineTo(box.right() - r, box.top());
    band.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    band.lineTo(box.right(), box.bottom());
    band.closeSubpath();
    QLinearGradient gradient(box.topLeft(), box.topRight());
    gradient.setColorAt(0, withAlpha(theme.primary, strength));
    gradient.setColorAt(1, withAlpha(theme.secondary, strength));
    painter.fillPath(band, gradient);
    painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), theme.divider);
}

void CardHeaderBand::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintBand(painter, QRectF(rect()));
}

} // namespace quillbox
