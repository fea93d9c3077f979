/*
 * Presents the painted project rows and their two painted buttons to assistive technology as
 * accessible objects, since none of them is a widget. The factory makes the list object for a
 * ProjectListView; that object makes row objects when asked for a child and remembers them by
 * project id, and a row registers its two buttons while it is constructed. Rows and buttons keep
 * only a guarded view pointer and a persistent index, so names, rectangles and states are read at
 * the moment of the call. Pressing one emits the view's own request signals, as a click does.
 * Ownership runs downwards: the list deletes its rows, a row its buttons.
 */
#include "features/projects/project_list_accessible.h"

#include "features/projects/project_list_view.h"
#include "workspace/project_list_model.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

#include <utility>

namespace quillbox {

namespace {

// The texts of the row's painted buttons; their tooltips say the same.
QString buttonName(ProjectListView::Part part) {
    // The translation context is the view's, so the tooltip and the spoken name share one
    // translation.
    return part == ProjectListView::Part::RenameButton
               ? QCoreApplication::translate("ProjectListView", "Renomear")
               : QCoreApplication::translate("ProjectListView", "Excluir projeto");
}

// Takes a rectangle in viewport coordinates, which is what visualRect() and rowLayout() give. Only
// the corner needs mapping; the size is the same on screen.
QRect toScreen(const ProjectListView& view, const QRect& rect) {
    return {view.viewport()->mapToGlobal(rect.topLeft()), rect.size()};
}

// Common ground of the painted parts: a view and a row that follows the model.
class PaintedPart : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The index is stored as a persistent one: it follows its project when rows are inserted or
    // moved above it and turns invalid when the row is removed.
    PaintedPart(ProjectListView& view, const QModelIndex& index) : m_view(&view), m_index(index) {}

    // False once the view is destroyed or the row is gone. A screen reader may still hold the
    // interface then, so methods that use the view or the row check this first.
    bool isValid() const override { return m_view && m_index.isValid(); }
    // With no QObject behind a part, Qt has no object whose destruction would clean it up; whoever
    // registered the interface has to delete it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    // The cast matters because the result is a void pointer: the action interface is the second
    // base class and sits at another address than the first. Without this override the press
    // action would not be offered.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QPersistentModelIndex& index() const { return m_index; }

protected:
    QPointer<ProjectListView> m_view;
    QPersistentModelIndex m_index;
};

// The row is held as a bare pointer. That works because the row's destructor deletes its buttons,
// so a button never outlives its parent.
class ProjectButtonAccessible : public PaintedPart {
public:
    ProjectButtonAccessible(ProjectListView& view, const QModelIndex& index,
                            ProjectListView::Part part, QAccessibleInterface* row)
        : PaintedPart(view, index), m_part(part), m_row(row) {}

    QAccessibleInterface* parent() const override { return m_row; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? buttonName(m_part) : QString();
    }
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // Asks by the current row number, so scrolling and rows inserted above are taken into
        // account and the rectangle matches the painted button.
        const ProjectListView::RowLayout l = m_view->rowLayout(m_index.row());
        return toScreen(*m_view, m_part == ProjectListView::Part::RenameButton ? l.renameButton
                                                                               : l.deleteButton);
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = !isValid();
        return s;
    }
    // Sends the same signal as a mouse click on the painted button, with the row the project has
    // now rather than the one it had when this object was made.
    void doAction(const QString& name) override {
        if (!isValid() || name != pressAction()) {
            return;
        }
        if (m_part == ProjectListView::Part::RenameButton) {
            emit m_view->renameRequested(m_index.row());
        } else {
            emit m_view->deleteRequested(m_index.row());
        }
    }

private:
    ProjectListView::Part m_part;
    QAccessibleInterface* m_row;
};

