/*
 * Gives screen readers a tree for the outline widget and one item for each painted row they ask
 * about or the editor enters. outlineFactory makes the tree when Qt asks for the view's interface;
 * the tree gets its children from OutlineAccessibility::row(), which creates, registers and caches
 * them by task id. Rows answer queries live from the model and pass actions on to the view and its
 * controller. Each row also holds a snapshot of what was last told, which rowsChanged() compares
 * with the model to pick the events to send. Qt's registry holds the row interfaces, so the cache
 * stores only their ids and removes them through QAccessible.
 */
#include "features/tasks/outline_accessible.h"

#include "features/tasks/outline_view.h"
#include "workspace/outline_model.h"
#include "workspace/visible_outline_model.h"
#include "workspace/workspace_controller.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPersistentModelIndex>

#include <algorithm>
#include <utility>

namespace quillbox {

namespace {

// Row interfaces kept at most; a reader walking a long outline makes them all, so beyond
// this the cache starts again.
constexpr qsizetype kMaxRows = 2000;

QString tr(const char* text) {
    return QCoreApplication::translate("OutlineAccessibility", text);
}

// What a row tells; kept per row to know what changed.
struct RowFacts {
    QString title;
    bool done = false;
    qlonglong level = 0;
    bool hasChildren = false;
    bool collapsed = false;

    // The initialisers are matched to the fields by position, so the order here must stay that of
    // the declarations above.
    static RowFacts of(const QModelIndex& index) {
        return {index.data(OutlineModel::TitleRole).toString(),
                index.data(OutlineModel::CompletedRole).toBool(),
                index.data(OutlineModel::IndentLevelRole).toLongLong(),
                index.data(VisibleOutlineModel::HasChildrenRole).toBool(),
                index.data(VisibleOutlineModel::CollapsedRole).toBool()};
    }

    // The level counts from 1 for readers. Qt's AT-SPI bridge carries neither object
    // attributes nor expanded-state events, so level and fold are told here as well.
    QString description() const {
        // A finished top-level task has level 0 and reads "concluída, nível 1"; with folded
        // subtasks it becomes "concluída, nível 1, recolhida". The collapsed flag is ignored for a
        // task without children.
        QString text = (done ? tr("concluída, nível %1") : tr("pendente, nível %1")).arg(level + 1);
        if (hasChildren) {
            text += collapsed ? tr(", recolhida") : tr(", expandida");
        }
        return text;
    }
};

class TaskRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The snapshot is taken at creation, so the first rowsChanged() already has something to
    // compare with.
    TaskRowAccessible(OutlineView& view, const QModelIndex& index)
        : m_view(&view), m_index(index), m_told(RowFacts::of(index)) {}

    const QPersistentModelIndex& index() const { return m_index; }
    RowFacts& told() { return m_told; }

    // The pointer turns null when the view is destroyed, and the persistent index turns invalid
    // when its row is removed or the model is reset. A reader may still hold the interface then,
    // so the methods that read the row check this first.
    bool isValid() const override { return m_view && m_index.isValid(); }
    // A painted row has no QObject, so Qt cannot find its interface by object;
    // OutlineAccessibility keeps the registered id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            return m_index.data(OutlineModel::TitleRole).toString();
        case QAccessible::Description:
            return RowFacts::of(m_index).description();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // visualRect() is in viewport coordinates, hence the mapping through the viewport and not
        // the view, whose margins would shift the result.
        const QRect r = m_view->visualRect(m_index);
        return {m_view->viewport()->mapToGlobal(r.topLeft()), r.size()};
    }

    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const RowFacts facts = RowFacts::of(m_index);
        const int row = m_index.row();
        // There is one editor for all rows, so at most the row it is bound to can report the
        // focus.
        const bool onEditor = m_view->editorRow() == row;
        s.focusable = true;
        s.selectable = true;
        s.focused = onEditor && m_view->editor()->hasFocus();
        if (m_view->hasRowSelection()) {
            const auto [first, last] = m_view->selectedRows();
            // Both ends are included: with rows 2 to 4 selected, rows 2, 3 and 4 report it.
            // Without a row selection, the editor's row counts as the selected one.
            s.selected = row >= first && row <= last;
            s.multiSelectable = true;
        } else {
            s.selected = onEditor;
        }
        s.checkable = true;
        s.checked = facts.done;
        s.expandable = facts.hasChildren;
        // For a task without children both expanded and collapsed stay false, whatever the stored
        // fold flag says.
        s.expanded = facts.hasChildren && !facts.collapsed;
        s.collapsed = facts.hasChildren && facts.collapsed;
        s.offscreen = !m_view->visualRect(m_index).intersects(m_view->viewport()->rect());
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action interface is the second base, and the caller gets a bare
        // void pointer, so it must already point at that base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // The painted check box and fold chevron, and moving the keyboard here.
    QStringList actionNames() const override {
        QStringList names{toggleAction(), setFocusAction()};
        if (isValid() && m_index.data(VisibleOutlineModel::HasChildrenRole).toBool()) {
            names << foldAction();
        }
        return names;
    }
    QString localizedActionName(const QString& name) const override {
        if (name == toggleAction()) {
            return tr("Concluir ou reabrir");
        }
        if (name == foldAction()) {
            return tr("Recolher ou expandir");
        }
        // Only the focus action's text is left to Qt; toggle and fold have wording of their own
        // above.
        return QAccessibleActionInterface::localizedActionName(name);
    }
    QString localizedActionDescription(const QString& name) const override {
        return localizedActionName(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == toggleAction()) {
            return {QStringLiteral("Ctrl+D")};
        }
        if (name == foldAction()) {
            return {QStringLiteral("Ctrl+.")};
        }
        return {};
    }
    void doAction(const QString& name) override {
        if (!isValid()) {
            return;
        }
        // The id is copied out before any command runs, because a command can change the model and
        // with it m_index.
        const std::string id = m_index.data(OutlineModel::IdRole).toString().toStdString();
        if (name == toggleAction()) {
            m_view->controller().toggle(id);
        } else if (name == foldAction()) {
            m_view->controller().navigation().toggleFold(id);
        } else if (name == setFocusAction()) {
            m_view->focusRow(m_index.row());
        }
    }

private:
    static QString foldAction() { return QStringLiteral("fold"); }

