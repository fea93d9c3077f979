#pragma once

#include <QString>
#include <QToolButton>

namespace quillbox {

// A flat button that shows a notice and dismisses it when clicked. A notice longer than the
// room the layout gives is elided in the middle (a file name keeps its start and its end),
// and the whole text is in the tooltip.
class NoticeButton : public QToolButton {
    Q_OBJECT
public:
    explicit NoticeButton(QWidget* parent = nullptr);

    void setNotice(const QString& text);
    const QString& notice() const { return m_notice; }

    // Asks for the whole notice; takes what the layout can give, down to a short stub.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    // What the button adds around its text.
    int chrome() const;

    QString m_notice;
};

} // namespace quillbox
