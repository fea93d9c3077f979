/*
 * Fixes one dimension at a single pixel and lets the other grow with the layout. The colour is
 * looked up at each paint, so a repaint is enough to follow a new theme.
 */
#include "ui/divider.h"

#include "ui/theme.h"

#include <QPainter>

namespace quillbox {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent* /*event*/) {
    QPainter(this).fillRect(rect(), Theme::current().divider);
}

} // namespace quillbox
