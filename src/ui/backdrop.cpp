/*
 * Runs a stored paint callback, clipped to the region being repainted, and keeps the widget's
 * opaque attribute in step with whether there is a callback.
 */
#include "ui/backdrop.h"

#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

namespace quillbox {

void Backdrop::set(QWidget& widget, Paint paint) {
    m_paint = std::move(paint);
    // An empty callback clears the attribute, so Qt again paints what lies beneath.
    widget.setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(m_paint));
}

void Backdrop::paint(QWidget& widget, const QPaintEvent& event) const {
    if (!m_paint) {
        return;
    }
    QPainter painter(&widget);
    painter.setClipRegion(event.region());
    m_paint(painter);
}

void Backdrop::afterEvent(QWidget& widget, const QEvent& event) const {
    if (m_paint && (event.type() == QEvent::Polish || event.type() == QEvent::StyleChange)) {
        widget.setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

} // namespace quillbox
