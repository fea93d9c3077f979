/*
 * Runs the application against a temporary folder and reads its main window through Qt's
 * accessibility interfaces, the same ones a screen reader asks. Each test starts from a newly
 * shown app, fills in what it needs through the controller or the helpers at the end of the class,
 * then compares roles, names and states with literal text. Painted rows and buttons have no widget
 * of their own, so they are reached as children of the list or outline interface and pressed
 * through its actions. Expected names are in Portuguese and have to match the interface text
 * exactly, save for one that is compared by its beginning.
 */
#include "accessible_walk.h"
#include "fakes.h"
#include "reader_outline.h"
#include "running_app.h"

#include "features/notes/note_card.h"
#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/project_search_panel.h"
#include "features/tasks/task_list_page.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

QString accessibleName(QObject* object) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
}

// The roles a person acts on; every one of them needs a name.
bool isInteractive(QAccessible::Role role) {
    // PushButton and Button are two names for one value in Qt, so the painted buttons that report
    // Button are covered by the first case. A role left out here is skipped by the walk, and a
    // control with that role could lose its name without failing the test.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::PageTab:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

// "Role 'name' (objectName)", for failure messages.
QString describe(QAccessibleInterface* a) {
    // A painted row or button has no QObject behind it and gets "-" in the brackets, as in
    // "TreeItem 'Leite' (-)". A widget shows its object name there.
    const QObject* o = a->object();
    return QStringLiteral("%1 '%2' (%3)")
        .arg(QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(a->role())),
             a->text(QAccessible::Name), o ? o->objectName() : QStringLiteral("-"));
}

} // namespace

