#include "ui/cached_paint.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace quillbox {

namespace {

constexpr int kCacheLimitKb = 40 * 1024;

qreal ratioOf(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

QPixmap drawn(const QSize& size, qreal ratio,
              const std::function<void(QPainter&, const QRect&)>& paint) {
    QPixmap pixmap(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                         static_cast<int>(std::ceil(size.height() * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter into(&pixmap);
    paint(into, QRect(QPoint(0, 0), size));
    into.end();
    return pixmap;
}

} // namespace

void paintCached(QPainter& painter, const QRect& target, const QString& key,
                 const std::function<void(QPainter&, const QRect&)>& paint) {
    if (target.isEmpty()) {
        return;
    }
    // Room for a window-sized backdrop at twice the pixel ratio besides the icons.
    static const bool roomMade = [] {
        QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), kCacheLimitKb));
        return true;
    }();
    Q_UNUSED(roomMade);
    const qreal ratio = ratioOf(painter);
    const QString fullKey = key + QLatin1Char('@') + QString::number(target.width()) +
                            QLatin1Char('x') + QString::number(target.height()) + QLatin1Char('x') +
                            QString::number(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(fullKey, &pixmap)) {
        pixmap = drawn(target.size(), ratio, paint);
        QPixmapCache::insert(fullKey, pixmap);
    }
    painter.drawPixmap(target.topLeft(), pixmap);
}

void paintCached(QPainter& painter, const QRect& target, QPixmap& kept,
                 const std::function<void(QPainter&, const QRect&)>& paint) {
    if (target.isEmpty()) {
        return;
    }
    const qreal ratio = ratioOf(painter);
    if (kept.isNull() || kept.devicePixelRatio() != ratio ||
        kept.deviceIndependentSize() != QSizeF(target.size())) {
        kept = drawn(target.size(), ratio, paint);
    }
    painter.drawPixmap(target.topLeft(), kept);
}

} // namespace quillbox
