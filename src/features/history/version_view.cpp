/*
 * Shows one opened version read-only: its projects, and the tasks and notes of the chosen one.
 * showVersion takes over the opened content, and showProject fills the outline and the notes from
 * it when the current project changes. A restore acts on the target, a project, task or note, set
 * by the list that last got the keyboard or by activating a row. The button, the shortcut and
 * Enter on a task or note end in requestRestore, which emits the target with its id; the restore
 * itself is left to the receiver.
 */
#include "features/history/version_view.h"

#include "features/history/version_outline_model.h"
#include "ui/list_row_delegate.h"
#include "ui/scrim_dialog.h"
#include "ui/theme.h"
#include "ui/widget_style.h"
#include "workspace/workspace_document.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quillbox {

namespace {

constexpr int kRowHeight = 30;
constexpr int kIndent = 20;
// Roles of the items in the two QListWidgets, for the record's id and its change; the outline has
// a model of its own and takes its roles from VersionOutlineModel.
constexpr int kIdRole = Qt::UserRole + 10;
constexpr int kMarkRole = Qt::UserRole + 11;

// A task row: indented, a box ticked or not, the title, and its changes on the right.
class TaskRowDelegate : public ListRowDelegate {
public:
    explicit TaskRowDelegate(QObject* parent) : ListRowDelegate(kRowHeight, parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Theme& theme = Theme::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QString marks = index.data(VersionOutlineModel::MarksRole).toString();
        const QRectF box = QRectF(option.rect).adjusted(2, 1, -2, -1);
        // The order of this condition matters: paintChosen has to run for each row, as it draws
        // the choice, and only a row it reports as not chosen gets the tint for a changed task.
        // Testing marks first would leave unchanged rows without their choice.
        if (!paintChosen(*painter, option, box) && !marks.isEmpty()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(theme.secondary, 0.08));
            painter->drawRoundedRect(box, 6, 6);
        }
        if (!marks.isEmpty()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(theme.secondary);
            painter->drawRoundedRect(QRectF(box.left(), box.top() + 5, 3, box.height() - 10), 1.5,
                                     1.5);
        }
        const int level = index.data(VersionOutlineModel::LevelRole).toInt();
        const bool done = index.data(VersionOutlineModel::DoneRole).toBool();
        // Each level moves the box 20 pixels to the right: at level 2 it starts 12 + 40 = 52
        // pixels into the row. The box is 14 wide and the title starts 24 after its left edge,
        // which leaves a gap of 10.
        const int left = option.rect.left() + 12 + level * kIndent;
        const QRectF check(left, option.rect.center().y() - 7, 14, 14);
        painter->setPen(QPen(done ? theme.primary : theme.smallText, 1.5));
        painter->setBrush(done ? theme.primary : Qt::transparent);
        painter->drawRoundedRect(check, 3, 3);
        if (done) {
            painter->setPen(QPen(Qt::white, 1.8));
            painter->drawPolyline(QPolygonF{check.topLeft() + QPointF(3, 7.5),
                                            check.topLeft() + QPointF(6, 10.5),
                                            check.topLeft() + QPointF(11, 4)});
        }
        QFont marksFont = option.font;
        marksFont.setPixelSize(11);
        // The room for the changes is taken from the title's, so a long title is shortened before
        // it runs into them. In a row 400 wide starting at 0, a title at level 0 starts at 36 and
        // has 399 - 12 - 36 = 351 pixels, or 295 when the changes are 40 wide and take 56.
        const int marksWidth =
            marks.isEmpty() ? 0 : QFontMetrics(marksFont).horizontalAdvance(marks) + 16;
        const QRect text(left + 24, option.rect.top(),
                         option.rect.right() - 12 - marksWidth - (left + 24), option.rect.height());
        QFont titleFont = option.font;
        titleFont.setStrikeOut(done);
        painter->setFont(titleFont);
        painter->setPen(done ? theme.smallText : theme.bodyText);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(titleFont).elidedText(index.data().toString(),
                                                             Qt::ElideRight, text.width()));
        if (!marks.isEmpty()) {
            painter->setFont(marksFont);
            painter->setPen(theme.secondary);
            painter->drawText(option.rect.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter,
                              marks);
        }
        painter->restore();
    }
};

// A project or note row: its text, its change dimmed on the right, the choice as in the
// outline.
class RecordDelegate : public ListRowDelegate {
public:
    explicit RecordDelegate(QObject* parent) : ListRowDelegate(kRowHeight, parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Theme& theme = Theme::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintChosen(*painter, option, QRectF(option.rect).adjusted(2, 1, -2, -1));
        const QString mark = index.data(kMarkRole).toString();
        QFont markFont = option.font;
        markFont.setPixelSize(11);
        const int markWidth =
            mark.isEmpty() ? 0 : QFontMetrics(markFont).horizontalAdvance(mark) + 12;
        const QRect text = option.rect.adjusted(12, 0, -12 - markWidth, 0);
        painter->setFont(option.font);
        painter->setPen(theme.bodyText);
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        if (!mark.isEmpty()) {
            painter->setFont(markFont);
            painter->setPen(theme.secondary);
            painter->drawText(option.rect.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter,
                              mark);
        }
        painter->restore();
    }
};

