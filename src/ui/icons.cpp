#include "ui/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// The resources are compiled into a static library. Naming their initialiser here makes the
// linker keep them in every program that draws an icon; they register before main().
static void initAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace quillbox::icons {

namespace {

// The set's text, read once per icon.
const QByteArray& svgText(const QString& name) {
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
        it = cache.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

} // namespace

QPixmap pixmap(const QString& name, const QColor& color, int size) {
    static const bool ready = (initAssets(), true);
    Q_UNUSED(ready);
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QByteArray svg = svgText(name);
    if (svg.isEmpty()) {
        return pm;
    }
    // The set draws with currentColor, so one file serves every tint.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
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
