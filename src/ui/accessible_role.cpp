/*
 * Makes a widget report a chosen accessible role, and gives line edits a named clear button. The
 * role is kept as a dynamic property on the widget, which a factory installed once per process
 * reads when Qt builds the accessible interface, so the property must be set before that query. A
 * visible field gets its button at once; otherwise a helper object waits for a show event or a
 * timer.
 */
#include "ui/accessible_role.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace quillbox {

namespace {

constexpr char kRoleProperty[] = "quillboxAccessibleRole";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
    }
};

// Null for an object without the property lets Qt's other factories handle it, so unmarked widgets
// keep their usual interface.
QAccessibleInterface* roleFactory(const QString& /*key*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new RoleAccessible(widget, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kRoleProperty, int(role));
    // Qt may have made the interface already (QLabel does, as it sets its text); the next
    // query makes it again, with the role.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    // A label already exposed as StaticText and now given Link differs here and is dropped; an
    // interface with the right role is kept.
    if (made && made->role() != role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void nameClearButton(QLineEdit* field, const QString& name) {
    // The clear button exists as a child only once enabled, so this has to run after
    // setClearButtonEnabled(true).
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        button->setAccessibleName(name);
    }
}

namespace {

// Long enough for a workspace's first rows to be on screen at start.
constexpr int kClearButtonDelayMs = 400;

class ClearButtonSetup : public QObject {
public:
    ClearButtonSetup(QLineEdit* field, const QString& name)
        : QObject(field), m_field(field), m_name(name) {
        field->installEventFilter(this);
        QTimer::singleShot(kClearButtonDelayMs, this, [this] { setUp(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && event->type() == QEvent::Show) {
            setUp();
        }
        return false;
    }

private:
    void setUp() {
        if (m_done) {
            return;
        }
        // deleteLater() leaves this object alive until the event loop runs, so the timer could
        // still fire; the flag makes that second call do nothing.
        m_done = true;
        m_field->removeEventFilter(this);
        m_field->setClearButtonEnabled(true);
        nameClearButton(m_field, m_name);
        deleteLater();
    }

    QLineEdit* m_field;
    QString m_name;
    bool m_done = false;
};

} // namespace

void enableClearButtonSoon(QLineEdit* field, const QString& name) {
    if (field->isVisible()) {
        field->setClearButtonEnabled(true);
        nameClearButton(field, name);
        return;
    }
    // The field is the QObject parent and deletes the helper if it is destroyed first.
    new ClearButtonSetup(field, name);
}

} // namespace quillbox