class ProjectRowAccessible : public PaintedPart {
public:
    ProjectRowAccessible(ProjectListView& view, const QModelIndex& index)
        : PaintedPart(view, index) {
        // The order fixes the child numbers: 0 is rename, 1 is delete, as painted from left to
        // right. The buttons only store `this` here, which is all they may do before the row is
        // fully built.
        for (const auto part :
             {ProjectListView::Part::RenameButton, ProjectListView::Part::DeleteButton}) {
            m_buttons.push_back(QAccessible::registerAccessibleInterface(
                new ProjectButtonAccessible(view, index, part, this)));
        }
    }
    // Registering handed the buttons to Qt's registry, so they are deleted through it by id, not
    // with delete.
    ~ProjectRowAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_buttons)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    QAccessibleInterface* parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < m_buttons.size()
                   ? QAccessible::accessibleInterface(m_buttons[index])
                   : nullptr;
    }
    int childCount() const override { return int(m_buttons.size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < m_buttons.size(); ++i) {
            if (QAccessible::accessibleInterface(m_buttons[i]) == child) {
                return i;
            }
        }
        return -1;
    }
    // Takes screen coordinates, like rect(). Null means the point is on neither button, and the
    // caller then falls back to the row itself.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < m_buttons.size(); ++i) {
            if (child(i)->rect().contains(x, y)) {
                return child(i);
            }
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) {
            return {};
        }
        return m_index.data(Qt::AccessibleTextRole).toString();
    }
    QRect rect() const override {
        return isValid() ? toScreen(*m_view, m_view->visualRect(m_index)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        // Comes from the model, not from the view's selection model, which stays empty because the
        // view runs with NoSelection.
        s.selected = m_index.data(ProjectListModel::SelectedRole).toBool();
        s.focusable = m_view->focusPolicy() != Qt::NoFocus;
        s.focused = s.focusable && m_view->hasFocus() && m_view->currentIndex() == m_index;
        s.offscreen = !m_view->visualRect(m_index).intersects(m_view->viewport()->rect());
        return s;
    }
    void doAction(const QString& name) override {
        if (isValid() && name == pressAction()) {
            emit m_view->selectRequested(m_index.row());
        }
    }

private:
    QList<QAccessible::Id> m_buttons;
};

// Rows are made on demand in child() and then kept, so repeated questions about a project get the
// same object as long as its index holds.
class ProjectListAccessible : public QAccessibleWidget {
public:
    explicit ProjectListAccessible(ProjectListView* view)
        : QAccessibleWidget(view, QAccessible::List) {}
    ~ProjectListAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_rows)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    ProjectListView* view() const { return static_cast<ProjectListView*>(widget()); }

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    // Looks the row up by project id, then checks that the remembered object still points at this
    // index. If a project moves from row 2 to row 3, its persistent index moves too and child(3)
    // returns the same object. After a model reset the old index is invalid, so the old object is
    // deleted and a new one takes its place under the same id.
    QAccessibleInterface* child(int row) const override {
        if (row < 0 || row >= childCount()) {
            return nullptr;
        }
        const QModelIndex index = view()->model()->index(row, 0);
        const QString id = index.data(ProjectListModel::IdRole).toString();
        if (const auto it = m_rows.constFind(id); it != m_rows.cend()) {
            auto* known = static_cast<ProjectRowAccessible*>(QAccessible::accessibleInterface(*it));
            if (known && known->index() == index) {
                return known;
            }
            QAccessible::deleteAccessibleInterface(*it);
        }
        auto* made = new ProjectRowAccessible(*view(), index);
        m_rows.insert(id, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // The cast filters out interfaces that are not rows, such as a button; those and rows already
    // removed give -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const ProjectRowAccessible*>(child);
        return row && row->isValid() ? row->index().row() : -1;
    }
    // Answers with the deepest hit: a button if the point is on one, otherwise the row, or null
    // beside the rows.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        QAccessibleInterface* row = index.isValid() ? child(index.row()) : nullptr;
        if (QAccessibleInterface* button = row ? row->childAt(x, y) : nullptr) {
            return button;
        }
        return row;
    }

private:
    // By project id; a handful of projects, so nothing is ever pruned but the rows replaced.
    mutable QHash<QString, QAccessible::Id> m_rows;
};

// Qt offers factories a class name together with the object; null for other classes lets it go on
// to the next factory.
QAccessibleInterface* projectListFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(ProjectListView::staticMetaObject.className())) {
        if (auto* view = qobject_cast<ProjectListView*>(object)) {
            return new ProjectListAccessible(view);
        }
    }
    return nullptr;
}

} // namespace

void installProjectListAccessibility() {
    // A function-local static is initialised once, so later calls install nothing further.
    static const bool installed = [] {
        QAccessible::installFactory(projectListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace quillbox
