/*
 * Lists the commands whose names match the search field and runs the chosen one. The field's keys
 * pass through eventFilter(), which moves the list's current row, while each change of the text
 * rebuilds the list in filter(). Rows carry an index into m_commands, so the two must change
 * together. open() records the focused widget before taking the keyboard; dismiss() hands the
 * keyboard back to it, and runCurrent() does so before it queues the command.
 */
#include "ui/command_palette.h"

#include "ui/list_row_delegate.h"
#include "ui/theme.h"
#include "ui/widget_style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillbox {

namespace {

constexpr int kRadius = 12;
constexpr int kTopGap = 12;
constexpr int kRowHeight = 32;
constexpr int kKeysRole = Qt::UserRole + 1;
// Holds the command's index in m_commands, which differs from the row number once a search leaves
// commands out.
constexpr int kCommandRole = Qt::UserRole + 2;

// Lower case without accents, so that "acao" finds "Ação".
QString folded(const QString& text) {
    // Form D splits an accented letter into the bare letter and its combining marks: "ç" becomes
    // "c" and a cedilla. The marks are then skipped and the letters kept.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c);
        }
    }
    return out.toCaseFolded();
}

// A row: the command's name at the left, its keys dimmed at the right.
class CommandDelegate : public ListRowDelegate {
public:
    explicit CommandDelegate(QObject* parent) : ListRowDelegate(kRowHeight, parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Theme& theme = Theme::current();
        // The view uses one painter for its rows, so the font, pen and hint set here must not leak
        // into the next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintChosen(*painter, option, QRectF(option.rect).adjusted(4, 1, -4, -1));
        const QRect text = option.rect.adjusted(14, 0, -14, 0);
        const QString keys = index.data(kKeysRole).toString();
        QFont keysFont = option.font;
        // Set before measuring, so that the width is that of the font the keys are drawn in.
        keysFont.setPixelSize(12);
        const int keysWidth = keys.isEmpty() ? 0 : QFontMetrics(keysFont).horizontalAdvance(keys);
        painter->setFont(option.font);
        painter->setPen(theme.bodyText);
        // Leaves room for the keys and a 16-pixel gap, so a long name is cut before it reaches
        // them. In a row 500 wide the text has 472; keys 40 wide leave the name 416. Without keys
        // there is no gap.
        const QRect nameRect = text.adjusted(0, 0, -(keysWidth + (keysWidth ? 16 : 0)), 0);
        const QString name = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                           nameRect.width());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        if (!keys.isEmpty()) {
            painter->setFont(keysFont);
            painter->setPen(theme.smallText);
            painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, keys);
        }
        painter->restore();
    }
};

// Screen readers take the palette for what it is: a dialog over the window.
QAccessibleInterface* paletteAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("quillbox::CommandPalette") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    }
    return nullptr;
}

} // namespace

CommandPalette::CommandPalette(QWidget* parent) : QWidget(parent) {
    // A function-local static registers the factory once, however many palettes are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(paletteAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(QStringLiteral("commandPalette"));
    setAccessibleName(tr("Paleta de comandos"));
    // paintEvent() draws the card itself; outside its rounded corners the parent stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedWidth(kWidth);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("commandSearch"));
    m_field->setPlaceholderText(tr("Buscar comando..."));
    m_field->setAccessibleName(tr("Buscar comando"));
    m_field->setClearButtonEnabled(false);
    // The filter sees the field's keys before the line edit does, so it can take the arrows, Enter
    // and Escape.
    m_field->installEventFilter(this);
    setPixelFont(m_field, 14);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("commandList"));
    m_list->setAccessibleName(tr("Comandos"));
    // The keyboard stays in the field; ↑ and ↓ there move through the list.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new CommandDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // The click has made the row current by now, so runCurrent() finds the clicked command.
    connect(m_list, &QListWidget::itemClicked, this, [this] { runCurrent(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    column->addWidget(m_field);
    column->addWidget(m_list);

    connect(m_field, &QLineEdit::textChanged, this, &CommandPalette::filter);
    connect(qApp, &QApplication::focusChanged, this, &CommandPalette::onFocusChanged);
    // The palette is not in a layout of its parent, so it watches the parent's resizes to stay
    // centred.
    if (parent) {
        parent->installEventFilter(this);
    }
    // An explicit hide keeps the palette closed when the parent is shown; otherwise it would
    // appear along with it.
    hide();
}

CommandPalette::~CommandPalette() {
    // Its children, deleted after this destructor has run, give up the keyboard as they go;
    // the change must not reach a palette that is no longer one.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void CommandPalette::setCommands(std::vector<PaletteCommand> commands) {
    // The rows still hold indices into the old vector; filter() rebuilds them at once.
    m_commands = std::move(commands);
    filter();
}

// The words may stand in any order and inside longer words: "tar nova" finds "Nova tarefa". An
// empty query, or one of spaces alone, has no words and matches every name.
bool CommandPalette::matches(const QString& name, const QString& query) {
    const QString haystack = folded(name);
    const QStringList words = folded(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (!haystack.contains(word)) {
            return false;
        }
    }
    return true;
}

// Rebuilds the rows from scratch, in the order of m_commands. The height is 32 a row plus 4: three
// matches give 100, twenty-five give 324 (ten rows), and none still gives 36, the room of one row.
void CommandPalette::filter() {
    m_list->clear();
    const QString query = m_field->text();
    for (std::size_t i = 0; i < m_commands.size(); ++i) {
        const PaletteCommand& command = m_commands[i];
        if (!matches(command.name, query)) {
            continue;
        }
        // Given the list as parent, the item appends itself and belongs to the list, whose clear()
        // deletes it.
        auto* item = new QListWidgetItem(command.name, m_list);
        item->setData(kKeysRole, command.keys);
        item->setData(kCommandRole, static_cast<int>(i));
        // A screen reader says the keys along with the name.
        item->setData(Qt::AccessibleTextRole,
                      command.keys.isEmpty() ? command.name
                                             : command.name + QStringLiteral(", ") + command.keys);
    }
    // The first match becomes current, so Enter works straight after typing. With no match there
    // is no current row and Enter does nothing.
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
    }
    // As tall as what is found, up to kVisibleRows; past that the list scrolls.
    m_list->setFixedHeight(std::clamp(m_list->count(), 1, kVisibleRows) * kRowHeight + 4);
    // While hidden there is nothing to move; open() places the palette before showing it.
    if (isVisible()) {
        place();
    }
}

QStringList CommandPalette::shownNames() const {
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i) {
        names << m_list->item(i)->text();
    }
    return names;
}