    QPointer<OutlineView> m_view;
    QPersistentModelIndex m_index;
    RowFacts m_told;
};

// The outline itself: a tree named after the project, whose children are the rows shown.
class OutlineTreeAccessible : public QAccessibleWidget {
public:
    explicit OutlineTreeAccessible(OutlineView* view)
        : QAccessibleWidget(view, QAccessible::Tree) {}

    // The cast holds because outlineFactory builds this interface only for an object that passed
    // qobject_cast.
    OutlineView* view() const { return static_cast<OutlineView*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const WorkspaceController& c = view()->controller();
            const int selected = c.document().selectedIndex();
            // The sign is tested before the cast to size_t, where a negative index would become a
            // huge one. With no valid project selected, the generic name below is used.
            if (selected >= 0 &&
                static_cast<std::size_t>(selected) < c.document().projects().size()) {
                return QString::fromStdString(
                    c.document().projects()[static_cast<std::size_t>(selected)].name);
            }
            return tr("Tarefas");
        }
        if (t == QAccessible::Description) {
            return tr("Tarefas do projeto");
        }
        return QAccessibleWidget::text(t);
    }

    // Children are counted in the visible model, so a child index is a row on show and tasks
    // folded away are not children.
    int childCount() const override { return view()->model()->rowCount(); }
    QAccessibleInterface* child(int index) const override {
        return view()->accessibility().row(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The cast yields null for a null pointer or another kind of interface, and both then give
        // -1.
        const auto* row = dynamic_cast<const TaskRowAccessible*>(child);
        return row && row->isValid() ? row->index().row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (view()->editor()->hasFocus()) {
            return child(view()->editorRow());
        }
        return nullptr;
    }
};

QAccessibleInterface* outlineFactory(const QString& key, QObject* object) {
    // Qt tries the factories with the class name of the object and then of its base classes.
    // Matching only this class's own name, and returning null otherwise, leaves other widgets to
    // their usual interfaces.
    if (key == QLatin1String(OutlineView::staticMetaObject.className())) {
        if (auto* view = qobject_cast<OutlineView*>(object)) {
            return new OutlineTreeAccessible(view);
        }
    }
    return nullptr;
}

} // namespace

OutlineAccessibility::OutlineAccessibility(OutlineView& view) : m_view(view) {}

