// Over 600 lines: the outline view is one unit and this its one test program; its key, focus
// and editor cases share the window fixture below.

#include "fakes.h"

#include "core/records/uuid.h"
#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"
#include "features/tasks/outline_view.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QBackingStore>
#include <QFontInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <vector>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Where the keyboard focus ends up after a row key: a row, or the controls around the outline.
constexpr int kBefore = -1;
// Negative, so the `expected` columns below can hold these next to real row numbers, which start
// at 0. focusedRow() has a third negative answer, -100, for focus that is in none of these places.
constexpr int kAfter = -2;

// Each call draws a new id, so tasks with the same title are still different tasks. Several cases
// rely on that, as they fill the outline with equal titles.
Task task(const char* title, std::int64_t level = 0, bool completed = false) {
    return Task(newId(), title, completed, level);
}

// A workspace written to disk, loaded by a real controller and shown in a window between two
// other controls, so that focus traversal has somewhere to go on both sides.
struct Fixture {
    // The file is written synchronously before the controller exists, so the load begun by start()
    // finds it. With an empty list nothing is written at all; a project without tasks is a
    // different case, for which oneProject({}) is used.
    Fixture(const QString& path, std::vector<Project> projects) : path(path) {
        if (!projects.empty()) {
            SaveRequest request;
            request.projects = std::move(projects);
            LocalStorageService(path).saveSync(request);
        }
        controller = std::make_unique<WorkspaceController>(path, host, dialogs);
        // Long enough that no autosave comes due in the middle of a case, so a change stays
        // visible through hasPendingSave() until the case looks for it.
        controller->session().setAutoSaveDelay(60'000);
        controller->start();
    }

    // The window goes first because the view in it was built on a reference to the controller. The
    // resets are written out, though the members would be destroyed in that order anyway, because
    // the wait has to come after the controller's last save has been queued.
    ~Fixture() {
        window.reset();
        controller.reset();
        // The controller's last save runs on the file's worker; let it finish before the
        // folder goes.
        FileThread(path).wait();
    }

    // Loading runs on past start(), so the view is built once the document says it is done. False
    // means the load timed out, leaving `window` and the three child pointers null, or the window
    // never became active. Without an active window QApplication::focusWidget() would tell the
    // cases nothing.
    bool show() {
        if (!QTest::qWaitFor([&] { return !controller->document().isLoading(); }, 20'000)) {
            return false;
        }
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Qt's tab order follows the order in which widgets are created, so making the outline
        // between the two line edits is what puts it between them for the keyboard. The layout
        // decides just where they are drawn.
        before = new QLineEdit(window.get());
        view = new OutlineView(*controller, window.get());
        after = new QLineEdit(window.get());
        layout->addWidget(before);
        layout->addWidget(view, 1);
        layout->addWidget(after);
        window->resize(480, 420);
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Looked up on every call, so it follows the selected project. Indexes here count all tasks of
    // the project, also those hidden by a fold, a search or a zoom; they match the view's rows
    // only while nothing is hidden.
    const TaskList& tasks() const { return controller->document().currentTasks(); }

    // Taken from the document rather than from the view, so a case sees what was stored, including
    // tasks that are folded away.
    QStringList titles() const {
        QStringList out;
        for (const Task& t : tasks()) {
            out << QString::fromStdString(t.title);
        }
        return out;
    }

    // The view has one editor that moves from row to row, so its text, caret and position belong
    // to whatever editorRow() says at that moment. Read them again after a key instead of keeping
    // earlier values.
    TaskItemWidget* editor() const { return view->editor(); }

    // Puts the keyboard focus on a row's text, caret at `caret` (or where the task had it).
    bool focusRow(int row, int caret = -1) {
        view->focusRow(row);
        if (caret >= 0) {
            editor()->setCursorPosition(caret);
        }
        // Both halves are needed: the editor can have the focus while it is still on another row,
        // and it can be on the right row without the focus.
        return editor()->hasFocus() && view->editorRow() == row;
    }

    // Which row's text has the keyboard focus, or kBefore/kAfter for the neighbours.
    int focusedRow() const {
        QWidget* focus = QApplication::focusWidget();
        if (focus == before) {
            return kBefore;
        }
        if (focus == after) {
            return kAfter;
        }
        // -100 covers the outline region itself having the focus, as after the last task is
        // removed, and no focus at all. It equals no row and neither neighbour, so a comparison
        // with an expected place fails.
        return focus == editor() ? view->editorRow() : -100;
    }

    // Goes to whatever has the focus now, as a real keyboard would, so a run of keys follows the
    // focus from row to row.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // QTest::keyClick has no way to mark a press as auto-repeated, so the event is built by hand.
    // It is a press without a release, which is what a key being held down looks like, and it is
    // handled before this returns.
    void repeatedKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), /*autorep=*/true);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }

    // `pos` is in viewport coordinates, the same ones geometry() gives. QTest takes a null point
    // to mean the middle of the widget, so (0, 0) can't be clicked this way.
    void click(const QPoint& pos) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    }

    // `row` is a row of the view's model, not an index into tasks(): with "bb" and "cc" folded
    // under "aa", row 1 is the task after them, which has index 3 in the document.
    TaskRowGeometry geometry(int row) const {
        return view->rowGeometry(view->model()->index(row, 0));
    }

    QString path;
    // The controller is constructed with these two, so they are declared ahead of it: they exist
    // before it is made and are still there while it is torn down.
    RecordingHost host;
    ScriptedDialogs dialogs;
    std::unique_ptr<WorkspaceController> controller;
    std::unique_ptr<QWidget> window; // goes before the controller it shows
    // These three are owned by `window`. They are null until show() has got past loading, and must
    // not be used once `window` is reset.
    QLineEdit* before = nullptr;
    OutlineView* view = nullptr;
    QLineEdit* after = nullptr;
};

