/*
 * Draws one note as a coloured card with an editable text, a colour palette and a delete button.
 * The card changes no stored data: it emits signals for edits, colours, deletion, undo and caret
 * moves, and takes the result back through setNote(). m_settingText and m_lastFieldText keep text
 * set by code from being reported as the user's edit. m_targetFill is the colour the note has,
 * while m_fill and m_border are what is drawn at the moment and run towards it during the
 * animation; text and icon colours follow the target at once.
 */
#include "features/notes/note_card.h"

#include "features/notes/color_dot.h"
#include "features/notes/palette_area.h"
#include "ui/focus_ring.h"
#include "ui/history_keys.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widget_style.h"

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quillbox {

namespace {

constexpr int kIconSize = 16;
constexpr int kButtonSize = 24;
constexpr int kFontPixelSize = 12;
constexpr double kLineHeight = 1.4;
constexpr int kMinLines = 3;
constexpr int kDocumentMargin = 2;
constexpr int kDotSpacing = 6;
constexpr int kPaletteGap = 4;
constexpr double kIconOpacity = 0.5;
constexpr double kHoverOpacity = 0.12;
constexpr double kBorderOpacity = 0.1;

// Turns an sRGB channel of 0 to 255 into linear light from 0 to 1, as the luminance formula needs.
// Values up to 10 take the straight part of the curve (10 / 255 = 0.0392), higher ones the power
// part.
double linearChannel(unsigned value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor borderFor(Argb fill) {
    return withAlpha(QColor::fromRgba(NoteCard::onNoteColor(fill, Theme::current())),
                     kBorderOpacity);
}

QColor mix(const QColor& from, const QColor& to, double t) {
    // Alpha is blended like the colour channels, so a translucent fill can fade into an opaque
    // one. At t = 0 the result is `from`, at t = 1 it is `to`.
    auto channel = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

// The common "ease-in-out" cubic.
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // A spline segment is two control points and an end point; the end has to be (1, 1) for the
    // animation to arrive at its end value.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QToolButton* cardButton(const QString& objectName, const QString& toolTip, QWidget* parent) {
    QToolButton* button = makeToolButton(objectName, toolTip, kIconSize, parent);
    button->setFixedSize(kButtonSize, kButtonSize);
    return button;
}

} // namespace

// Picks dark or light text by the fill's relative luminance; alpha is ignored. The three weights
// add up to 1, so a grey has the luminance of its channel: 0x80 gives about 0.22 and light text,
// 0xC0 about 0.53 and dark text.
Argb NoteCard::onNoteColor(Argb fill) {
    const double luminance = 0.2126 * linearChannel((fill >> 16) & 0xFF) +
                             0.7152 * linearChannel((fill >> 8) & 0xFF) +
                             0.0722 * linearChannel(fill & 0xFF);
    return luminance > 0.35 ? kDarkText : kLightText;
}

// In a light theme a translucent fill looks paler than its own colour, so it is first blended over
// the surface. Black at a quarter opacity over white becomes a light grey and gets dark text,
// where black alone would get light text. In a dark theme the fill's own colour decides.
Argb NoteCard::onNoteColor(Argb fill, const Theme& theme) {
    if (theme.dark) {
        return onNoteColor(fill);
    }
    const QColor top = QColor::fromRgba(fill);
    const QColor drawn = mix(theme.surface, QColor(top.rgb()), top.alphaF());
    return onNoteColor(drawn.rgb());
}

NoteCard::NoteCard(const Note& note, QWidget* parent)
    : QWidget(parent), m_note(note), m_colorAnimation(new QVariantAnimation(this)) {
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The palette, the field and the delete button must exist before layOut() places them.
    buildPalette();
    buildField();
    m_deleteButton = cardButton(QStringLiteral("deleteButton"), tr("Excluir nota"), this);
    layOut();
    connect(m_paletteButton, &QToolButton::clicked, this, &NoteCard::togglePalette);
    connect(m_deleteButton, &QToolButton::clicked, this, &NoteCard::deleteRequested);
    setUpColorAnimation();

    // First showing: final colours at once, no animation.
    m_targetFill = fillOf(note);
    m_fill = QColor::fromRgba(m_targetFill);
    m_border = borderFor(m_targetFill);
    replaceText(QString::fromStdString(note.text));
    applyContrast();
    updateMarks(false);
    fitFieldHeight();
    // The target fill stays as it is when the theme changes, but the contrast colour on top of it
    // may differ, and border, text and icons derive from that.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        m_border = borderFor(m_targetFill);
        applyContrast();
        update();
    });
}

