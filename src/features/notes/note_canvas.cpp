/*
 * Draws the notes box and keeps a row of cards in step with the document's current notes. Changes
 * travel in a loop: a card's signal becomes a controller command, the document reports the change,
 * and rebuild() hands the notes out to the cards again by position. m_cards is the shared state,
 * with card i showing note i after a rebuild. Hiding the panel empties that list and showing it
 * fills it again, so code that looks for a card must cope with finding none.
 */
#include "features/notes/note_canvas.h"

#include "features/notes/flow_layout.h"
#include "features/notes/note_card.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widget_style.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>
#include <string>

namespace quillbox {

namespace {

constexpr int kBadgeSize = 28;
constexpr int kBadgeIconSize = 16;
constexpr int kHeaderGap = 10;
constexpr int kIconSize = 16;

// Round tinted badge with the notes icon in front of the title.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(kBadgeSize, kBadgeSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Read at paint time, so a theme change needs only a repaint of the badge.
        const QColor accent = Theme::current().primary;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.15));
        painter.drawEllipse(rect());
        const QPixmap icon = icons::pixmap(QStringLiteral("note"), accent, kBadgeIconSize);
        // Centres the icon: (28 - 16) / 2 leaves 6 px on each side.
        painter.drawPixmap((width() - kBadgeIconSize) / 2, (height() - kBadgeIconSize) / 2, icon);
    }
};

} // namespace

NoteCanvas::NoteCanvas(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    m_badge = new Badge(this);
    m_title = new QLabel(tr("Notas deste projeto"), this);
    m_title->setObjectName(QStringLiteral("notesTitle"));
    setPixelFont(m_title, 15, QFont::DemiBold);

    m_addButton = makeToolButton(QStringLiteral("addNoteButton"), QString(), kIconSize, this);
    m_addButton->setText(tr("Nova nota"));
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_addButton, &QToolButton::clicked, this, &NoteCanvas::addNoteWithCaret);

    m_emptyLine = new QWidget(this);
    m_emptyIcon = new QLabel(m_emptyLine);
    m_emptyIcon->setFixedSize(kIconSize, kIconSize);
    m_emptyText = new QLabel(tr("Nenhuma nota ainda. Crie uma nota livre para "
                                "registrar ideias, contexto ou lembretes deste "
                                "projeto."),
                             m_emptyLine);
    m_emptyText->setObjectName(QStringLiteral("emptyNotesText"));
    m_emptyText->setWordWrap(true);
    setPixelFont(m_emptyText, 12);
    auto* emptyLayout = new QHBoxLayout(m_emptyLine);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->setSpacing(8);
    emptyLayout->addWidget(m_emptyIcon, 0, Qt::AlignTop);
    emptyLayout->addWidget(m_emptyText, 1);

    m_cardArea = new QWidget(this);
    m_cardArea->setObjectName(QStringLiteral("noteCards"));
    m_flow = new FlowLayout(m_cardArea, kCardSpacing, kCardSpacing);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    header->addWidget(m_badge);
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_addButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding - 4, kPadding, kPadding);
    layout->setSpacing(kHeaderGap);
    layout->addLayout(header);
    layout->addWidget(m_emptyLine);
    layout->addWidget(m_cardArea);

    // A different project means a different set of notes, so a selection change takes the same
    // path as an edit.
    connect(&m_controller.document(), &WorkspaceDocument::notesChanged, this, &NoteCanvas::rebuild);
    connect(&m_controller.document(), &WorkspaceDocument::selectionChanged, this,
            &NoteCanvas::rebuild);
    // The request names a note, so the card showing it is searched for by id. With no match, as
    // when the panel is hidden and holds no cards, nothing happens.
    connect(&m_controller.focus(), &FocusHistory::noteFocusRequested, this,
            [this](const QString& noteId, int anchor, int cursor) {
                const std::string id = noteId.toStdString();
                for (NoteCard* card : m_cards) {
                    if (card->note().id == id) {
                        card->focusField(anchor, cursor);
                        return;
                    }
                }
            });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &NoteCanvas::applyTheme);

    // The signals report only later changes, so the first colours and cards are set here by hand.
    applyTheme();
    rebuild();
}

// Finds the new note by comparing ids before and after the command, so it doesn't depend on where
// the note is inserted. With a and b before and cards c, a, b afterwards, c gets the caret. This
// relies on rebuild() having run by the time addNote() returns; if no card has a new id, the focus
// stays where it is.
void NoteCanvas::addNoteWithCaret() {
    std::set<std::string> before;
    for (const Note& note : m_controller.document().currentNotes()) {
        before.insert(note.id);
    }
    m_controller.addNote();
    for (NoteCard* card : m_cards) {
        if (before.count(card->note().id) == 0) {
            card->focusField(0, 0);
            return;
        }
    }
}

