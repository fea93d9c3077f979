#include "features/notes/notes_panel.h"

#include "features/notes/note_canvas.h"
#include "ui/scroll_bar_style.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace quillbox {

namespace {

// Below this the panel would show less than its header.
constexpr int kMinHeight = 60;

} // namespace

NotesPanel::NotesPanel(WorkspaceController& controller, QWidget* parent) : QScrollArea(parent) {
    applyThinScrollBars(this);
    setObjectName(QStringLiteral("notesPanel"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the canvas paints, so the card's surface shows around its rounded corners.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    m_canvas = new NoteCanvas(controller, this);
    m_canvas->setObjectName(QStringLiteral("noteCanvas"));
    setWidget(m_canvas);
    // setWidget() turns the fill on; the canvas paints only its rounded box.
    m_canvas->setAutoFillBackground(false);
    // A card that grows, wraps or goes changes the canvas's layout, not its width: watch it.
    m_canvas->installEventFilter(this);
    if (parent) {
        parent->installEventFilter(this);
    }
}

int NotesPanel::contentHeight() const {
    int width = viewport()->width();
    if (verticalScrollBar()->isVisible() && width + verticalScrollBar()->width() <= this->width()) {
        // Measured as if the scroll bar were gone: it only shows while the cards don't fit.
        width += verticalScrollBar()->width();
    }
    width = std::max(width, 1);
    return m_canvas->hasHeightForWidth() ? m_canvas->heightForWidth(width)
                                         : m_canvas->sizeHint().height();
}

int NotesPanel::maxHeight() const {
    const QWidget* holder = parentWidget();
    const int available = holder ? holder->height() : 0;
    return std::max(kMinHeight, static_cast<int>(available * kMaxShare));
}

QSize NotesPanel::sizeHint() const {
    return {QScrollArea::sizeHint().width(), std::min(contentHeight(), maxHeight())};
}

QSize NotesPanel::minimumSizeHint() const {
    return {0, std::min(contentHeight(), kMinHeight)};
}

bool NotesPanel::eventFilter(QObject* watched, QEvent* event) {
    // The scroll bars' styling already filters events while the constructor runs, before
    // the canvas exists.
    if (!m_canvas) {
        return QScrollArea::eventFilter(watched, event);
    }
    const bool relevant = (watched == m_canvas && event->type() == QEvent::LayoutRequest) ||
                          (watched == parentWidget() && event->type() == QEvent::Resize) ||
                          (watched == m_canvas && event->type() == QEvent::Resize);
    if (relevant) {
        const int hint = sizeHint().height();
        if (hint != m_lastHint || height() != hint) {
            m_lastHint = hint;
            updateGeometry();
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace quillbox
