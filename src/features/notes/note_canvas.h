#pragma once

#include "workspace/workspace_controller.h"

#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace quillbox {

class FlowLayout;
class NoteCard;

// The selected project's notes as wrapping 260-px cards under a header with a "Nova nota"
// button. It has no scrolling of its own: its height follows from its width
// (heightForWidth). Every change goes through the controller's note commands; the panel
// rebuilds from currentNotes() whenever they change.
//
// Cards are matched to notes by position, so a card keeps its caret while its note is edited,
// and serves whichever note moves to its position when notes are added or removed; an open
// palette goes with its note to the card that now shows it.
// Hiding the panel itself drops every card: showing it again starts afresh with all palettes
// closed.
class NoteCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 16;
    static constexpr int kCardSpacing = 8;

    explicit NoteCanvas(WorkspaceController& controller, QWidget* parent = nullptr);

    // "Nova nota": a new note, with the caret in its text.
    void addNoteWithCaret();

    // Live cards in note order.
    const std::vector<NoteCard*>& cards() const { return m_cards; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void addCard(const Note& note);
    void removeLastCard();
    void applyTheme();

    WorkspaceController& m_controller;
    std::vector<NoteCard*> m_cards;
    QWidget* m_badge;
    QLabel* m_title;
    QToolButton* m_addButton;
    QWidget* m_emptyLine;
    QLabel* m_emptyIcon;
    QLabel* m_emptyText;
    QWidget* m_cardArea;
    FlowLayout* m_flow;
};

} // namespace quillbox
