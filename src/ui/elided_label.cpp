#include "ui/elided_label.h"

#include <QEvent>

namespace quillbox {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    // A label that shows nothing yet may not have had its width when the text came.
    if (text == m_fullText && !this->text().isEmpty()) {
        return;
    }
    m_fullText = text;
    elide();
}

void ElidedLabel::setLineBreaksAsSpaces(bool asSpaces) {
    if (asSpaces == m_lineBreaksAsSpaces) {
        return;
    }
    m_lineBreaksAsSpaces = asSpaces;
    elide();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_fullText), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    m_backdrop.afterEvent(*this, *event);
    return handled;
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    m_backdrop.paint(*this, *event);
    QLabel::paintEvent(event);
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void ElidedLabel::elide() {
    QString line = m_fullText;
    if (m_lineBreaksAsSpaces) {
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, width());
    if (shown != text()) {
        setText(shown);
    }
    setToolTip(shown == line ? QString() : m_fullText);
}

} // namespace quillbox
