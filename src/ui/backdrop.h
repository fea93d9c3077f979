#pragma once

#include <QPainter>

#include <functional>

class QEvent;
class QPaintEvent;
class QWidget;

namespace quillbox {

// What lies beneath a widget, painted by the widget itself. Such a widget is opaque
// (Qt::WA_OpaquePaintEvent): when only it changes, Qt paints it alone instead of every widget
// beneath it first. The owner calls paint() at the start of its paintEvent and afterEvent()
// after handling any event.
class Backdrop {
public:
    using Paint = std::function<void(QPainter&)>;

    void set(QWidget& widget, Paint paint);
    explicit operator bool() const { return static_cast<bool>(m_paint); }

    void paint(QWidget& widget, const QPaintEvent& event) const;
    // The style sheet's polish clears the widget's opaque attribute: it is set again.
    void afterEvent(QWidget& widget, const QEvent& event) const;

private:
    Paint m_paint;
};

} // namespace quillbox