// What a screen reader is told of the main screen: every control's role and name, and the
// outline's rows with their states (the events are in tst_outline_events).
class TstAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The folder comes first because both the known
    // folders and the database path lie in it, and a new folder means that no test sees what
    // another one saved.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
        m_app =
            std::make_unique<RunningApp>(ThemeMode::Dark, m_dir->filePath("w.qbxdb"), *m_folders);
        QVERIFY(m_app->showLoaded());
    }
    // The app goes before the folder: its database lies in there, and the folder deletes its
    // contents when it is destroyed.
    void cleanup() {
        m_app.reset();
        m_dir.reset();
    }

    // The object names are the lookup keys and the second column is the text a screen reader
    // speaks. Renaming a button's object or its label needs the matching row changed too.
    void iconButtons_named_data() {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::newRow("rename workspace") << "renameWorkspaceButton"
                                          << "Renomear workspace";
        QTest::newRow("add project") << "addProjectButton"
                                     << "Novo projeto";
        QTest::newRow("note palette") << "paletteButton"
                                      << "Alterar cor da nota";
        QTest::newRow("note delete") << "deleteButton"
                                     << "Excluir nota";
        QTest::newRow("no colour") << "colorDot_ff252525"
                                   << "Sem cor";
        QTest::newRow("lime") << "colorDot_42ccff00"
                              << "Lima";
        QTest::newRow("aqua") << "colorDot_4200ffc8"
                              << "Água";
        QTest::newRow("lavender") << "colorDot_42b388ff"
                                  << "Lavanda";
    }
    void iconButtons_named() {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        // The table also holds a note's palette, delete and colour buttons, so a note has to exist
        // before the lookup.
        showNote();
        auto* button = m_app->page().findChild<QAbstractButton*>(objectName);
        QVERIFY(button);
        QCOMPARE(accessibleName(button), name);
    }

    // A walk over the whole window finds no control a person acts on without a name.
    void mainScreen_everyControlNamed() {
        showEverything();
        QStringList unnamed;
        QStringList all;
        walkAccessibles(QAccessible::queryAccessibleInterface(&m_app->window),
                        [&](QAccessibleInterface* a) {
                            if (!isInteractive(a->role())) {
                                return;
                            }
                            // The description is kept for named controls as well, because the
                            // check on what the walk reached searches this list for whole entries.
                            all << describe(a);
                            const QString name = a->text(QAccessible::Name);
                            // Blanks around a name count as a fault too: "  " trims to nothing,
                            // and " Lima" differs from its trimmed form "Lima". Both end up in the
                            // list of unnamed controls.
                            if (name.trimmed().isEmpty() || name != name.trimmed()) {
                                unnamed << describe(a);
                            }
                        });
        // The walk reaches the painted rows and the panels, not just the window's top.
        QVERIFY2(all.contains("TreeItem 'Leite' (-)") && all.contains("Button 'Renomear' (-)") &&
                     all.contains("EditableText 'Texto da nota' (noteField)"),
                 qPrintable(all.join('\n')));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
    }

    // The controls that show an icon or paint themselves, by role, name and state.
    void controls_roleNameAndState_data() {
        // The role travels as an int, since a test data column needs a type known to Qt's meta
        // type system. The enum values are converted in the rows and again at the comparison.
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");   // a trailing '*': starts with
        QTest::addColumn<QString>("states"); // "checkable", "checked", "selected child"
        const int button = QAccessible::Button;
        QTest::newRow("focus mode") << "focusModeButton" << button << "Modo foco (F11)"
                                    << "";
        QTest::newRow("notes toggle") << "notesButton" << button << "Ocultar notas do projeto"
                                      << "";
        QTest::newRow("hide completed") << "hideCompletedButton" << button << "Ocultar concluídas"
                                        << "";
        QTest::newRow("outline search")
            << "searchField" << int(QAccessible::EditableText) << "Buscar neste projeto"
            << "";
        QTest::newRow("all-project search")
            << "projectSearchField" << int(QAccessible::EditableText)
            << "Buscar em todos os projetos"
            << "";
        QTest::newRow("product link") << "productLink" << int(QAccessible::Link) << "App · *"
                                      << "";
        QTest::newRow("project list") << "projectList" << int(QAccessible::List) << "Projetos"
                                      << "selected child";
        QTest::newRow("note text")
            << "noteField" << int(QAccessible::EditableText) << "Texto da nota"
            << "";
        QTest::newRow("note colour, current")
            << "colorDot_ff252525" << int(QAccessible::CheckBox) << "Sem cor"
            << "checkable checked";
        QTest::newRow("note colour, other")
            << "colorDot_42ccff00" << int(QAccessible::CheckBox) << "Lima"
            << "checkable";
    }
    // An empty states column still checks something: it demands that the control is neither
    // checkable nor checked. Selection is looked at just for rows that ask for "selected child".
    void controls_roleNameAndState() {
        QFETCH(QString, objectName);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, states);
        showEverything();
        auto* widget = m_app->window.findChild<QWidget*>(objectName);
        QVERIFY2(widget, qPrintable(objectName));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        QCOMPARE(int(a->role()), role);
        // The star is cut off before comparing, so "App · *" asks for a name that starts with "App
        // · ", whatever follows.
        if (name.endsWith('*')) { // ends with what the build names
            QVERIFY2(a->text(QAccessible::Name).startsWith(name.chopped(1)),
                     qPrintable(a->text(QAccessible::Name)));
        } else {
            QCOMPARE(a->text(QAccessible::Name), name);
        }
        // Plain substring tests are enough, because none of the three state words contains
        // another: "checkable" does not contain "checked". A new state word has to keep that
        // property.
        QCOMPARE(a->state().checkable, states.contains("checkable"));
        QCOMPARE(a->state().checked, states.contains("checked"));
        if (states.contains("selected child")) {
            QStringList selected;
            for (int i = 0; i < a->childCount(); ++i) {
                if (a->child(i)->state().selected) {
                    selected << a->child(i)->text(QAccessible::Name);
                }
            }
            // Comparing the whole list demands exactly one selected row, and that it is this one.
            // "0/3" follows from the reader outline, whose three tasks are all still open here.
            QCOMPARE(selected, QStringList("Alfa, 0/3"));
        }
    }

    // A toggle's name says what it does next, as its tooltip does.
    void toggleNames_followTheirState() {
        showEverything();
        WorkspaceController& c = m_app->controller();
        // Looks the widget up and asks for its name on every call, so that a polled comparison
        // sees a name that changes later.
        const auto nameOf = [this](const char* objectName) {
            return accessibleName(m_app->window.findChild<QWidget*>(objectName));
        };
        // The notes panel is already open from the setup, so this toggle closes it and its button
        // then offers to show it. The first comparison below polls while events run, and the other
        // two are read right after it succeeds.
        c.navigation().toggleHideCompleted();
        c.toggleNotesPanel();
        c.toggleFocusMode();
        QTRY_COMPARE(nameOf("hideCompletedButton"), QStringLiteral("Mostrar concluídas"));
        QCOMPARE(nameOf("notesButton"), QStringLiteral("Mostrar notas do projeto"));
        QCOMPARE(nameOf("focusModeButton"), QStringLiteral("Sair do modo foco (F11)"));
        // The open project is the selected row after a switch too.
        c.toggleFocusMode();
        c.addProject();
        c.renameProject(1, QStringLiteral("Beta"));
        c.document().selectProject(1);
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(m_app->window.findChild<QWidget*>("projectList"));
        // Index 1 is the project just added. Polling gives the list time to follow the document,
        // then row 0 must have lost its selection.
        QTRY_VERIFY(list->child(1)->state().selected);
        QVERIFY(!list->child(0)->state().selected);
    }

    // The painted project rows: named as they read, the open one selected, and their
    // painted rename and delete buttons reachable as buttons that do what a click does.
    void projectRows_selectedWithTheirButtons() {
        // With Beta open and Alfa not, the rows cover both states. Alfa's rename button is pressed
        // while its row is not the selected one.
        fillReaderOutline(*m_app);
        WorkspaceController& c = m_app->controller();
        c.addProject();
        c.renameProject(1, QStringLiteral("Beta"));
        c.document().selectProject(1);
        auto* view = m_app->window.findChild<ProjectListView*>("projectList");
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(list->childCount(), 2);
        QStringList rows;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* row = list->child(i);
            QCOMPARE(row->role(), QAccessible::ListItem);
            // Going from index to row and back has to give the same index, and a button's parent
            // has to be its row. Screen readers move through the tree in both directions.
            QCOMPARE(list->indexOfChild(row), i);
            QStringList buttons;
            for (int b = 0; b < row->childCount(); ++b) {
                QCOMPARE(row->child(b)->role(), QAccessible::Button);
                QCOMPARE(row->child(b)->parent(), row);
                buttons << row->child(b)->text(QAccessible::Name);
            }
            rows << QStringLiteral("%1%2: %3")
                        .arg(row->text(QAccessible::Name),
                             row->state().selected ? " (selected)" : "", buttons.join(", "));
        }
        // Each entry reads name, selection mark, colon, then the buttons in child order. That
        // order matters below, where child 0 is pressed as rename and child 1 as delete.
        QCOMPARE(rows, QStringList({"Alfa, 0/3: Renomear, Excluir projeto",
                                    "Beta (selected): Renomear, Excluir projeto"}));

        // The three presses use different rows: rename on row 0, delete on row 1, select on row 0.
        // An empty spy also reads as 0 through toInt(), so the total of three signals is compared
        // as well.
        QSignalSpy renames(view, &ProjectListView::renameRequested);
        QSignalSpy deletes(view, &ProjectListView::deleteRequested);
        QSignalSpy selects(view, &ProjectListView::selectRequested);
        list->child(0)->child(0)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        list->child(1)->child(1)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        list->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(renames.value(0).value(0).toInt(), 0);
        QCOMPARE(deletes.value(0).value(0).toInt(), 1);
        QCOMPARE(selects.value(0).value(0).toInt(), 0);
        QCOMPARE(renames.size() + deletes.size() + selects.size(), 3);
    }

    void outline_rowsAreTreeItems() {
        fillReaderOutline(*m_app);
        WorkspaceController& c = m_app->controller();
        // Completes the second task, so that the expected rows include a checked one beside the
        // open ones.
        c.toggle(c.document().currentTasks()[1].id);

        QAccessibleInterface* outline =
            QAccessible::queryAccessibleInterface(m_app->page().outline());
        QVERIFY(outline);
        QCOMPARE(outline->role(), QAccessible::Tree);
        QCOMPARE(outline->text(QAccessible::Name), QStringLiteral("Alfa"));
        QStringList rows;
        for (int i = 0; i < outline->childCount(); ++i) {
            QAccessibleInterface* row = outline->child(i);
            QCOMPARE(row->role(), QAccessible::TreeItem);
            QCOMPARE(row->parent(), outline);
            QCOMPARE(outline->indexOfChild(row), i);
            const QAccessible::State s = row->state();
            QVERIFY(s.checkable);
            // State words are appended with a leading blank, so a row without them ends at the
            // slash, like "Leite / pendente, nível 1 /". "collapsed" is looked at only when the
            // row is not expanded.
            rows << QStringLiteral("%1 / %2 /%3%4%5")
                        .arg(row->text(QAccessible::Name), row->text(QAccessible::Description),
                             s.checked ? " checked" : "", s.expandable ? " expandable" : "",
                             s.expanded ? " expanded" : (s.collapsed ? " collapsed" : ""));
        }
        QCOMPARE(rows, QStringList({
                           "Comprar pão / pendente, nível 1, expandida / expandable expanded",
                           "Integral / concluída, nível 2 / checked",
                           "Leite / pendente, nível 1 /",
                       }));
        // The painted check box and chevron are the row's actions.
        QAccessibleActionInterface* actions = outline->child(0)->actionInterface();
        QVERIFY(actions);
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(c.document().currentTasks()[0].completed);
        QVERIFY(actions->actionNames().contains(QStringLiteral("fold")));
        // Folding the first task hides its child "Integral", so the outline goes from three rows
        // to two. The row is then fetched again by index instead of reusing an interface from
        // before the fold.
        actions->doAction(QStringLiteral("fold"));
        QVERIFY(c.document().currentTasks()[0].collapsed);
        QCOMPARE(outline->childCount(), 2);
        QVERIFY(outline->child(0)->state().collapsed);
    }

    // The outline region shows when it holds the focus itself, and not once a row has it.
    void outlineRegion_showsItsFocus() {
        // The outline is deliberately left unfilled, because the region takes the focus itself
        // only while there is no row to hold it. Adding a task hands the focus to the row, and the
        // ring has to go with it.
        QWidget* outline = m_app->page().outline();
        auto* ring = outline->findChild<QWidget*>(QStringLiteral("focusRing"));
        QVERIFY(ring);
        // An empty outline takes the keyboard, so that Enter starts the first task.
        QTRY_VERIFY(outline->hasFocus());
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->geometry(), outline->rect());
        m_app->controller().addTask();
        QTRY_VERIFY(!outline->hasFocus());
        QVERIFY(!ring->isVisible());
        // Puts the focus back on the region although a row now exists, as tabbing to it would. The
        // ring must show at once, without waiting for events.
        outline->setFocus(Qt::TabFocusReason);
        QVERIFY(ring->isVisible());
    }

private:
    // The outline filled, a note, both search fields and the all-project search shown.
    void showEverything() {
        // A failed check in here returns from this helper only: the test is marked as failed, but
        // its remaining lines still run.
        fillReaderOutline(*m_app);
        showNote();
        m_app->page().projectSearch()->show();
        m_app->window.findChild<QWidget*>("searchField")->show();
        QTRY_VERIFY(m_app->window.findChild<QWidget*>("projectSearchField")->isVisible());
    }
    // Opens the notes panel only when there is no canvas, since the controller call is a toggle
    // and would close a panel that is already open. Every call adds one more note.
    void showNote() {
        if (!m_app->page().noteCanvas()) {
            m_app->controller().toggleNotesPanel();
        }
        m_app->controller().addNote();
        QTRY_VERIFY(m_app->page().noteCanvas());
    }
    // Declared so that destruction in reverse order also takes the app first, then the known
    // folders, then the folder on disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
    std::unique_ptr<RunningApp> m_app;
};

// Supplies main() for this test program. The moc include has to follow because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
