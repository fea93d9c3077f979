#pragma once

#include "core/records/note_model.h"

#include <QColor>
#include <QWidget>

#include <array>

class QTextEdit;
class QToolButton;
class QVariantAnimation;

namespace quillbox {

struct Theme;

class ColorDot;
class PaletteArea;

// Editor for one note: a palette button with its four colours, a growing text field and a
// delete button on a card filled with the note's colour. The card changes nothing itself;
// it reports edits through its signals and shows whatever note it is handed next.
//
// Cards belong to positions, not notes: the notes panel hands each card the note now at its
// position after every change, so the field keeps its text, caret and palette state unless
// the text really has to change (see setNote()).
class NoteCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kPadding = 10;
    static constexpr int kRadius = 10;
    static constexpr int kColorAnimationMs = 220;
    // Fill of a note without a colour; also the palette's "no colour" dot.
    static constexpr Argb kNoColorFill = 0xFF252525;
    static constexpr Argb kDarkText = 0xDD000000;
    static constexpr Argb kLightText = 0xFFFFFFFF;
    // Offered colours, left to right: dark grey, lime, aqua and lavender tint.
    static constexpr std::array<Argb, 4> kPaletteColors{kNoColorFill, 0x42CCFF00, 0x4200FFC8,
                                                        0x42B388FF};

    explicit NoteCard(const Note& note, QWidget* parent = nullptr);

    // Colour for text and icons on `fill`: near-black when the fill's relative luminance
    // (WCAG 2.0, alpha ignored) is above 0.35, white otherwise.
    static Argb onNoteColor(Argb fill);
    // The same rule for `fill` as drawn in `theme`. In the light theme the luminance is the
    // one of the fill blended over the panel, since a translucent tint there comes out pale;
    // the dark theme keeps the rule above.
    static Argb onNoteColor(Argb fill, const Theme& theme);
    // What a note is filled with.
    static Argb fillOf(const Note& note) { return note.color.value_or(kNoColorFill); }

    const Note& note() const { return m_note; }
    // Shows `note` from now on. The field's text is replaced (caret after the last
    // character) only when the note's text changed and the field does not already hold it,
    // so text coming back from the user's own typing leaves the caret alone.
    void setNote(const Note& note);

    bool isPaletteOpen() const;
    void setPaletteOpen(bool open);
    void togglePalette();

    QTextEdit* field() const { return m_field; }
    // Gives the field the keyboard focus with this selection (offsets into fieldText()).
    void focusField(int anchor, int cursor);
    // The field's text with line breaks as "\n".
    QString fieldText() const;
    // Fill and border as drawn right now (they move during a colour change).
    QColor fillColor() const { return m_fill; }
    QColor borderColor() const { return m_border; }
    QColor contrastColor() const;

signals:
    // The field's whole text after each change made in it.
    void textEdited(const QString& text);
    void colorPicked(Argb color);
    void deleteRequested();
    // The field has no undo of its own: its undo and redo keys ask the workspace's history.
    void undoRequested();
    void redoRequested();
    // The field has the keyboard focus with this selection (on focus and on every move).
    void caretChanged(int anchor, int cursor);
    void focusLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press anywhere on the card puts the caret in its text.
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts, built by the constructor.
    void buildPalette();
    void buildField();
    void layOut();
    void setUpColorAnimation();

    void replaceText(const QString& text);
    void applyLineHeight();
    void fitFieldHeight();
    void applyContrast();
    void updateMarks(bool animate);
    void reportCaret();

    Note m_note;
    QString m_lastFieldText;
    bool m_settingText = false;

    QColor m_fill;
    QColor m_border;
    QColor m_fromFill;
    QColor m_fromBorder;
    Argb m_targetFill = kNoColorFill;
    QVariantAnimation* m_colorAnimation;

    QToolButton* m_paletteButton;
    PaletteArea* m_paletteArea;
    std::array<ColorDot*, 4> m_dots{};
    QTextEdit* m_field;
    QToolButton* m_deleteButton;
};

} // namespace quillbox