OutlineAccessibility::~OutlineAccessibility() {
    for (const QAccessible::Id id : std::as_const(m_rows)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

void OutlineAccessibility::install() {
    // The static's initialiser runs on the first call only, so each OutlineView constructor can
    // call this.
    static const bool installed = [] {
        QAccessible::installFactory(outlineFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

bool OutlineAccessibility::listening() const {
    return QAccessible::isActive();
}

QAccessibleInterface* OutlineAccessibility::row(int row) {
    const QAbstractItemModel* model = m_view.model();
    if (!model || row < 0 || row >= model->rowCount()) {
        return nullptr;
    }
    const QModelIndex index = model->index(row, 0);
    const QString id = index.data(OutlineModel::IdRole).toString();
    if (const auto it = m_rows.constFind(id); it != m_rows.cend()) {
        auto* known = static_cast<TaskRowAccessible*>(QAccessible::accessibleInterface(*it));
        // The same id can turn up at another index, or the old index may have died in a model
        // reset. Such an entry must go before a new one is inserted, since overwriting it would
        // lose the id needed to delete its interface.
        if (known && known->index() == index) {
            return known;
        }
        drop(id);
    }
    // With 2000 rows cached, asking for one more deletes them all and the new row starts the cache
    // afresh. Pointers obtained from row() earlier are dead after that.
    if (m_rows.size() >= kMaxRows) {
        reset();
    }
    auto* made = new TaskRowAccessible(m_view, index);
    m_rows.insert(id, QAccessible::registerAccessibleInterface(made));
    return made;
}

void OutlineAccessibility::rowFocused(int row) {
    if (!listening()) {
        return;
    }
    QAccessibleInterface* focused = this->row(row);
    if (!focused) {
        return;
    }
    // The flag is cleared as it is read, so the outline is announced once per switch. If the row
    // did not exist, the return above leaves the flag set for the next focus.
    if (std::exchange(m_announceOutline, false)) {
        QAccessibleEvent outline(&m_view, QAccessible::Focus);
        QAccessible::updateAccessibility(&outline);
    }
    // rowsChanged() skips its work while nobody listens, so a cached snapshot may be old. The
    // focus makes the reader read the row anew, and later differences count from here.
    static_cast<TaskRowAccessible*>(focused)->told() = RowFacts::of(m_view.model()->index(row, 0));
    QAccessibleEvent event(focused, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void OutlineAccessibility::outlineReplaced() {
    // The rows are dropped before the listening check, so those of the former project go even when
    // no reader is active.
    reset();
    if (!listening()) {
        return;
    }
    m_announceOutline = true;
    QAccessibleEvent event(&m_view, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void OutlineAccessibility::rowsChanged(int first, int last) {
    if (!listening() || m_rows.isEmpty()) {
        return;
    }
    // Only rows a reader has seen can have changed for it; they are few.
    const QList<QAccessible::Id> ids = m_rows.values();
    // The loop runs over a copy of the ids and its length depends on the cached rows, not on the
    // size of the changed range. An id whose interface is gone yields null and is skipped.
    for (const QAccessible::Id id : ids) {
        auto* row = static_cast<TaskRowAccessible*>(QAccessible::accessibleInterface(id));
        if (!row || !row->isValid() || row->index().row() < first || row->index().row() > last) {
            continue;
        }
        const RowFacts now = RowFacts::of(row->index());
        const RowFacts before = std::exchange(row->told(), now);
        if (now.title != before.title) {
            QAccessibleEvent event(row, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        // These bits mark which states changed, not their new values. Folding a parent sets both
        // expanded and collapsed; the reader then asks state() for the current ones.
        QAccessible::State changed;
        changed.checked = now.done != before.done;
        changed.expandable = now.hasChildren != before.hasChildren;
        changed.expanded = changed.collapsed =
            changed.expandable || now.collapsed != before.collapsed;
        // Gaining or losing children also sets the expanded bit above, so testing that bit covers
        // expandable too.
        if (changed.checked || changed.expanded) {
            QAccessibleStateChangeEvent event(row, changed);
            QAccessible::updateAccessibility(&event);
        }
        // A change of level has no state bit and is told only here: indenting from level 0 to 1
        // turns "nível 1" into "nível 2".
        if (now.description() != before.description()) {
            QAccessibleEvent event(row, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void OutlineAccessibility::rowsRemoved() {
    // The keys are copied because drop() erases from the hash during the loop. Rows that survive
    // keep their interface, as their persistent indexes follow them to their new positions.
    const QList<QString> ids = m_rows.keys();
    for (const QString& id : ids) {
        const QAccessibleInterface* row = QAccessible::accessibleInterface(m_rows.value(id));
        if (!row || !row->isValid()) {
            drop(id);
        }
    }
}

void OutlineAccessibility::reset() {
    for (const QAccessible::Id id : std::as_const(m_rows)) {
        QAccessible::deleteAccessibleInterface(id);
    }
    m_rows.clear();
}

void OutlineAccessibility::drop(const QString& taskId) {
    if (const auto it = m_rows.find(taskId); it != m_rows.end()) {
        // The interface is deleted before the entry is erased, since the entry holds the only id
        // kept for it here. An unknown task id does nothing.
        QAccessible::deleteAccessibleInterface(*it);
        m_rows.erase(it);
    }
}

} // namespace quillbox