// An empty task list still gives one project, so the fixture writes a file and the outline comes
// up empty but usable.
std::vector<Project> oneProject(std::vector<Task> tasks) {
    std::vector<Project> projects;
    projects.emplace_back(newId(), "Projeto", std::move(tasks));
    return projects;
}

// Titles of two letters tell three carets apart: a case that puts the caret at 1 can see whether
// it stayed there, went to the start (0) or was set after the text (2).
std::vector<Project> fiveTasks() {
    return oneProject({task("aa"), task("bb"), task("cc"), task("dd"), task("ee")});
}

} // namespace

// The cases send real key and mouse events and then check two sides: the stored tasks through
// titles() and tasks(), and what the user is left with through focusedRow() and editor(). Each
// case writes its own workspace with start(), as init() prepares just the folder.
class TstOutlineView : public QObject {
    Q_OBJECT

private:
    // Declared before the fixture so that the folder outlives it; the fixture's destructor still
    // waits for a save into that folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Fixture> m_f;

    // Call it once per case. A second call would build the new fixture before the assignment
    // destroys the old one, with both on the same file. The result has to be checked, since the
    // view does not exist if loading failed.
    bool start(std::vector<Project> projects) {
        m_f = std::make_unique<Fixture>(m_dir->filePath(QStringLiteral("outline.qbxdb")),
                                        std::move(projects));
        return m_f->show();
    }

private slots:
    void initTestCase() {
        // Sends QStandardPaths to Qt's test locations, so a run doesn't touch the settings and
        // data of the user who starts it.
        QStandardPaths::setTestModeEnabled(true);
        Theme::install(Theme::darkTheme());
    }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    // QtTest calls this after a failed case too, so it can't count on how far the case got;
    // resetting an empty pointer does nothing. The theme is shared by the whole process, so one
    // that a case switched to light is put back before the next case.
    void cleanup() {
        m_f.reset();
        m_dir.reset();
        if (!Theme::current().dark) {
            Theme::install(Theme::darkTheme());
        }
    }

