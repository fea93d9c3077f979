#pragma once

#include <QPointer>
#include <QWidget>

namespace quillbox {

// A ring in the accent colour just inside a widget's edge while that widget holds the
// keyboard focus, for regions whose own look does not show it. It lies over the widget,
// ignores the mouse, and follows the widget's size.
class FocusRing : public QWidget {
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
