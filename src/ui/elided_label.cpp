/*
 * Takes the text through three stages: the full text, the same text as measured by measure(), and
 * the part that elide() finds room for. A new text or font runs both steps in that order, since
 * elide() relies on the stored width; a resize runs elide() alone. Painting draws the last stage
 * over the backdrop.
 */
#include "ui/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace quillbox {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored makes layouts disregard the width hint, so the label takes whatever room is left.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == m_fullText) {
        return;
    }
    m_fullText = text;
    // Screen readers hear the whole text, not the cut one.
    setAccessibleName(m_fullText);
    measure();
    elide();
    // Under the constructor's Ignored policy a new width changes nothing for the layout, and the
    // relayout is spared. It runs only where an owner has set another policy.
    if (sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
        updateGeometry(); // the width it asks for counts
    }
}

void ElidedLabel::setLineBreaksAsSpaces(bool asSpaces) {
    if (asSpaces == m_lineBreaksAsSpaces) {
        return;
    }
    m_lineBreaksAsSpaces = asSpaces;
    measure();
    elide();
}

void ElidedLabel::measure() {
    m_line = m_fullText;
    if (m_lineBreaksAsSpaces) {
        m_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    m_lineWidth = fontMetrics().horizontalAdvance(m_line);
}

QRect ElidedLabel::textArea() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

int ElidedLabel::lineHeight() const {
    const QMargins margins = contentsMargins();
    return fontMetrics().height() + 2 * margin() + margins.top() + margins.bottom();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {m_lineWidth + 2 * margin() + margins.left() + margins.right(), lineHeight()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, lineHeight()};
}

bool ElidedLabel::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    m_backdrop.afterEvent(*this, *event);
    return handled;
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    // The backdrop's painter is finished before the next line opens another: a widget takes one
    // active painter at a time.
    m_backdrop.paint(*this, *event);
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textArea();
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), m_shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure();
        elide();
    }
}

void ElidedLabel::elide() {
    const QRect area = textArea();
    // Measured once per text: most texts fit, and then nothing is measured again.
    QString shown = m_lineWidth <= area.width()
                        ? m_line
                        : fontMetrics().elidedText(m_line, Qt::ElideRight, area.width());
    // A new text or size that leaves the same characters on screen costs no repaint.
    if (shown != m_shown) {
        m_shown = std::move(shown);
        update();
    }
    // Compared with m_line, not m_fullText: line breaks turned into spaces do not count as a cut.
    setToolTip(m_shown == m_line ? QString() : m_fullText);
}

} // namespace quillbox
