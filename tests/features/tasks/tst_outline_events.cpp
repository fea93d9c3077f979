#include "fakes.h"
#include "reader_outline.h"
#include "running_app.h"

#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/task_list_page.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// One event as a reader would get it: what it is about, read when it was sent.
struct Told {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    QAccessible::State changed; // for state changes
};
std::vector<Told> g_told;

void record(QAccessibleEvent* event) {
    QAccessibleInterface* a = event->accessibleInterface();
    if (!a) {
        return;
    }
    Told t{event->type(), a->role(), a->text(QAccessible::Name), {}};
    if (event->type() == QAccessible::StateChanged) {
        t.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    }
    g_told.push_back(t);
}

// The names of the rows (tree items) told of by events of this type.
QStringList rowsTold(QAccessible::Event type) {
    QStringList names;
    for (const Told& t : g_told) {
        if (t.type == type && t.role == QAccessible::TreeItem) {
            names << t.name;
        }
    }
    return names;
}

} // namespace

// The events screen readers get while the keyboard works in the outline, recorded in place
// of Qt's AT-SPI bridge. Qt sends events only while assistive technology is on, so this runs
// in an accessibility session (tests/support/accessibility_session.sh).
class TstOutlineEvents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5'000)) {
            // Inside the session the bridge must come up; run alone, there is nothing to hear.
            QVERIFY2(qEnvironmentVariableIsEmpty("QUILLBOX_IN_A11Y_SESSION"),
                     "Qt's accessibility bridge did not start on the session's bus");
            QSKIP("no accessibility bus: run through accessibility_session.sh");
        }
    }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
        m_app =
            std::make_unique<RunningApp>(ThemeMode::Dark, m_dir->filePath("w.qbxdb"), *m_folders);
        QVERIFY(m_app->showLoaded());
        fillReaderOutline(*m_app);
    }
    void cleanup() {
        QAccessible::installUpdateHandler(nullptr);
        m_app.reset();
        m_dir.reset();
    }

    // Each row key tells the row's new state; moving tells the new row as focused, so a
    // reader hears its title.
    void outlineKeys_tellTheRow() {
        OutlineView* view = &outlineOf(*m_app);
        view->focusRow(0);
        QTRY_VERIFY(view->editor()->hasFocus());
        listen();

        QTest::keyClick(view->editor(), Qt::Key_Down);
        QTest::keyClick(view->editor(), Qt::Key_Down);
        QTest::keyClick(view->editor(), Qt::Key_Up);
        QCOMPARE(rowsTold(QAccessible::Focus), QStringList({"Integral", "Leite", "Integral"}));
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(view)->focusChild();
        QVERIFY(focused && focused->state().focused);
        QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Integral"));

        g_told.clear();
        QTest::keyClick(view->editor(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!g_told.empty());
        QCOMPARE(g_told.front().type, QAccessible::StateChanged);
        QVERIFY(g_told.front().changed.checked);
        QVERIFY(focused->state().checked);
        QCOMPARE(rowsTold(QAccessible::DescriptionChanged), QStringList("Integral"));

        g_told.clear();
        QTest::keyClick(view->editor(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(rowsTold(QAccessible::DescriptionChanged), QStringList("Integral"));
        QCOMPARE(focused->text(QAccessible::Description), QStringLiteral("concluída, nível 1"));

        // Back under its task, then that task folded from its own row.
        QTest::keyClick(view->editor(), Qt::Key_Tab);
        QTest::keyClick(view->editor(), Qt::Key_Up);
        g_told.clear();
        QTest::keyClick(view->editor(), Qt::Key_Period, Qt::ControlModifier);
        bool foldTold = false;
        for (const Told& t : g_told) {
            foldTold |= t.type == QAccessible::StateChanged && t.name == "Comprar pão" &&
                        t.changed.collapsed && t.changed.expanded;
        }
        QVERIFY(foldTold);
        QCOMPARE(rowsTold(QAccessible::DescriptionChanged), QStringList("Comprar pão"));

        g_told.clear();
        QTest::keyClicks(view->editor(), QStringLiteral("s"));
        QVERIFY(view->editor()->text().contains('s'));
        QCOMPARE(rowsTold(QAccessible::NameChanged), QStringList(view->editor()->text()));
    }

    // Coming into the outline from elsewhere and switching projects are told too: the row
    // after Qt's own news of the text field, the project's name before its first row.
    void outlineEntryAndProjectSwitch_told() {
        WorkspaceController& c = m_app->controller();
        c.addProject();
        c.renameProject(1, QStringLiteral("Beta"));
        c.addTask();
        c.edit(c.document().currentTasks()[0].id, QStringLiteral("Regar"));
        OutlineView* view = &outlineOf(*m_app);
        view->focusRow(0);
        QTRY_VERIFY(view->editor()->hasFocus());
        listen();

        c.document().selectProject(0);
        QTRY_VERIFY(!rowsTold(QAccessible::Focus).isEmpty());
        QStringList sequence;
        for (const Told& t : g_told) {
            if (t.type == QAccessible::Focus || t.type == QAccessible::NameChanged) {
                sequence << t.name;
            }
        }
        QVERIFY2(sequence.contains("Alfa"), qPrintable(sequence.join('|')));
        QCOMPARE(sequence.last(), QStringLiteral("Comprar pão"));
        QVERIFY(sequence.lastIndexOf("Alfa") < sequence.lastIndexOf("Comprar pão"));

        // The keyboard comes back from the project list: the row is the last thing focused.
        m_app->page().sidebar()->findChild<ProjectListView*>()->setFocus();
        g_told.clear();
        view->focusRow(1);
        QTRY_VERIFY(!rowsTold(QAccessible::Focus).isEmpty());
        QCOMPARE(g_told.back().type, QAccessible::Focus);
        QCOMPARE(g_told.back().name, QStringLiteral("Integral"));
    }

private:
    // From here on events are recorded rather than sent to the bridge.
    static void listen() {
        QAccessible::installUpdateHandler(record);
        g_told.clear();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
    std::unique_ptr<RunningApp> m_app;
};

QTEST_MAIN(TstOutlineEvents)
#include "tst_outline_events.moc"
