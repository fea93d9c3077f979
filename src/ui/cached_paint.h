#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QPixmap;

namespace quillbox {

// Draws into `target` what `paint` draws into a rectangle of that size at (0, 0), from a
// pixmap made the first time and kept in QPixmapCache afterwards. For shapes that cost far
// more to rasterise than to copy (antialiased rounded boxes, gradients) and that a keystroke
// repaints: a check box, a figure's pill, the header band behind a changed text.
//
// The drawing must stay inside its rectangle (a pen's half width included): the pixmap ends
// there. `key` must name everything the drawing depends on other than its size and the device's
// pixel ratio, which are added to it (colours, a checked state).
void paintCached(QPainter& painter, const QRect& target, const QString& key,
                 const std::function<void(QPainter&, const QRect&)>& paint);

// Starts drawing, on another thread, what paintCached() with this key would draw into a
// rectangle of `size` at `ratio`, so that its first paint finds it drawn (or waits for the rest
// of it). `paint` runs on that thread: it must use nothing but what it holds.
void prepareCached(const QSize& size, qreal ratio, const QString& key,
                   std::function<void(QPainter&, const QRect&)> paint);

// What prepareCached() drew for this key, size and ratio (waited for if still under way), once:
// a null pixmap if nothing was prepared for them or it was taken already.
QPixmap takePrepared(const QSize& size, qreal ratio, const QString& key);

// The same with a pixmap the caller keeps (and drops when the look changes), for what is
// drawn many times per paint, where even making the key would show.
void paintCached(QPainter& painter, const QRect& target, QPixmap& kept,
                 const std::function<void(QPainter&, const QRect&)>& paint);

} // namespace quillbox
