#pragma once

#include "ui/backdrop.h"

#include <QLabel>
#include <QString>

namespace quillbox {

// One line of plain text, cut with an ellipsis to the width it is given and cut again on
// every resize or font change. While cut, the full text is its tooltip. It asks for its
// text's width but can be squeezed to nothing, so a long name never pushes its neighbours
// out of a row.
//
// It paints its text itself; QLabel's own text stays empty. Setting that text asks the
// layouts of every widget around the label to run again, up to the window, for a label whose
// size never depends on it: a figure in it changes at every new task.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    const QString& fullText() const { return m_fullText; }
    // What is on screen: the full text, or the part of it that fits and an ellipsis.
    const QString& shownText() const { return m_shown; }
    void setFullText(const QString& text);
    // Shows line breaks as spaces, for text that may hold them but must stay on one line.
    void setLineBreaksAsSpaces(bool asSpaces);
    // Paints what lies beneath the label, in its coordinates, before its text: a new text then
    // repaints the label alone.
    void setBackdrop(Backdrop::Paint paint) { m_backdrop.set(*this, std::move(paint)); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    void elide();
    int lineHeight() const;
    QRect textArea() const; // inside the contents margins and the margin

    QString m_fullText;
    QString m_line; // the full text on one line
    int m_lineWidth = 0;
    QString m_shown;
    bool m_lineBreaksAsSpaces = false;
    Backdrop m_backdrop;
};

} // namespace quillbox
