#pragma once

#include <QPointer>
#include <QWidget>

namespace quillbox {

// A ring in the accent colour just inside a widget's edge while that widget itself holds
// the keyboard focus, for regions whose own look does not show it. It lies over the
// widget, ignores the mouse, and follows the widget's size.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_target;
};

} // namespace quillbox