    // The last row sends the key code of the main Enter with the keypad modifier. Together with
    // the first row it shows that for this key the modifier decides, not the code.
    void enter_addsBelowRow_keypadEnterOnlySubmits_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("adds");
        QTest::newRow("Enter") << Qt::Key_Return << Qt::KeyboardModifiers() << true;
        QTest::newRow("Shift+Enter")
            << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Enter")
            << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("Alt+Enter")
            << Qt::Key_Return << Qt::KeyboardModifiers(Qt::AltModifier) << true;
        QTest::newRow("keypad Enter")
            << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
        QTest::newRow("keypad Return")
            << Qt::Key_Return << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
    }
    void enter_addsBelowRow_keypadEnterOnlySubmits() {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, adds);
        QVERIFY(start(fiveTasks()));
        QVERIFY(m_f->focusRow(1, 1));
        // Without this check the pending save looked for after a keypad Enter could have come from
        // loading or from focusing the row.
        QVERIFY(!m_f->controller->session().hasPendingSave());

        m_f->key(key, modifiers);

        if (adds) {
            QCOMPARE(m_f->titles(), QStringList({"aa", "bb", "", "cc", "dd", "ee"}));
            // Polled, as the focus may reach the new row after the key event has returned. The
            // other branch waits a little for the same reason: a focus step that comes late has to
            // get its chance before the case says there was none.
            QTRY_COMPARE(m_f->focusedRow(), 2);
            QCOMPARE(m_f->editor()->text(), QString());
            QCOMPARE(m_f->editor()->cursorPosition(), 0);
        } else {
            // Submitting stores the text as it stands (and so schedules a save), nothing more.
            QCOMPARE(m_f->titles(), QStringList({"aa", "bb", "cc", "dd", "ee"}));
            QVERIFY(m_f->controller->session().hasPendingSave());
            QTest::qWait(20);
            QCOMPARE(m_f->focusedRow(), 1);
            QCOMPARE(m_f->editor()->text(), QStringLiteral("bb"));
            QCOMPARE(m_f->editor()->cursorPosition(), 1);
        }
    }

    // Levels run from 0 to 8, and a key that would leave that range changes nothing but is still
    // taken, so the focus stays. Shift+Tab is covered both as Backtab and as Tab with Shift; the
    // latter at level 0 would give 1 if Shift were overlooked.
    void tab_changesLevelAndNeverMovesFocus_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("expected");
        const auto none = Qt::KeyboardModifiers();
        const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Tab at 0") << 0 << Qt::Key_Tab << none << 1;
        QTest::newRow("Tab at 8") << 8 << Qt::Key_Tab << none << 8;
        QTest::newRow("Shift+Tab at 3") << 3 << Qt::Key_Backtab << shift << 2;
        QTest::newRow("Shift+Tab at 0") << 0 << Qt::Key_Backtab << shift << 0;
        QTest::newRow("Tab+Shift at 0") << 0 << Qt::Key_Tab << shift << 0;
    }
    void tab_changesLevelAndNeverMovesFocus() {
        QFETCH(int, level);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, expected);
        // A staircase of pairs: "tn" and below it "sn", both at level n.
        std::vector<Task> stairs;
        for (int n = 0; n <= 8; ++n) {
            stairs.push_back(task(qPrintable(QStringLiteral("t%1").arg(n)), n));
            stairs.push_back(task(qPrintable(QStringLiteral("s%1").arg(n)), n));
        }
        stairs.push_back(task("end"));
        QVERIFY(start(oneProject(std::move(stairs))));
        // Picks the lower one of a pair, so the row above has the same level. For level 3 that is
        // row 7, "s3", below "t3" in row 6; Shift+Tab then brings it to 2.
        const int row = 2 * level + 1;
        QCOMPARE(m_f->tasks()[row].indentLevel, level);
        QVERIFY(m_f->focusRow(row, 1));
        // Measured before the key, so that the check at the end needs no absolute position: from
        // level 3 to 2 the editor moves one indent step to the left, from 8 to 8 it doesn't move.
        const int leftBefore = m_f->editor()->x();

        m_f->key(key, modifiers);

        QCOMPARE(m_f->tasks()[row].indentLevel, expected);
        QCOMPARE(m_f->focusedRow(), row);
        QCOMPARE(m_f->editor()->text(), QStringLiteral("s%1").arg(level));
        QCOMPARE(m_f->editor()->cursorPosition(), 1);
        // The editor follows the row's indentation.
        QCOMPARE(m_f->editor()->x(), leftBefore + (expected - level) * TaskRowStyle::kIndentStep);
    }

    // Shift removes the row whatever it contains; without it a row goes only when it has no text.
    // The last set is the contrast: "bb" with the caret at its end just becomes "b".
    void backspace_removesEmptyOrShiftedRow_elseDeletes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("removes");
        const auto none = Qt::KeyboardModifiers();
        const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("empty") << QString() << none << true;
        QTest::newRow("empty, Shift") << QString() << shift << true;
        QTest::newRow("text, Shift") << QStringLiteral("bb") << shift << true;
        QTest::newRow("text") << QStringLiteral("bb") << none << false;
    }
    void backspace_removesEmptyOrShiftedRow_elseDeletes() {
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, removes);
        QVERIFY(start(oneProject({task("aaa"), task(qPrintable(text)), task("ccc")})));
        QVERIFY(m_f->focusRow(1, static_cast<int>(text.size())));

        m_f->key(Qt::Key_Backspace, modifiers);

        if (removes) {
            QCOMPARE(m_f->titles(), QStringList({"aaa", "ccc"}));
            // The row above takes the focus, caret after its text.
            QTRY_COMPARE(m_f->focusedRow(), 0);
            QCOMPARE(m_f->editor()->text(), QStringLiteral("aaa"));
            QCOMPARE(m_f->editor()->cursorPosition(), 3);
            // A line edit selects all its text when it gets the focus by Tab. Here that would let
            // the next typed letter wipe out the title of the row above.
            QVERIFY(!m_f->editor()->hasSelectedText());
        } else {
            QCOMPARE(m_f->titles(), QStringList({"aaa", "b", "ccc"}));
            QCOMPARE(m_f->focusedRow(), 1);
        }
    }

    // There is no row above to go to, so the focus passes to the row below, which then becomes row
    // 0. The caret at 5 is the end of "three", telling the two titles apart by length as well.
    void removeFirstRow_focusesNextRowAtEnd() {
        QVERIFY(start(oneProject({task("one"), task("three")})));
        QVERIFY(m_f->focusRow(0));
        m_f->key(Qt::Key_Backspace, Qt::ShiftModifier);
        QCOMPARE(m_f->titles(), QStringList({"three"}));
        QTRY_COMPARE(m_f->focusedRow(), 0);
        QCOMPARE(m_f->editor()->cursorPosition(), 5);

        // The last one goes too: nothing is left to focus, the outline region keeps the keys.
        m_f->key(Qt::Key_Backspace, Qt::ShiftModifier);
        QVERIFY(m_f->tasks().empty());
        // The editor is hidden, not destroyed, so the view can show it again when a task is added
        // and editor() can still be called on an empty outline.
        QVERIFY(m_f->editor()->isHidden());
        QCOMPARE(QApplication::focusWidget(), m_f->view);
    }

    void arrows_moveBetweenRowsAndOut_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("expected");
        const auto none = Qt::KeyboardModifiers();
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto meta = Qt::KeyboardModifiers(Qt::MetaModifier);
        const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
        // Home and End go to the first and last row instead of moving within the text, and
        // Shift+Up moves instead of selecting. Ctrl and Meta with an arrow jump to the ends:
        // Ctrl+Down from row 1 lands on row 4.
        QTest::newRow("Up") << 2 << Qt::Key_Up << none << 1;
        QTest::newRow("Shift+Up") << 2 << Qt::Key_Up << shift << 1;
        QTest::newRow("Down") << 2 << Qt::Key_Down << none << 3;
        QTest::newRow("Up from first row") << 0 << Qt::Key_Up << none << kBefore;
        QTest::newRow("Down from last row") << 4 << Qt::Key_Down << none << kAfter;
        QTest::newRow("Home") << 2 << Qt::Key_Home << none << 0;
        QTest::newRow("End") << 2 << Qt::Key_End << none << 4;
        QTest::newRow("Ctrl+Up") << 3 << Qt::Key_Up << ctrl << 0;
        QTest::newRow("Meta+Up") << 3 << Qt::Key_Up << meta << 0;
        QTest::newRow("Ctrl+Down") << 1 << Qt::Key_Down << ctrl << 4;
        QTest::newRow("Meta+Down") << 1 << Qt::Key_Down << meta << 4;
        // Taken by the row even where they change nothing: the caret stays put.
        QTest::newRow("Home on first row") << 0 << Qt::Key_Home << none << 0;
        QTest::newRow("End on last row") << 4 << Qt::Key_End << none << 4;
    }
    void arrows_moveBetweenRowsAndOut() {
        QFETCH(int, row);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, expected);
        QVERIFY(start(fiveTasks()));
        QVERIFY(m_f->focusRow(row, 1));

        m_f->key(key, modifiers);

        QCOMPARE(m_f->focusedRow(), expected);
        QCOMPARE(m_f->tasks().size(), 5u);
        // A negative `expected` means the focus has left the outline, so there is no row whose
        // text could be compared. For the others, Up from row 2 shows "bb" with the caret at 2,
        // while Home on row 0 stays there with the caret still at 1.
        if (expected >= 0) {
            const QString title = QString::fromStdString(m_f->tasks()[expected].title);
            QCOMPARE(m_f->editor()->text(), title);
            // A row not visited before shows its caret after the text; the one left keeps its own.
            QCOMPARE(m_f->editor()->cursorPosition(), expected == row ? 1 : 2);
        }
    }

    // A held Enter must not keep pushing rows in below the one just made. The first press adds
    // under "a"; the repeats that follow are passed over by the row and handled by the region,
    // which appends, so the new rows land at 4 and then 5.
    void heldEnter_addsBelowOnceThenAppendsPerRepeat() {
        QVERIFY(start(oneProject({task("a"), task("b"), task("c")})));
        QVERIFY(m_f->focusRow(0));

        m_f->key(Qt::Key_Return);
        QCOMPARE(m_f->titles(), QStringList({"a", "", "b", "c"}));
        QTRY_COMPARE(m_f->focusedRow(), 1);
        // The empty titles can't be told apart, so the first new row is remembered by its id. It
        // is a copy, because the list changes with the presses that follow.
        const std::string below = m_f->tasks()[1].id;

        m_f->repeatedKey(Qt::Key_Return);
        QCOMPARE(m_f->titles(), QStringList({"a", "", "b", "c", ""}));
        QTRY_COMPARE(m_f->focusedRow(), 4);
        m_f->repeatedKey(Qt::Key_Return);
        QCOMPARE(m_f->titles(), QStringList({"a", "", "b", "c", "", ""}));
        QTRY_COMPARE(m_f->focusedRow(), 5);
        QCOMPARE(m_f->tasks()[1].id, below);

        // The region's Enter takes no modifiers; the row ignores repeats of any kind.
        m_f->repeatedKey(Qt::Key_Return, Qt::ShiftModifier);
        m_f->repeatedKey(Qt::Key_Backspace);
        m_f->repeatedKey(Qt::Key_Tab);
        QTest::qWait(20);
        QCOMPARE(m_f->tasks().size(), 6u);
        // The row above is also at level 0, so a Tab that did get through would have made this 1.
        QCOMPARE(m_f->tasks()[5].indentLevel, 0);
    }

    void regionEnter_addsTaskToEmptyOutline() {
        QVERIFY(start(oneProject({})));
        m_f->view->setFocus();
        QVERIFY(m_f->view->hasFocus());

        // The region is stricter than a row: Shift+Enter adds a task from inside a row but not
        // from here, and the keypad's Enter adds none in either place.
        m_f->key(Qt::Key_Return, Qt::ShiftModifier);
        m_f->key(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(m_f->tasks().empty());

        m_f->key(Qt::Key_Return);
        QCOMPARE(m_f->tasks().size(), 1u);
        QTRY_COMPARE(m_f->focusedRow(), 0);
        // Typed text is stored as it is typed; no Enter or change of focus is needed before
        // titles() shows it.
        QTest::keyClicks(m_f->editor(), QStringLiteral("first"));
        QCOMPARE(m_f->titles(), QStringList({"first"}));
    }

    void clicks_checkBoxTogglesWithoutFocus_rowGivesFocusToText() {
        QVERIFY(start(oneProject({task("aa"), task("bb"), task("cc")})));
        QVERIFY(m_f->focusRow(0, 1));

        // The box belongs to row 1 while the editor is in row 0, so an unchanged focus and caret
        // show that toggling a task doesn't disturb the one being edited.
        const QPoint box = m_f->geometry(1).checkBox.center();
        m_f->click(box);
        QVERIFY(m_f->tasks()[1].completed);
        QCOMPARE(m_f->focusedRow(), 0);
        QCOMPARE(m_f->editor()->cursorPosition(), 1);
        m_f->click(box);
        QVERIFY(!m_f->tasks()[1].completed);

        // Right of the text field, inside the row's margin.
        const TaskRowGeometry g = m_f->geometry(2);
        m_f->click(QPoint(g.row.right() - 4, g.row.center().y()));
        QCOMPARE(m_f->focusedRow(), 2);
        QCOMPARE(m_f->editor()->cursorPosition(), 2);

        // A click into a painted row's text puts the caret under the pointer.
        const TaskRowGeometry g0 = m_f->geometry(0);
        // One pixel into the text is in front of the first letter. This row's caret was left at 1,
        // so finding 0 shows that the click's position was used and not the remembered caret.
        m_f->click(QPoint(g0.text.left() + 1, g0.text.center().y()));
        QCOMPARE(m_f->focusedRow(), 0);
        QCOMPARE(m_f->editor()->cursorPosition(), 0);
        QCOMPARE(m_f->titles(), QStringList({"aa", "bb", "cc"}));

        // Below the last row: the region itself takes the focus.
        m_f->click(QPoint(10, m_f->view->viewport()->height() - 5));
        QCOMPARE(QApplication::focusWidget(), m_f->view);
    }

    void caret_keptPerTask_acrossMovesInsertsAndProjectSwitch() {
        std::vector<Project> projects = oneProject({task("hello"), task("world")});
        projects.emplace_back(newId(), "Outro", std::vector<Task>{task("other")});
        QVERIFY(start(std::move(projects)));
        QVERIFY(m_f->focusRow(1, 2));
        const QString world = m_f->view->editorTaskId();

        // Rows inserted above the editor: it stays with its task, at the task's new place.
        {
            // An added task normally draws the focus to itself. With the signals of the focus
            // object blocked, the insertion alone acts on the editor. The block lasts until the
            // end of the scope, after the wait, so a delayed focus step is held back as well.
            const QSignalBlocker noFocusStep(&m_f->controller->focus());
            m_f->controller->addTask(0);
            QTest::qWait(20);
        }
        QCOMPARE(m_f->view->editorTaskId(), world);
        QCOMPARE(m_f->view->editorRow(), 2);
        // A line edit keeps a small margin around its text. The editor is therefore wider than the
        // painted text by that margin on both sides, which puts its letters exactly over the
        // painted ones.
        QCOMPARE(m_f->editor()->geometry(),
                 m_f->geometry(2).text.adjusted(-TaskRowStyle::kLineEditMargin, 0,
                                                TaskRowStyle::kLineEditMargin, 0));
        QCOMPARE(m_f->focusedRow(), 2);

        // Leaving and coming back brings back the selection.
        m_f->editor()->setSelection(4, -3); // anchor 4, caret 1
        m_f->key(Qt::Key_Up);
        m_f->key(Qt::Key_Up);
        QCOMPARE(m_f->focusedRow(), 0);
        // This row hasn't been visited yet, so its caret starts after the text at 5 and two steps
        // left bring it to 3.
        m_f->key(Qt::Key_Left);
        m_f->key(Qt::Key_Left); // "hello", caret 3
        m_f->key(Qt::Key_End);
        QCOMPARE(m_f->focusedRow(), 2);
        // Text and caret are both checked because the direction counts: selecting "orl" from left
        // to right would give the same text but leave the caret at 4.
        QCOMPARE(m_f->editor()->selectedText(), QStringLiteral("orl"));
        QCOMPARE(m_f->editor()->cursorPosition(), 1);

        // Another project: the editor leaves; back again, a click on the row's margin
        // finds each task's caret where it was.
        m_f->controller->document().selectProject(1);
        QVERIFY(m_f->editor()->isHidden());
        QCOMPARE(QApplication::focusWidget(), m_f->view);
        m_f->controller->document().selectProject(0);
        const TaskRowGeometry g = m_f->geometry(0);
        m_f->click(QPoint(4, g.row.center().y()));
        QCOMPARE(m_f->focusedRow(), 0);
        QCOMPARE(m_f->editor()->cursorPosition(), 3);
        m_f->key(Qt::Key_End);
        QCOMPARE(m_f->editor()->selectedText(), QStringLiteral("orl"));
        QCOMPARE(m_f->editor()->cursorPosition(), 1);
    }

    // The caret is put in the middle of "me" on purpose. An editor that was taken away and set up
    // afresh by the reset would most likely show it at the end, at 2.
    void outlineReset_editorStaysWithTaskStillShown() {
        std::vector<Project> projects = oneProject({task("keep"), task("me")});
        projects.emplace_back(newId(), "Outro", std::vector<Task>{task("other")});
        QVERIFY(start(std::move(projects)));
        QVERIFY(m_f->focusRow(1, 1));
        // Deleting another project resets the outline model; the outline shown is the same.
        m_f->controller->deleteProject(1);
        QCOMPARE(m_f->controller->document().selectedIndex(), 0);
        QCOMPARE(m_f->focusedRow(), 1);
        QCOMPARE(m_f->editor()->text(), QStringLiteral("me"));
        QCOMPARE(m_f->editor()->cursorPosition(), 1);
    }

    void titleSetElsewhere_replacesEditorTextCaretAtEnd() {
        QVERIFY(start(oneProject({task("hello"), task("world")})));
        QVERIFY(m_f->focusRow(0, 1));
        // Typing at 1 turns "hello" into "habello" with the caret at 3. The typed title also goes
        // to the document, and if its way back were treated as a change from elsewhere, the caret
        // would jump to 7.
        QTest::keyClicks(m_f->editor(), QStringLiteral("ab"));
        QCOMPARE(m_f->titles(), QStringList({"habello", "world"}));
        QCOMPARE(m_f->editor()->cursorPosition(), 3);

        m_f->controller->edit(m_f->tasks()[1].id, QStringLiteral("other row"));
        QCOMPARE(m_f->editor()->text(), QStringLiteral("habello"));
        QCOMPARE(m_f->editor()->cursorPosition(), 3);

        m_f->controller->edit(m_f->tasks()[0].id, QStringLiteral("replaced"));
        QCOMPARE(m_f->editor()->text(), QStringLiteral("replaced"));
        QCOMPARE(m_f->editor()->cursorPosition(), 8);
        QCOMPARE(m_f->titles(), QStringList({"replaced", "other row"}));
    }

    // The editor lies over a painted row; both must look the same, or moving the focus
    // between rows would make the text jump.
    void editorRow_looksLikePaintedRow_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("parent");
        // Searched: the parents are shown only for their matching subtasks, so dimmed.
        QTest::addColumn<bool>("searched");
        QTest::newRow("dark, open") << true << false << false << false;
        QTest::newRow("dark, completed parent") << true << true << true << false;
        QTest::newRow("light, open parent") << false << false << true << false;
        QTest::newRow("light, completed") << false << true << false << false;
        QTest::newRow("dark, dimmed parent") << true << false << true << true;
        QTest::newRow("light, dimmed completed parent") << false << true << true << true;
    }
    void editorRow_looksLikePaintedRow() {
        QFETCH(bool, dark);
        QFETCH(bool, completed);
        QFETCH(bool, parent);
        QFETCH(bool, searched);
        // With level 1 each "qq" becomes a subtask and rows 0 and 2 become parents, which are
        // drawn bold; with level 0 all four are plain rows. Rows 0 and 2 are alike in everything
        // but the editor, which lies over row 0.
        const std::int64_t childLevel = parent ? 1 : 0;
        QVERIFY(start(
            oneProject({task("Mixed text: Ação 123", 0, completed), task("qq", childLevel),
                        task("Mixed text: Ação 123", 0, completed), task("qq", childLevel)})));
        Theme::install(dark ? Theme::darkTheme() : Theme::light());
        QVERIFY(m_f->focusRow(0, 0));
        if (searched) {
            m_f->controller->navigation().setSearchQuery(QStringLiteral("qq"));
            // "qq" matches rows 1 and 3, and the parents stay visible because of them. A search
            // without parents would filter out the very rows to be compared, so the searched sets
            // all have `parent` on.
            QCOMPARE(m_f->view->model()->rowCount(), 4);
            QCOMPARE(m_f->view->editorRow(), 0);
        }
        m_f->before->setFocus(); // no caret in the picture
        // Losing the focus leaves the editor in place. Were it hidden, the pictures below would
        // compare two painted rows and prove nothing.
        QVERIFY(!m_f->editor()->isHidden());
        QCOMPARE(m_f->editor()->font().bold(), parent);
        QCOMPARE(m_f->editor()->font().strikeOut(), completed);

        const QImage picture = m_f->view->viewport()->grab().toImage();
        const QRect first = m_f->geometry(0).row;
        const QRect third = m_f->geometry(2).row;
        const QImage editorRow = picture.copy(first);
        const QImage paintedRow = picture.copy(third);
        QCOMPARE(editorRow, paintedRow);
        // And there is text in it, in the colour of its kind.
        QColor ink = m_f->view->rowStyle().textColorFor(completed);
        if (searched) {
            ink.setAlphaF(ink.alphaF() * static_cast<float>(TaskRowStyle::kDimmedOpacity));
        }
        QCOMPARE(m_f->editor()->palette().color(QPalette::Text), ink);
    }

    // The theme's own family draws the rows; the code fonts only fill in missing glyphs.
    void rowFont_themeFamilyFirst() {
        QVERIFY(start(oneProject({task("Ação 123")})));
        // QFontInfo names the family that is really used for drawing, whereas QFont would repeat
        // the one that was asked for.
        const QString themeFamily = QFontInfo(QApplication::font()).family();
        QCOMPARE(QFontInfo(m_f->view->rowStyle().font).family(), themeFamily);
        QVERIFY(m_f->focusRow(0, 0));
        QCOMPARE(QFontInfo(m_f->editor()->font()).family(), themeFamily);
        QCOMPARE(m_f->view->rowStyle().font.families().value(1), QStringLiteral("JetBrains Mono"));
    }

    void hover_tintsOnlyTheRowUnderThePointer() {
        QVERIFY(start(oneProject({task("aa"), task("bb"), task("cc")})));
        const QPoint margin(4, 10); // inside a row, left of its check box
        // Takes a new picture on every call, so it can be polled while the hover state is still on
        // its way.
        const auto pixel = [&](int row) {
            const QImage picture = m_f->view->viewport()->grab().toImage();
            return picture.pixelColor(m_f->geometry(row).row.topLeft() + margin);
        };
        const QColor plain = pixel(1);
        QCOMPARE(pixel(0), plain);

        QTest::mouseMove(m_f->view->viewport(), m_f->geometry(1).row.center());
        QTRY_VERIFY(pixel(1) != plain);
        QCOMPARE(pixel(0), plain);
        QCOMPARE(pixel(2), plain);
        // Body text at 5 % over what lies below.
        const QColor body = Theme::current().bodyText;
        const QColor hovered = pixel(1);
        // A twentieth of the way from the lower colour to the upper: 40 under 240 gives 50. The
        // allowance of 1.5 absorbs rounding to whole colour values.
        const auto blend = [](int below, int over) { return below + (over - below) * 0.05; };
        QVERIFY(qAbs(hovered.red() - blend(plain.red(), body.red())) <= 1.5);
        QVERIFY(qAbs(hovered.green() - blend(plain.green(), body.green())) <= 1.5);
        QVERIFY(qAbs(hovered.blue() - blend(plain.blue(), body.blue())) <= 1.5);
    }

    void hugeOutline_staysVirtual_andEditsAtTheEnd() {
        constexpr int kTasks = 100'000;
        std::vector<Task> tasks;
        tasks.reserve(kTasks);
        for (int i = 0; i < kTasks; ++i) {
            // Levels repeat as 0, 1, 2, 3, so no task is more than one level deeper than the one
            // above it, and each third task is completed. The outline is thus a mix of states, not
            // one row repeated.
            tasks.emplace_back(newId(), "task " + std::to_string(i), i % 3 == 0, i % 4);
        }
        QVERIFY(start(oneProject(std::move(tasks))));
        QCOMPARE(m_f->tasks().size(), std::size_t(kTasks));

        QVERIFY(m_f->focusRow(0));
        // Counted once the editor is in use and compared again at the end. The bound of 50 says
        // that rows have no widgets of their own; the equal count later says that scrolling and
        // adding don't create any either.
        const auto widgets = m_f->view->findChildren<QWidget*>().size();
        QVERIFY2(widgets < 50, qPrintable(QString::number(widgets)));

        m_f->key(Qt::Key_End);
        QCOMPARE(m_f->focusedRow(), kTasks - 1);
        QVERIFY(m_f->view->viewport()->rect().contains(m_f->editor()->geometry()));
        QCOMPARE(m_f->view->verticalScrollBar()->value(),
                 m_f->view->verticalScrollBar()->maximum());
        QTest::keyClicks(m_f->editor(), QStringLiteral("!?"));
        // The last title is "task 99999" because counting starts at 0. The letters land after it
        // since a row not visited before has its caret at the end.
        QCOMPARE(QString::fromStdString(m_f->tasks().back().title), QStringLiteral("task 99999!?"));

        m_f->key(Qt::Key_Return);
        QCOMPARE(m_f->tasks().size(), std::size_t(kTasks + 1));
        QTRY_COMPARE(m_f->focusedRow(), kTasks);
        QVERIFY(m_f->view->viewport()->rect().contains(m_f->editor()->geometry()));
        QCOMPARE(m_f->view->findChildren<QWidget*>().size(), widgets);
    }

    // The new row keys act on their exact combination only.
    void newRowKeys_exactCombinationsOnly_data() {
        // `effect` names everything the key is expected to do, and an empty string means nothing
        // at all. The case joins whatever it sees, so an extra effect such as "done,fold" fails
        // just as a missing one does.
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("effect");
        const auto none = Qt::KeyboardModifiers();
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto alt = Qt::KeyboardModifiers(Qt::AltModifier);
        const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl+D") << Qt::Key_D << ctrl << "done";
        QTest::newRow("Ctrl+Shift+D") << Qt::Key_D << (ctrl | shift) << "";
        QTest::newRow("Ctrl+Alt+D") << Qt::Key_D << (ctrl | alt) << "";
        QTest::newRow("Ctrl+.") << Qt::Key_Period << ctrl << "fold";
        QTest::newRow("Ctrl+Alt+.") << Qt::Key_Period << (ctrl | alt) << "";
        // On keyboards where Shift and the period key give ">", the same press may be reported
        // under either key code, so both count as folding.
        QTest::newRow("Ctrl+Shift+.") << Qt::Key_Period << (ctrl | shift) << "fold";
        QTest::newRow("Ctrl+Shift+>") << Qt::Key_Greater << (ctrl | shift) << "fold";
        QTest::newRow("Alt+Right") << Qt::Key_Right << alt << "zoom";
        QTest::newRow("Alt+Shift+Right") << Qt::Key_Right << (alt | shift) << "";
        QTest::newRow("Ctrl+Alt+Right") << Qt::Key_Right << (ctrl | alt) << "";
        QTest::newRow("Page Down") << Qt::Key_PageDown << none << "page";
        QTest::newRow("Shift+Page Down") << Qt::Key_PageDown << shift << "";
        QTest::newRow("Alt+Page Down") << Qt::Key_PageDown << alt << "";
    }
    void newRowKeys_exactCombinationsOnly() {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, effect);
        // "bb" below "aa" gives the first row something to fold and to zoom into. The forty rows
        // after them give Page Down room to move.
        std::vector<Task> tasks{task("aa"), task("bb", 1)};
        for (int i = 0; i < 40; ++i) {
            tasks.push_back(task("row"));
        }
        QVERIFY(start(oneProject(std::move(tasks))));
        QVERIFY(m_f->focusRow(0, 1));
        m_f->key(key, modifiers);

        QStringList seen;
        if (m_f->tasks()[0].completed) {
            seen << "done";
        }
        if (m_f->tasks()[0].collapsed) {
            seen << "fold";
        }
        if (!m_f->controller->navigation().visibleOutline()->zoomId().empty()) {
            seen << "zoom";
        }
        // Counts only a landing beyond the first two rows, so that a small move of the focus isn't
        // taken for a page.
        if (m_f->focusedRow() > 1) {
            seen << "page";
            // The caret keeps its column.
            QCOMPARE(m_f->editor()->cursorPosition(), 1);
        }
        QCOMPARE(seen.join(','), effect);
    }

    void foldedOutline_arrowsSkipHiddenRows_enterAddsAfterSubtree() {
        std::vector<Task> tasks{task("aa"), task("bb", 1), task("cc", 2), task("dd")};
        // Set before the workspace is saved, so the fold comes from the file and the outline is
        // already folded when first shown: rows "aa" and "dd".
        tasks[0].collapsed = true;
        QVERIFY(start(oneProject(std::move(tasks))));
        QCOMPARE(m_f->view->model()->rowCount(), 2);
        QVERIFY(m_f->focusRow(0));
        m_f->key(Qt::Key_Down);
        QCOMPARE(m_f->editor()->text(), QStringLiteral("dd"));
        m_f->key(Qt::Key_Home);
        QCOMPARE(m_f->editor()->text(), QStringLiteral("aa"));
        m_f->key(Qt::Key_Return);
        QCOMPARE(m_f->titles(), (QStringList{"aa", "bb", "cc", "", "dd"}));
        // The new task goes behind the hidden "bb" and "cc" at the level of "aa", so it doesn't
        // become part of the folded subtree. In the document it has index 3, in the view it is row
        // 1.
        QCOMPARE(m_f->tasks()[3].indentLevel, 0);
        QTRY_COMPARE(m_f->focusedRow(), 1);
        // A click on the chevron unfolds.
        QVERIFY(m_f->focusRow(0));
        m_f->click(OutlineView::chevronRect(m_f->geometry(0)).center());
        QCOMPARE(m_f->view->model()->rowCount(), 5);
        QCOMPARE(m_f->focusedRow(), 0);
    }

    // Ctrl+. changes the row's chevron and hidden count on screen at once, also where the
    // editor lies over the row: what is on screen is what a fresh paint shows.
    void foldKey_repaintsTheEditorsRowAtOnce() {
        QVERIFY(start(oneProject({task("aa"), task("bb", 1), task("cc", 1), task("dd")})));
        const int flashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0); // a steady caret, the same in both pictures
        QVERIFY(m_f->focusRow(0));
        QWidget* port = m_f->view->viewport();
        // Compares the window's backing store, which holds what was last painted, with a newly
        // rendered viewport. A missed repaint leaves the old row in the first picture only. Where
        // the backing store isn't a QImage the cast gives null and the answer is false. Both are
        // brought to one format so that pixel layout doesn't count as a difference.
        const auto shownMatchesFreshPaint = [&] {
            QTest::qWait(50);
            auto* screen = dynamic_cast<QImage*>(m_f->window->backingStore()->paintDevice());
            const QRect area(port->mapTo(m_f->window.get(), QPoint()), port->size());
            return screen && screen->copy(area).convertToFormat(QImage::Format_RGB32) ==
                                 port->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        // Checked before any key, to show that the two pictures agree when nothing has changed.
        QVERIFY(shownMatchesFreshPaint());
        m_f->key(Qt::Key_Period, Qt::ControlModifier);
        QCOMPARE(m_f->view->model()->rowCount(), 2);
        QCOMPARE(m_f->focusedRow(), 0);
        // Kept for later instead of being checked here: a failing QVERIFY leaves the function at
        // once, and the caret's flash time is to be put back before the two results are judged.
        const bool folded = shownMatchesFreshPaint();
        m_f->key(Qt::Key_Period, Qt::ControlModifier);
        QCOMPARE(m_f->view->model()->rowCount(), 4);
        const bool unfolded = shownMatchesFreshPaint();
        QApplication::setCursorFlashTime(flashTime);
        QVERIFY(folded);
        QVERIFY(unfolded);
    }

    void searchEscape_andZoomEnter_keepTheTask() {
        QVERIFY(start(oneProject({task("casa"), task("sala", 1), task("jardim")})));
        WorkspaceController& c = *m_f->controller;
        QVERIFY(m_f->focusRow(1));
        c.navigation().setSearchQuery(QStringLiteral("sal"));
        // "sala" matches and its parent "casa" is shown for it, while "jardim" drops out. The
        // editor was on "sala" before the search and is still there.
        QCOMPARE(m_f->view->model()->rowCount(), 2);
        QCOMPARE(m_f->focusedRow(), 1);
        // Escape merely asks for the search to be cleared. The fixture connects nothing to this
        // signal, so the case empties the query itself before it goes on.
        QSignalSpy clear(m_f->view, &OutlineView::clearSearchRequested);
        m_f->key(Qt::Key_Escape);
        QCOMPARE(clear.count(), 1);

        c.navigation().setSearchQuery(QString());
        QVERIFY(m_f->focusRow(0));
        m_f->key(Qt::Key_Right, Qt::AltModifier);
        // Zooming into "casa" moves the editor to its first subtask. The Enter that follows is
        // therefore pressed on "sala", and the new task appears as row 1 of the zoomed outline.
        QCOMPARE(m_f->editor()->text(), QStringLiteral("sala"));
        m_f->key(Qt::Key_Return);
        // Inside the zoomed task, one level below it.
        QCOMPARE(m_f->titles(), (QStringList{"casa", "sala", "", "jardim"}));
        QCOMPARE(m_f->tasks()[2].indentLevel, 1);
        QTRY_COMPARE(m_f->focusedRow(), 1);
        m_f->key(Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(m_f->editor()->text(), QStringLiteral("casa"));
        // Leaving the zoom puts the editor back on the task that was zoomed into, and all four
        // tasks are shown again.
        QCOMPARE(m_f->view->model()->rowCount(), 4);
    }
};

// Supplies main() with a QApplication and runs the private slots, once per row where a slot has a
// `_data` partner. The class is declared in this source file, so moc's output has to be included
// after it.
QTEST_MAIN(TstOutlineView)
#include "tst_outline_view.moc"
