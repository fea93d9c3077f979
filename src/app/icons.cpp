/*
 * Renders SVG resources as tinted pixmaps and gathers several sizes into one icon.
 */
#include "app/icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace quillbox::icons {

QPixmap pixmap(const QString& name, const QColor& color, int size) {
    QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined; this also makes a missing resource come back as a
    // blank image.
    pm.fill(Qt::transparent);
    if (!file.open(QIODevice::ReadOnly)) {
        return pm;
    }
    // The set draws with currentColor, so one file serves every tint.
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPainter painter(&pm);
    // The hex colour above drops alpha, so transparency is applied here.
    painter.setOpacity(color.alphaF());
    renderer.render(&painter);
    return pm;
}

QIcon icon(const QString& name, const QColor& color) {
    QIcon result;
    for (int size : {16, 20, 24, 32, 48}) {
        result.addPixmap(pixmap(name, color, size));
    }
    return result;
}

} // namespace quillbox::icons