void CommandPalette::open() {
    // Already open: the search text and the widget to return to stay as they are, and only the
    // keyboard comes back to the field.
    if (isVisible()) {
        m_field->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // Read before the field takes the focus. A QPointer, since that widget may be deleted while
    // the palette is open.
    m_returnTo = (focus && !isAncestorOf(focus)) ? focus : nullptr;
    m_field->clear();
    // Clearing a field that is already empty emits no textChanged, so the list is rebuilt here
    // too; this puts the choice back on the first row.
    filter();
    // Colours are read at each opening, which picks up a theme changed since the last one.
    applyTheme();
    place();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
}

void CommandPalette::dismiss() {
    // Taken first: hiding moves the keyboard, which must not count as leaving on its own.
    const QPointer<QWidget> back = m_returnTo;
    m_returnTo = nullptr;
    hide();
    // The widget may have been deleted, hidden or disabled meanwhile; then the keyboard stays
    // where hiding left it.
    if (back && back->isVisible() && back->isEnabled()) {
        back->setFocus(Qt::OtherFocusReason);
    }
}

void CommandPalette::runCurrent() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item) {
        return;
    }
    const auto index = static_cast<std::size_t>(item->data(kCommandRole).toInt());
    if (index >= m_commands.size()) {
        return;
    }
    // A copy, because m_commands may be replaced before the timer fires. The timer is tied to this
    // palette: if the palette is destroyed first, the command does not run.
    const std::function<void()> run = m_commands[index].run;
    dismiss();
    // Once the key has been handled: a command may open a dialog of its own, or replace the
    // whole screen with this palette in it.
    QTimer::singleShot(0, this, [run] {
        // Calling an empty std::function would throw; a command without one just closes the
        // palette.
        if (run) {
            run();
        }
    });
}

void CommandPalette::place() {
    QWidget* host = parentWidget();
    if (!host) {
        return;
    }
    // Sets the height from the layout; the width is then fixed separately. A host 1000 wide gives
    // 520 at x = 240, and one 400 wide gives 384 at x = 8. Below 216 the width stays at 200.
    adjustSize();
    const int width = std::min(kWidth, host->width() - 16);
    setFixedWidth(std::max(200, width));
    move((host->width() - this->width()) / 2, kTopGap);
}

void CommandPalette::applyTheme() {
    const Theme& theme = Theme::current();
    QPalette pal = palette();
    // A clear base lets the card painted by paintEvent() show through the list.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, theme.bodyText);
    pal.setColor(QPalette::PlaceholderText, theme.smallText);
    m_list->setPalette(pal);
    QPalette fieldPal = m_field->palette();
    fieldPal.setColor(QPalette::Text, theme.bodyText);
    fieldPal.setColor(QPalette::PlaceholderText, theme.smallText);
    m_field->setPalette(fieldPal);
}

void CommandPalette::onFocusChanged(QWidget* /*old*/, QWidget* now) {
    // The keyboard went elsewhere (a click on the window, say): the palette closes and leaves
    // the keyboard there.
    if (isVisible() && now && now != this && !isAncestorOf(now)) {
        // Forgotten, so that no later dismiss() pulls the keyboard back here. A null `now`, as
        // when the application loses the focus, does not get this far and leaves the palette open.
        m_returnTo = nullptr;
        hide();
    }
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed: it still goes on to the parent.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int rows = m_list->count();
        const int row = m_list->currentRow();
        switch (key->key()) {
        case Qt::Key_Escape:
            dismiss();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            runCurrent();
            return true;
        // The choice stops at either end instead of wrapping. The key is consumed even there, so
        // the line edit never acts on it.
        case Qt::Key_Down:
            if (row + 1 < rows) {
                m_list->setCurrentRow(row + 1);
            }
            return true;
        case Qt::Key_Up:
            if (row > 0) {
                m_list->setCurrentRow(row - 1);
            }
            return true;
        // Moves by ten rows and stops at the last: of 25 rows, from row 3 to 13, 23 and then 24.
        // An empty list has no row to choose, hence the check.
        case Qt::Key_PageDown:
            if (rows > 0) {
                m_list->setCurrentRow(std::min(rows - 1, row + kVisibleRows));
            }
            return true;
        case Qt::Key_PageUp:
            if (rows > 0) {
                m_list->setCurrentRow(std::max(0, row - kVisibleRows));
            }
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPalette::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The half-pixel inset puts the edge on pixel centres, where a one-pixel line comes out sharp.
    paintCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius,
              withAlpha(Theme::current().primary, 0.55));
}

} // namespace quillbox
