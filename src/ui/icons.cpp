#include "ui/icons.h"

#include "ui/cached_paint.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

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

// Draws the icon from its SVG text, tinted, over the whole of the painter's device. Uses only
// what it is given, so it can draw on another thread too.
void drawTinted(QPainter& painter, QByteArray svg, const QColor& color) {
    if (svg.isEmpty()) {
        return;
    }
    // The set draws with currentColor, so one file serves every tint.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter);
}

// The icon drawn anew from its SVG text.
QPixmap drawn(const QString& name, const QColor& color, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    drawTinted(painter, svgText(name), color);
    return pm;
}

QString keyOf(const QString& name, const QColor& color, int size) {
    return QStringLiteral("quillbox-icon|%1|%2|%3")
        .arg(name, color.name(QColor::HexArgb))
        .arg(size);
}

void initAssetsOnce() {
    static const bool ready = (initAssets(), true);
    Q_UNUSED(ready);
}

} // namespace

QPixmap pixmap(const QString& name, const QColor& color, int size) {
    initAssetsOnce();
    // Drawing parses the SVG: a picture once drawn is kept (a button greyed out and back, a
    // theme switched back and forth draws nothing again).
    const QString key = keyOf(name, color, size);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) {
        return pm;
    }
    pm = takePrepared(QSize(size, size), 1.0, key);
    if (pm.isNull()) {
        pm = drawn(name, color, size);
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

void prepare(const QString& name, const QColor& color, int size) {
    initAssetsOnce();
    const QString key = keyOf(name, color, size);
    QPixmap drawnAlready;
    if (size <= 0 || QPixmapCache::find(key, &drawnAlready)) {
        return;
    }
    prepareCached(QSize(size, size), 1.0, key,
                  [svg = svgText(name), color](QPainter& painter, const QRect& /*area*/) {
                      drawTinted(painter, svg, color);
                  });
}

namespace {

// Draws the tinted icon only when a size of it is first asked for, and keeps what it drew:
// most icons of a screen are never shown at most sizes, and some not at all.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}

    QIconEngine* clone() const override { return new TintedIconEngine(m_name, m_color); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0) {
            return {};
        }
        const quint64 key = (static_cast<quint64>(side) << 8) | static_cast<quint64>(mode);
        auto it = m_drawn.find(key);
        if (it == m_drawn.end()) {
            QPixmap drawn = icons::pixmap(m_name, m_color, side);
            if (mode != QIcon::Normal && qApp) {
                // Disabled and selected looks as the style derives them, as for any icon.
                QStyleOption option;
                option.palette = QApplication::palette();
                drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
            }
            it = m_drawn.insert(key, drawn);
        }
        return *it;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    QString key() const override { return QStringLiteral("quillbox-tinted"); }

private:
    QString m_name;
    QColor m_color;
    QHash<quint64, QPixmap> m_drawn;
};

} // namespace

QIcon icon(const QString& name, const QColor& color) {
    return QIcon(new TintedIconEngine(name, color));
}

} // namespace quillbox::icons