// The palette's button and the colour dots it opens.
void NoteCard::buildPalette() {
    m_paletteButton = cardButton(QStringLiteral("paletteButton"), tr("Alterar cor da nota"), this);

    auto* dots = new QWidget;
    auto* dotsLayout = new QHBoxLayout(dots);
    dotsLayout->setContentsMargins(0, 0, 0, 0);
    dotsLayout->setSpacing(kDotSpacing);
    // The dots show nothing but their colour; these are what a screen reader says.
    const std::array<QString, kPaletteColors.size()> colorNames{tr("Sem cor"), tr("Lima"),
                                                                tr("Água"), tr("Lavanda")};
    for (std::size_t i = 0; i < kPaletteColors.size(); ++i) {
        auto* dot = new ColorDot(kPaletteColors[i], dots);
        dot->setObjectName(QStringLiteral("colorDot_%1").arg(kPaletteColors[i], 8, 16, QChar('0')));
        dot->setAccessibleName(colorNames[i]);
        dotsLayout->addWidget(dot, 0, Qt::AlignVCenter);
        // The click only reports the colour. The mark moves when the changed note comes back
        // through setNote() and updateMarks().
        connect(dot, &ColorDot::clicked, this, [this, dot] { emit colorPicked(dot->color()); });
        m_dots[i] = dot;
    }
    m_paletteArea = new PaletteArea(dots, this);
    m_paletteArea->setObjectName(QStringLiteral("paletteArea"));
    // With the palette open, Tab reaches each colour and Space picks it; a ring shows which.
    for (ColorDot* dot : m_dots) {
        // Replaces the NoFocus set by ColorDot. With TabFocus the keyboard can reach the dot,
        // while a mouse click does not give it the focus.
        dot->setFocusPolicy(Qt::TabFocus);
        new FocusRing(dot);
    }
}

// The note's text, as tall as its text.
void NoteCard::buildField() {
    m_field = new QTextEdit(this);
    m_field->setObjectName(QStringLiteral("noteField"));
    m_field->setAccessibleName(tr("Texto da nota"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setAcceptRichText(false);
    m_field->setTabChangesFocus(true);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setPlaceholderText(tr("Digite sua nota..."));
    m_field->viewport()->setAutoFillBackground(false);
    setPixelFont(m_field, kFontPixelSize);
    QTextDocument* document = m_field->document();
    document->setDocumentMargin(kDocumentMargin);
    // The field keeps no undo history of its own; eventFilter() passes the undo and redo keys on
    // as signals instead.
    document->setUndoRedoEnabled(false);
    m_field->installEventFilter(this);
    // Right width from the start, so the first height is right before the card is laid out.
    document->setTextWidth(kWidth - 2 * kPadding);
    // Typing, pasting and a different wrapping all change the document's size, so the field's
    // height follows from this one signal.
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &NoteCard::fitFieldHeight);
    connect(m_field, &QTextEdit::textChanged, this, [this] {
        if (m_settingText) {
            return;
        }
        // Format-only changes also report textChanged; only real edits count.
        QString text = fieldText();
        if (text == m_lastFieldText) {
            return;
        }
        // Stored before the signal goes out: the edit may come back through setNote() and
        // replaceText(), which store a newer value here that must not be overwritten afterwards.
        m_lastFieldText = text;
        emit textEdited(text);
    });
    connect(m_field, &QTextEdit::cursorPositionChanged, this, &NoteCard::reportCaret);
    // Dropping a selection can move the anchor and leave the position alone, which
    // cursorPositionChanged does not report. When both change, the same caret may be reported
    // twice.
    connect(m_field, &QTextEdit::selectionChanged, this, &NoteCard::reportCaret);
}

void NoteCard::layOut() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addStretch();
    top->addWidget(m_paletteButton);
    top->addSpacing(kPaletteGap);
    top->addWidget(m_paletteArea);
    layout->addLayout(top);
    layout->addWidget(m_field);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_deleteButton);
    layout->addLayout(bottom);
}

