#include "ui/cached_paint.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

namespace quillbox {

namespace {

constexpr int kCacheLimitKb = 40 * 1024;

qreal ratioOf(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

QString fullKeyOf(const QString& key, const QSize& size, qreal ratio) {
    return key + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
           QString::number(size.height()) + QLatin1Char('x') + QString::number(ratio);
}

QSize pixelSizeOf(const QSize& size, qreal ratio) {
    return {static_cast<int>(std::ceil(size.width() * ratio)),
            static_cast<int>(std::ceil(size.height() * ratio))};
}

// Drawings started by prepareCached() and not yet taken, by full key. The pool is its own, so
// a wait for one never queues behind other work; its threads end with the program.
struct Prepared {
    QMutex mutex;
    QHash<QString, std::shared_future<QImage>> images;
    QThreadPool pool;
};

Prepared& prepared() {
    static Prepared p;
    return p;
}

// The drawing prepared for `fullKey` at `ratio`, waited for if it is still under way; null if
// none was.
QPixmap takePreparedByKey(const QString& fullKey, qreal ratio) {
    Prepared& p = prepared();
    std::shared_future<QImage> image;
    {
        QMutexLocker lock(&p.mutex);
        const auto it = p.images.constFind(fullKey);
        if (it == p.images.cend()) {
            return {};
        }
        image = *it;
        p.images.erase(it);
    }
    QPixmap pixmap = QPixmap::fromImage(image.get());
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// `paint` over `device` (a QPixmap, or a QImage off the UI thread) of `size` at `ratio`,
// made transparent first.
template <typename Device>
Device drawnOn(Device device, const QSize& size, qreal ratio,
               const std::function<void(QPainter&, const QRect&)>& paint) {
    device.setDevicePixelRatio(ratio);
    device.fill(Qt::transparent);
    QPainter into(&device);
    paint(into, QRect(QPoint(0, 0), size));
    into.end();
    return device;
}

QPixmap drawn(const QSize& size, qreal ratio,
              const std::function<void(QPainter&, const QRect&)>& paint) {
    return drawnOn(QPixmap(pixelSizeOf(size, ratio)), size, ratio, paint);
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
    const QString fullKey = fullKeyOf(key, target.size(), ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(fullKey, &pixmap)) {
        pixmap = takePreparedByKey(fullKey, ratio);
        if (pixmap.isNull()) {
            pixmap = drawn(target.size(), ratio, paint);
        }
        QPixmapCache::insert(fullKey, pixmap);
    }
    painter.drawPixmap(target.topLeft(), pixmap);
}

void prepareCached(const QSize& size, qreal ratio, const QString& key,
                   std::function<void(QPainter&, const QRect&)> paint) {
    if (size.isEmpty()) {
        return;
    }
    auto task = std::make_shared<std::packaged_task<QImage()>>([size, ratio, paint] {
        // As drawn() draws it, into an image: a pixmap belongs to the UI thread.
        return drawnOn(QImage(pixelSizeOf(size, ratio), QImage::Format_ARGB32_Premultiplied), size,
                       ratio, paint);
    });
    Prepared& p = prepared();
    {
        QMutexLocker lock(&p.mutex);
        const QString fullKey = fullKeyOf(key, size, ratio);
        if (p.images.contains(fullKey)) {
            return; // already under way
        }
        p.images.insert(fullKey, task->get_future().share());
    }
    p.pool.start([task] { (*task)(); });
}

QPixmap takePrepared(const QSize& size, qreal ratio, const QString& key) {
    return takePreparedByKey(fullKeyOf(key, size, ratio), ratio);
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