QListWidget* makeList(const QString& objectName, const QString& accessibleName, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setAccessibleName(accessibleName);
    list->setFrameShape(QFrame::NoFrame);
    list->setUniformItemSizes(true);
    list->viewport()->setAutoFillBackground(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setItemDelegate does not take ownership, so the list is made the delegate's parent and
    // deletes it.
    list->setItemDelegate(new RecordDelegate(list));
    return list;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    setPixelFont(label, 12, QFont::DemiBold);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::current().smallText);
    label->setPalette(palette);
    return label;
}

// The item's text with its change, as a list shows and a reader says it.
void addItem(QListWidget* list, const QString& text, const std::string& id, const QString& mark) {
    const QString shown =
        text.isEmpty() ? QCoreApplication::translate("VersionView", "(sem texto)") : text;
    // Made with the list as its parent, the item is appended to it at once and owned by it.
    auto* item = new QListWidgetItem(shown, list);
    item->setData(kIdRole, QString::fromStdString(id));
    item->setData(kMarkRole, mark);
    // The mark is only painted by the delegate, so the accessible text has to carry it: an edited
    // note "Compras" reads "Compras, editada".
    item->setData(Qt::AccessibleTextRole,
                  mark.isEmpty() ? shown : shown + QStringLiteral(", ") + mark);
}

} // namespace

VersionView::VersionView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("versionView"));
    buildParts();
    layOut();
    connectParts();
}

// The parts stay made in this order: Tab goes through widgets in the order they were made.
void VersionView::buildParts() {
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("versionTitle"));
    setPixelFont(m_title, 16, QFont::DemiBold);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("versionSummary"));
    m_summary->setWordWrap(true);
    setPixelFont(m_summary, 13);

    m_projects = makeList(QStringLiteral("versionProjects"), tr("Projetos desta versão"), this);
    m_projects->setFixedWidth(200);
    m_outlineModel = new VersionOutlineModel(this);
    m_outline = new QListView(this);
    m_outline->setObjectName(QStringLiteral("versionOutline"));
    m_outline->setAccessibleName(tr("Tarefas do projeto nesta versão"));
    m_outline->setModel(m_outlineModel);
    m_outline->setItemDelegate(new TaskRowDelegate(m_outline));
    m_outline->setUniformItemSizes(true);
    m_outline->setFrameShape(QFrame::NoFrame);
    m_outline->viewport()->setAutoFillBackground(false);
    m_outline->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes = makeList(QStringLiteral("versionNotes"), tr("Notas do projeto nesta versão"), this);
    m_notes->setFixedHeight(110);

    // Made before m_workspace, so Tab reaches it first, although layOut puts it to the right of
    // that button.
    m_restore = new QPushButton(tr("Trazer de volta o projeto"), this);
    m_restore->setObjectName(QStringLiteral("restoreButton"));
    ScrimDialog::makeFilled(m_restore);
    m_workspace = new QPushButton(tr("Restaurar o workspace inteiro"), this);
    m_workspace->setObjectName(QStringLiteral("restoreWorkspaceButton"));
    ScrimDialog::makeText(m_workspace);
}

// Title and summary above; the projects at the left, the chosen one's tasks and notes at the
// right; the hint and the two buttons below.
void VersionView::layOut() {
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(heading(tr("Tarefas"), this));
    right->addWidget(m_outline, 1);
    right->addWidget(heading(tr("Notas"), this));
    right->addWidget(m_notes);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(heading(tr("Projetos"), this));
    left->addWidget(m_projects, 1);
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addLayout(left);
    body->addLayout(right, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(new QLabel(tr("Enter ou Ctrl+R traz de volta; Esc volta à lista"), this));
    actions->addStretch(1);
    actions->addWidget(m_workspace);
    actions->addWidget(m_restore);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_title);
    column->addWidget(m_summary);
    column->addLayout(body, 1);
    column->addLayout(actions);
}

void VersionView::connectParts() {
    connect(m_projects, &QListWidget::currentRowChanged, this, &VersionView::showProject);
    // Enter in the project list goes on to its tasks; on a task or note it brings it back.
    connect(m_projects, &QListWidget::activated, this, [this] { m_outline->setFocus(); });
    connect(m_outline, &QListView::activated, this, [this] {
        // The activation names its target itself instead of relying on the focus, and does so
        // before requestRestore, which reads the target to find the id.
        setTarget(Target::Task);
        requestRestore();
    });
    connect(m_notes, &QListWidget::activated, this, [this] {
        setTarget(Target::Note);
        requestRestore();
    });
    connect(m_restore, &QPushButton::clicked, this, &VersionView::requestRestore);
    connect(m_workspace, &QPushButton::clicked, this, &VersionView::restoreWorkspaceRequested);
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // With this context the shortcut works only while the keyboard is in this view, not while it
    // is in the list of versions.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, &VersionView::requestRestore);
    for (QWidget* list : {static_cast<QWidget*>(m_projects), static_cast<QWidget*>(m_outline),
                          static_cast<QWidget*>(m_notes)}) {
        list->installEventFilter(this);
    }
}

