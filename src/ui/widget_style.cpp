/*
 * Changes a widget's palette or font by editing a copy and setting it back, which keeps its other
 * colours and font attributes; the remaining helpers build strings and fonts or paint with a given
 * painter.
 */
#include "ui/widget_style.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace quillbox {

void setTextColor(QWidget* widget, const QColor& color,
                  std::initializer_list<QPalette::ColorRole> roles) {
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : roles) {
        palette.setColor(role, color);
    }
    widget->setPalette(palette);
}

void setPixelFont(QWidget* widget, int pixelSize) {
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    widget->setFont(font);
}

void setPixelFont(QWidget* widget, int pixelSize, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}

QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// "Tom & Ann" becomes "Tom && Ann". Apply it once, to raw text: a second pass would double the
// signs again.
QString escapeMnemonics(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

QFont sizedFont(const QFont& base, qreal points, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

void paintCard(QPainter& painter, const QRectF& box, qreal radius, const QColor& edge) {
    // Keeps the antialiasing and the pen set here from reaching the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(box, radius, radius);
    painter.fillPath(card, Theme::current().surface);
    // The edge is centred on the outline, so half of its width falls outside the box.
    painter.setPen(QPen(edge, 1.0));
    painter.drawPath(card);
    painter.restore();
}

} // namespace quillbox