// From one fill and border to the next, when the note's colour changes.
void NoteCard::setUpColorAnimation() {
    m_colorAnimation->setDuration(kColorAnimationMs);
    m_colorAnimation->setEasingCurve(easeInOut());
    m_colorAnimation->setStartValue(0.0);
    m_colorAnimation->setEndValue(1.0);
    connect(m_colorAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        // The target is read at each step, the starting colours are those setNote() saved before
        // it started the animation.
        m_fill = mix(m_fromFill, QColor::fromRgba(m_targetFill), t);
        m_border = mix(m_fromBorder, borderFor(m_targetFill), t);
        update();
    });
}

// Brings the card to another state of its note, or to another note. When the user's own typing
// comes back, the field already shows that text and is left alone; setting it again would throw
// the caret to the end.
void NoteCard::setNote(const Note& note) {
    if (note.text != m_note.text) {
        const QString text = QString::fromStdString(note.text);
        if (fieldText() != text) {
            replaceText(text);
        }
    }
    m_note = note;

    const Argb fill = fillOf(note);
    // Compared with the target, not with the colour drawn now, so a text edit during a colour
    // change does not restart the animation.
    if (fill != m_targetFill) {
        const Theme& theme = Theme::current();
        // Has to be worked out while m_targetFill still holds the old colour; applyContrast()
        // below needs the new one.
        const bool contrastChanged = onNoteColor(fill, theme) != onNoteColor(m_targetFill, theme);
        // Starts from what is on the screen. If a second colour is picked halfway through a
        // change, the card goes on from the mixed colour without a jump.
        m_fromFill = m_fill;
        m_fromBorder = m_border;
        m_targetFill = fill;
        m_colorAnimation->stop();
        m_colorAnimation->start();
        if (contrastChanged) {
            applyContrast();
        }
    }
    updateMarks(true);
}

bool NoteCard::isPaletteOpen() const {
    return m_paletteArea->isOpen();
}

void NoteCard::setPaletteOpen(bool open) {
    if (open != m_paletteArea->isOpen()) {
        m_paletteArea->setOpen(open);
    }
}

void NoteCard::togglePalette() {
    setPaletteOpen(!m_paletteArea->isOpen());
}

QString NoteCard::fieldText() const {
    // toPlainText() would also turn non-breaking spaces into plain ones, which would make a
    // stored text differ from what the field shows.
    QString text = m_field->document()->toRawText();
    // Each character is replaced by exactly one, so an index in the result is also a cursor
    // position in the document. focusField() relies on this when it uses the length as the last
    // valid position.
    for (QChar& c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // frame boundaries
        case 0xFDD1:
            c = QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return text;
}

QColor NoteCard::contrastColor() const {
    return QColor::fromRgba(onNoteColor(m_targetFill, Theme::current()));
}

void NoteCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border, 1.0));
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void NoteCard::replaceText(const QString& text) {
    // The flag covers the new text, the format change and the caret move, all of which make the
    // field emit signals at once. Without it, loading a note would be reported as an edit.
    m_settingText = true;
    m_field->setPlainText(text);
    // The line height is a block format, which setPlainText() does not keep, so it is applied anew
    // to each text.
    applyLineHeight();
    QTextCursor cursor = m_field->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_field->setTextCursor(cursor);
    m_lastFieldText = fieldText();
    m_settingText = false;
}

// Positions outside the text are pulled to its ends: anchor 10 and cursor 12 in a text of 5
// characters both become 5, with nothing selected. The caret is placed before the focus is given,
// so the report sent on FocusIn already has the right position.
void NoteCard::focusField(int anchor, int cursor) {
    const int end = static_cast<int>(fieldText().size());
    QTextCursor textCursor = m_field->textCursor();
    textCursor.setPosition(std::clamp(anchor, 0, end));
    textCursor.setPosition(std::clamp(cursor, 0, end), QTextCursor::KeepAnchor);
    m_field->setTextCursor(textCursor);
    m_field->setFocus(Qt::OtherFocusReason);
}