// The content and its changes must not be null, as both are dereferenced;
// HistoryScreen::openVersion checks the content before calling. m_opened holds them for as long as
// they are shown, because the outline model keeps pointers into them.
void VersionView::showVersion(VersionHistoryModel::Opened opened, const QString& label,
                              const QString& summary) {
    m_opened = std::move(opened);
    m_label = label;
    m_title->setText(tr("Versão de %1").arg(label));
    m_summary->setText(summary);
    m_projects->clear();
    for (const Project& project : m_opened.content->projects) {
        QString mark;
        if (const auto found = m_opened.changes->projectMarks.find(project.id);
            found != m_opened.changes->projectMarks.end()) {
            mark = found->second == VersionDiff::RecordChange::Added ? tr("novo") : tr("renomeado");
        }
        addItem(m_projects, QString::fromStdString(project.name), project.id, mark);
    }
    m_projects->setCurrentRow(m_projects->count() > 0 ? 0 : -1);
    // setCurrentRow signals only when the row changes, so a version without projects, already at
    // -1, would not reach showProject through it. The direct call makes the outline and the notes
    // match in either case; with projects it fills the same rows again.
    showProject(m_projects->currentRow());
    // Comes last, since setTarget enables the button by whether the current project has an id.
    setTarget(Target::Project);
}

void VersionView::focusFirst() {
    m_projects->setFocus(Qt::OtherFocusReason);
}

// The rows of m_projects were added in the order of content->projects, so the row is the index. A
// row of -1 or no content gives a null project, which empties the outline and the notes.
void VersionView::showProject(int row) {
    const Project* project =
        row >= 0 && m_opened.content && std::size_t(row) < m_opened.content->projects.size()
            ? &m_opened.content->projects[std::size_t(row)]
            : nullptr;
    m_outlineModel->setProject(project, m_opened.changes.get());
    if (m_outlineModel->rowCount() > 0) {
        // The model's reset drops the current index; choosing the first task gives the Task target
        // something to act on as soon as the outline gets the keyboard.
        m_outline->setCurrentIndex(m_outlineModel->index(0));
    }
    m_notes->clear();
    if (!project) {
        return;
    }
    // The content holds the notes of the whole version in raw form, so they are read here on each
    // change of project and only those under this project's id are listed.
    for (const auto& [projectId, notes] : readStoredNotes(m_opened.content->notesRaw).notes) {
        if (projectId != project->id) {
            continue;
        }
        for (const Note& note : notes) {
            QString mark;
            if (const auto found = m_opened.changes->noteMarks.find(note.id);
                found != m_opened.changes->noteMarks.end()) {
                mark =
                    found->second == VersionDiff::RecordChange::Added ? tr("nova") : tr("editada");
            }
            // Only the first line is listed: a note with the lines "Compras" and "leite" shows
            // "Compras". A note that is empty or starts with a line break gives an empty text,
            // which addItem replaces.
            const QString text = QString::fromStdString(note.text).section(QLatin1Char('\n'), 0, 0);
            addItem(m_notes, text, note.id, mark);
        }
    }
    if (m_notes->count() > 0) {
        m_notes->setCurrentRow(0);
    }
}

// An empty id means there is nothing to bring back, and setTarget and requestRestore both rely on
// that. The outline needs no check for a current task, since an invalid index gives an invalid
// QVariant, which turns into an empty string.
std::string VersionView::targetId() const {
    switch (m_target) {
    case Target::Project:
        if (const QListWidgetItem* item = m_projects->currentItem()) {
            return item->data(kIdRole).toString().toStdString();
        }
        break;
    case Target::Task:
        return m_outline->currentIndex().data(VersionOutlineModel::IdRole).toString().toStdString();
    case Target::Note:
        if (const QListWidgetItem* item = m_notes->currentItem()) {
            return item->data(kIdRole).toString().toStdString();
        }
        break;
    }
    return {};
}

void VersionView::setTarget(Target target) {
    m_target = target;
    switch (target) {
    case Target::Project:
        m_restore->setText(tr("Trazer de volta o projeto"));
        break;
    case Target::Task:
        m_restore->setText(tr("Trazer de volta a tarefa"));
        break;
    case Target::Note:
        m_restore->setText(tr("Trazer de volta a nota"));
        break;
    }
    // targetId reads m_target, so the new target has to be stored before this.
    m_restore->setEnabled(!targetId().empty());
}

void VersionView::requestRestore() {
    const std::string id = targetId();
    // The shortcut does not go through the button, so a disabled button does not stop it; this
    // check does.
    if (!id.empty()) {
        emit restoreRequested(m_target, id);
    }
}

bool VersionView::eventFilter(QObject* watched, QEvent* event) {
    // The button acts on the list the keyboard was in last.
    if (event->type() == QEvent::FocusIn) {
        // The filter is installed on the three lists alone, so what is neither the outline nor the
        // notes is the project list. Moving on to the button sets no target, which is why pressing
        // it still finds the one from before.
        setTarget(watched == m_outline ? Target::Task
                  : watched == m_notes ? Target::Note
                                       : Target::Project);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillbox
