#include "ui/scrim_dialog.h"

#include "ui/theme.h"
#include "ui/widget_style.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillbox {

namespace {

constexpr double kScrimOpacity = 0.54;
constexpr int kCardRadius = 16;
constexpr int kCardMaxWidth = 420;

// The rounded surface that holds the dialog's content.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius,
                  Theme::current().divider);
    }
};

} // namespace

ScrimDialog::ScrimDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setPalette(Theme::current().palette());
    if (parent) {
        // The dialog covers the parent's window itself; its frame would only get in the way.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    }

    auto* outer = new QGridLayout(this);
    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_card->setMinimumWidth(300);
    m_card->setMaximumWidth(kCardMaxWidth);
    if (parent) {
        outer->setContentsMargins(24, 24, 24, 24);
        outer->addWidget(m_card, 0, 0, Qt::AlignCenter);
    } else {
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(m_card, 0, 0);
    }

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);

    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    setPixelFont(m_title, 18, QFont::DemiBold);
    m_title->hide();
    column->addWidget(m_title);

    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    column->addLayout(m_content);

    m_actions = new QWidget(m_card);
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    m_actions->hide();
    column->addWidget(m_actions);
}

QPushButton* ScrimDialog::addButton(const QString& text) {
    auto* button = new QPushButton(text, m_actions);
    // Enter on a button presses that button; which one Enter presses elsewhere is said by
    // setDefaultButton().
    button->setAutoDefault(true);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    m_actions->layout()->addWidget(button);
    m_actions->show();
    return button;
}

void ScrimDialog::setDefaultButton(QPushButton* button) {
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

QPushButton* ScrimDialog::addTextButton(const QString& text) {
    QPushButton* button = addButton(text);
    makeText(button);
    return button;
}

QPushButton* ScrimDialog::addFilledButton(const QString& text) {
    QPushButton* button = addButton(text);
    makeFilled(button);
    return button;
}

void ScrimDialog::makeText(QPushButton* button) {
    const Theme& theme = Theme::current();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                       " border-radius: 10px; padding: 8px 14px; font-weight: 600; }"
                       "QPushButton:hover { background: %2; }"
                       // The button the keyboard is on, ringed (padding less the ring).
                       "QPushButton:focus { border: 2px solid %1; padding: 6px 12px; }")
            .arg(cssColor(theme.primary), cssColor(withAlpha(theme.primary, 0.10))));
}

void ScrimDialog::makeFilled(QPushButton* button) {
    const Theme& theme = Theme::current();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 10px; padding: 8px 18px; font-weight: 600; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:focus { border: 2px solid %3; padding: 6px 16px; }")
            .arg(cssColor(theme.primary), cssColor(theme.primary.lighter(115)),
                 cssColor(theme.bodyText)));
}

QWidget* ScrimDialog::hostWindow() const {
    QWidget* parent = parentWidget();
    if (!parent) {
        return nullptr;
    }
    QWidget* host = parent->window();
    return host->isVisible() ? host : nullptr;
}

void ScrimDialog::setVisible(bool visible) {
    if (visible && !isVisible()) {
        // The card widens for buttons that would not fit their text otherwise (a row of
        // actions, say): a cut button text reads as something else. Measured once polished,
        // in the fonts of the buttons' style sheets.
        ensurePolished();
        m_card->setMaximumWidth(std::max(kCardMaxWidth, m_card->layout()->minimumSize().width()));
        if (QWidget* host = hostWindow()) {
            // A still copy of the window stands in for it behind the scrim; the real window
            // takes no input while the dialog is open anyway.
            m_backdrop = host->grab();
            setGeometry(QRect(host->mapToGlobal(QPoint(0, 0)), host->size()));
        } else {
            m_backdrop = QPixmap();
        }
    }
    QDialog::setVisible(visible);
    if (!visible) {
        // The keyboard goes back to the window beneath, also where no window manager would
        // hand it back.
        if (QWidget* host = hostWindow()) {
            host->activateWindow();
        }
    }
}

void ScrimDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) {
        m_title->setText(windowTitle());
        m_title->setVisible(!windowTitle().isEmpty());
    }
    QDialog::changeEvent(event);
}

void ScrimDialog::mousePressEvent(QMouseEvent* event) {
    if (parentWidget() && !m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ScrimDialog::paintEvent(QPaintEvent* event) {
    if (m_backdrop.isNull()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), m_backdrop);
    painter.fillRect(rect(), withAlpha(Qt::black, kScrimOpacity));
}

} // namespace quillbox
