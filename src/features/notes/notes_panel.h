#pragma once

#include <QScrollArea>

namespace quillbox {

class NoteCanvas;
class WorkspaceController;

// The notes panel as the main screen shows it: the canvas in a scroll area that is always
// exactly as tall as its cards need, up to a share of its parent's height; past that it
// scrolls. It follows every change at once: a note added, typed taller or removed, a card
// wrapping to another row, another project, a resize.
class NotesPanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double kMaxShare = 0.55;

    explicit NotesPanel(WorkspaceController& controller, QWidget* parent);

    NoteCanvas* canvas() const { return m_canvas; }
    // The height the cards need at the panel's current width.
    int contentHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int maxHeight() const;

    NoteCanvas* m_canvas = nullptr;
    int m_lastHint = -1;
};

} // namespace quillbox
