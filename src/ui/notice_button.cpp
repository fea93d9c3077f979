#include "ui/notice_button.h"

#include "ui/widget_style.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace quillbox {

namespace {

// The mark that says a click dismisses the notice.
const QString kDismiss = QStringLiteral("  \u2715");
constexpr int kShortestText = 48;

} // namespace

NoticeButton::NoticeButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NoticeButton::setNotice(const QString& text) {
    m_notice = text;
    setToolTip(text.isEmpty() ? QString()
                              : text + QStringLiteral("\n\n") + tr("Clique para dispensar."));
    // Readers hear the notice, not the dismiss mark after it.
    setAccessibleName(text.isEmpty() ? tr("Aviso") : text);
    setAccessibleDescription(text.isEmpty() ? QString() : tr("Clique para dispensar."));
    updateGeometry();
    elide();
}

int NoticeButton::chrome() const {
    // Measured as the button measures its text, a doubled '&' as one.
    return QToolButton::sizeHint().width() -
           fontMetrics().size(Qt::TextShowMnemonic, text()).width();
}

QSize NoticeButton::sizeHint() const {
    return {chrome() + fontMetrics().horizontalAdvance(m_notice + kDismiss),
            QToolButton::sizeHint().height()};
}

QSize NoticeButton::minimumSizeHint() const {
    return {chrome() + kShortestText + fontMetrics().horizontalAdvance(kDismiss),
            QToolButton::minimumSizeHint().height()};
}

void NoticeButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    elide();
}

void NoticeButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void NoticeButton::elide() {
    const QFontMetrics metrics = fontMetrics();
    const int room = std::max(0, width() - chrome() - metrics.horizontalAdvance(kDismiss));
    const QString shown = metrics.horizontalAdvance(m_notice) <= room
                              ? m_notice
                              : metrics.elidedText(m_notice, Qt::ElideMiddle, room);
    // A file name may hold a '&', which the button would take as a shortcut mark.
    const QString label = escapeMnemonics(shown) + kDismiss;
    if (text() != label) {
        setText(label);
    }
}

} // namespace quillbox