void NoteCard::mousePressEvent(QMouseEvent* event) {
    // The field is only as tall as its text; the rest of the card (its padding, the row of
    // the delete button) belongs to it too.
    if (event->button() == Qt::LeftButton && !m_field->hasFocus()) {
        const int end = static_cast<int>(fieldText().size());
        focusField(end, end);
    }
    QWidget::mousePressEvent(event);
}

void NoteCard::reportCaret() {
    if (m_settingText || !m_field->hasFocus()) {
        return;
    }
    const QTextCursor cursor = m_field->textCursor();
    emit caretChanged(cursor.anchor(), cursor.position());
}

bool NoteCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        switch (event->type()) {
        // Accepting ShortcutOverride makes Qt deliver the key to the field as a KeyPress instead
        // of triggering a shortcut of the window. The signal is sent on the KeyPress alone,
        // otherwise one key stroke would undo twice. Returning true keeps the key from the text
        // field.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const HistoryKey history = historyKeyFor(*key);
            if (history == HistoryKey::None) {
                break;
            }
            key->accept();
            if (event->type() == QEvent::KeyPress) {
                history == HistoryKey::Undo ? emit undoRequested() : emit redoRequested();
            }
            return true;
        }
        case QEvent::FocusIn:
            // Moves made without the focus are not reported, so the caret is reported once on
            // arrival. Qt already counts the field as focused when it sends this event.
            reportCaret();
            break;
        case QEvent::FocusOut:
            emit focusLeft();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NoteCard::applyLineHeight() {
    // Blocks made later by typing or pasting inherit this format from their neighbour.
    QTextBlockFormat format;
    format.setLineHeight(kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    // A cursor of its own selects the whole document, so the caret and selection the user sees
    // stay put.
    QTextCursor cursor(m_field->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
}

// Gives the field the height of its text, but at least that of three lines. With a line spacing of
// 16 the minimum is 3 * 16 * 1.4 + 4 = 71.2, rounded up to 72 so that no part of a line is cut
// off.
void NoteCard::fitFieldHeight() {
    const QFontMetricsF metrics(m_field->font());
    const double minimum = kMinLines * metrics.lineSpacing() * kLineHeight + 2 * kDocumentMargin;
    const double content = m_field->document()->size().height();
    const int height = static_cast<int>(std::ceil(std::max(minimum, content)));
    // A new height can lay out the document again and call this method once more; an unchanged
    // height ends that here.
    if (m_field->minimumHeight() != height || m_field->maximumHeight() != height) {
        m_field->setFixedHeight(height);
    }
}

void NoteCard::applyContrast() {
    const QColor contrast = contrastColor();
    QPalette palette = m_field->palette();
    // The field paints no background, so the card's fill, also while it is animated, shows behind
    // the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, contrast);
    palette.setColor(QPalette::PlaceholderText, withAlpha(contrast, kIconOpacity));
    m_field->setPalette(palette);
    const QColor iconColor = withAlpha(contrast, kIconOpacity);
    m_paletteButton->setIcon(icons::icon(QStringLiteral("brush"), iconColor));
    m_deleteButton->setIcon(icons::icon(QStringLiteral("delete"), iconColor));
    // Hover and press tint the card with the icon's own colour. The style's hover panel is
    // filled with the theme's button colour, white in the light theme: under a white icon
    // (a dark note) the button went blank.
    const QString look = QStringLiteral("QToolButton { background: transparent; border: none;"
                                        " border-radius: %1px; }"
                                        "QToolButton:hover { background: %2; }"
                                        "QToolButton:pressed { background: %3; }")
                             .arg(kButtonSize / 2)
                             .arg(cssColor(withAlpha(contrast, kHoverOpacity)),
                                  cssColor(withAlpha(contrast, 2 * kHoverOpacity)));
    for (QToolButton* button : {m_paletteButton, m_deleteButton}) {
        // Setting a style sheet makes Qt restyle the button even if the text is the same, so equal
        // ones are skipped.
        if (button->styleSheet() != look) {
            button->setStyleSheet(look);
        }
    }
}

// Marks the dot whose colour the note shows; a colour outside the palette leaves all dots plain.
// It reads m_note, so setNote() stores the note first.
void NoteCard::updateMarks(bool animate) {
    const Argb shown = fillOf(m_note);
    for (ColorDot* dot : m_dots) {
        dot->setMarked(dot->color() == shown, animate);
    }
}

} // namespace quillbox