void NoteCanvas::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.divider, 1.0));
    painter.setBrush(theme.surface);
    // The 1 px pen is centred on the outline, so half a pixel of inset keeps the whole line
    // inside: at a width of 100 the box runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void NoteCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Note changes that arrived while the panel was hidden were skipped by rebuild(), so the cards
    // are brought up to date here.
    rebuild();
}

void NoteCanvas::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only when the panel itself is hidden, not when the window is minimised or an ancestor
    // goes away for a moment.
    if (!event->spontaneous() && isHidden()) {
        while (!m_cards.empty()) {
            removeLastCard();
        }
    }
}

void NoteCanvas::rebuild() {
    // A panel hidden on purpose holds no cards; showing it builds them afresh. (A panel not
    // shown yet is not hidden on purpose: its cards are built so that its size is known.)
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        return;
    }
    const std::vector<Note>& notes = m_controller.document().currentNotes();
    // An open palette belongs to its note, not to the card's position: when notes come, go
    // or move (a new note goes first), it stays with its note or closes with it.
    std::set<std::string> paletteOpenFor;
    // Must be collected before setNote() below, which changes the note each card answers for.
    for (const NoteCard* card : m_cards) {
        if (card->isPaletteOpen()) {
            paletteOpenFor.insert(card->note().id);
        }
    }
    while (m_cards.size() > notes.size()) {
        removeLastCard();
    }
    // Surplus cards are already gone, so notes[i] is in range for each remaining card.
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        m_cards[i]->setNote(notes[i]);
    }
    for (std::size_t i = m_cards.size(); i < notes.size(); ++i) {
        addCard(notes[i]);
    }
    if (!paletteOpenFor.empty()) {
        // Sets closed as well as open. If a's palette is open on card 0 and c is inserted first,
        // card 0 now shows c and closes, while card 1 shows a and opens.
        for (NoteCard* card : m_cards) {
            card->setPaletteOpen(paletteOpenFor.count(card->note().id) > 0);
        }
    }
    m_emptyLine->setVisible(notes.empty());
    m_cardArea->setVisible(!notes.empty());
}

void NoteCanvas::addCard(const Note& note) {
    auto* card = new NoteCard(note, m_cardArea);
    // Each command names the note the card shows at that moment, not the one it was made for.
    connect(card, &NoteCard::textEdited, this, [this, card](const QString& text) {
        // A copy, because the command can lead to rebuild(), which may give this card another note
        // while the id is still in use.
        const std::string id = card->note().id;
        m_controller.editNote(id, text);
    });
    connect(card, &NoteCard::colorPicked, this, [this, card](Argb color) {
        const std::string id = card->note().id;
        m_controller.editNoteColor(id, color);
    });
    connect(card, &NoteCard::deleteRequested, this, [this, card] {
        const std::string id = card->note().id;
        m_controller.deleteNote(id);
    });
    connect(card, &NoteCard::undoRequested, m_controller.document().undoStack(), &QUndoStack::undo);
    connect(card, &NoteCard::redoRequested, m_controller.document().undoStack(), &QUndoStack::redo);
    connect(card, &NoteCard::caretChanged, this, [this, card](int anchor, int cursor) {
        m_controller.focus().setFocusedNote(card->note().id, CaretState{anchor, cursor});
    });
    connect(card, &NoteCard::focusLeft, &m_controller.focus(), &FocusHistory::clearFocus);
    m_flow->addWidget(card);
    card->show();
    m_cards.push_back(card);
}

// Takes the card off the list and the layout at once but destroys it later. Only connections whose
// receiver is the canvas are cut; those to the undo stack and the focus history last until the
// card is destroyed.
void NoteCanvas::removeLastCard() {
    NoteCard* card = m_cards.back();
    m_cards.pop_back();
    disconnect(card, nullptr, this, nullptr);
    m_flow->removeWidget(card);
    card->hide();
    // The card may be the one whose delete button is still delivering its click.
    card->deleteLater();
}

void NoteCanvas::applyTheme() {
    const Theme& theme = Theme::current();
    setTextColor(m_title, theme.bodyText);
    setTextColor(m_emptyText, theme.smallText);
    setTextColor(m_addButton, theme.primary, {QPalette::ButtonText});
    // Icons are drawn in a fixed colour, so they have to be made anew for each theme.
    m_addButton->setIcon(icons::icon(QStringLiteral("add"), theme.primary));
    m_emptyIcon->setPixmap(icons::pixmap(QStringLiteral("info"), theme.smallText, kIconSize));
    m_badge->update();
    update();
}

} // namespace quillbox
