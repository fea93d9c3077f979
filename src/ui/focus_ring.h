#pragma once

#include <QFocusFrame>
#include <QPointer>

namespace quillbox {

// A ring in the accent colour just inside a widget's edge while that widget holds the
// keyboard focus, for regions whose own look does not show it. It lies over the widget,
// ignores the mouse, and follows the widget's size. A focus frame to Qt, so that screen
// readers leave it out (it only draws, and places itself without Qt's frame logic).
class FocusRing : public QFocusFrame {
    Q_OBJECT
public:
    enum class Scope {
        Self,   // while the widget itself has the focus
        Within, // while the widget or anything inside it has the focus (a region)
    };

    explicit FocusRing(QWidget* target, Scope scope = Scope::Self);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool targetHasFocus() const;
    void follow();

    QPointer<QWidget> m_target;
    Scope m_scope;
};

} // namespace quillbox
