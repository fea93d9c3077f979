/*
 * Runs a real WorkspaceController over a small workspace file and checks what its undo history
 * does to the document, the sidebar figures, the typing groups and the keyboard focus. Each data
 * row starts from a file written afresh in a temporary directory, which a Fixture then loads. The
 * tests make changes through the controller, or set focus and selection on its document, then step
 * the document's undo stack back and forth. After a step they compare the stored form, the
 * rendered outline or the focus signals with what was recorded earlier. Loading is asynchronous,
 * so a test waits for it before touching the outline.
 */
#include "fakes.h"
#include "undo_cases.h"

#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"
#include "workspace/project_list_model.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_document.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// One loaded workspace per test. The controller is given the host and the dialogs, so both are
// declared before it: members are built in that order and destroyed in reverse, and the two
// outlive the controller.
struct Fixture {
    explicit Fixture(const QString& path) : path(path), controller(path, host, dialogs) {
        // A delay this long keeps the autosave from firing during a test, so hasPendingSave()
        // still shows that a change is waiting. It is set before start().
        controller.session().setAutoSaveDelay(60'000);
        controller.start();
    }
    // The destructor body runs before the members go, so the wait on this path's file thread
    // happens while the controller still exists.
    ~Fixture() { FileThread(path).wait(); }

    // Runs the event loop until the document has loaded, for at most 5 seconds; false means it did
    // not load in time.
    bool waitLoaded() {
        return QTest::qWaitFor([&] { return !controller.document().isLoading(); }, 5000);
    }

    QByteArray stored() { return storedDocument(controller); }

    QString tasks() const { return render(controller.document().currentTasks()); }

    QString path;
    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller;
};

// Projects whose figures in the sidebar's model differ from a count of their tasks.
QString figureMismatches(WorkspaceController& controller) {
    // One entry per disagreement, so an empty result means that all figures agree. Callers compare
    // with QString(), and a failure then prints the row with both pairs of numbers.
    QStringList out;
    ProjectListModel* model = controller.document().projectModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        // Row r of the model is read as project r of the document; the two must keep the same
        // order.
        const auto& tasks = controller.document().projects()[static_cast<std::size_t>(r)].tasks;
        const QModelIndex index = model->index(r);
        const int done = static_cast<int>(
            std::count_if(tasks.begin(), tasks.end(), [](const Task& t) { return t.completed; }));
        const int shownDone = index.data(ProjectListModel::DoneRole).toInt();
        const int shownTotal = index.data(ProjectListModel::TotalRole).toInt();
        if (shownDone != done || shownTotal != static_cast<int>(tasks.size())) {
            out << QStringLiteral("%1: %2/%3 shown, %4/%5 counted")
                       .arg(r)
                       .arg(shownDone)
                       .arg(shownTotal)
                       .arg(done)
                       .arg(tasks.size());
        }
    }
    // The selected outline's progress is checked apart from the sidebar's, since the document
    // reports it by a call of its own. It is compared with a count made from the tasks.
    const Progress current = controller.document().progress();
    const Progress counted = WorkspaceDocument::progressOf(controller.document().currentTasks());
    if (current.done != counted.done || current.total != counted.total) {
        out << QStringLiteral("selected outline");
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

// Qt Test finds these slots by name: init() runs before every data row, and a slot ending in _data
// fills the table that its namesake then reads with QFETCH.
class TstUndo : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Assigning a new directory destroys the one of the row before, and its files with it, so
        // no row sees what another one saved.
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        writeCommandWorkspace(path());
    }

    void undoThenRedo_restoresStoredBytes_data();
    void undoThenRedo_restoresStoredBytes();
    void figures_followCommandsUndoAndRedo_data();
    void figures_followCommandsUndoAndRedo();
    void typing_groupedUntilPauseOrFocusChange_data();
    void typing_groupedUntilPauseOrFocusChange();
    void undo_restoresProjectAndCaret();
    void undo_madeInNote_opensNotesAndFocusesIt();
    void deleteProject_undoBringsBackTasksAndNotes();
    void moveTask_movesBlockAmongSiblings_data();
    void moveTask_movesBlockAmongSiblings();
    void pasteLines_makesTasksInOneStep_data();
    void pasteLines_makesTasksInOneStep();

private:
    // Valid only once init() has made the directory. The tests that need another outline overwrite
    // this same file before they build their Fixture.
    QString path() const { return m_tmp->filePath(QStringLiteral("w.qbxdb")); }
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TstUndo::undoThenRedo_restoresStoredBytes_data() {
    addCommandRows();
}

void TstUndo::undoThenRedo_restoresStoredBytes() {
    QFETCH(Command, command);
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    const QByteArray before = f.stored();
    // Loading must leave the history empty, or the count of 1 checked below would not be the
    // command's own.
    QVERIFY(!f.controller.document().undoStack()->canUndo());

    command(f.controller, f.dialogs);
    QVERIFY(f.controller.document().undoStack()->canUndo());
    // However many tasks a command touches, it has to be a single step, so that one undo takes all
    // of it back.
    QCOMPARE(f.controller.document().undoStack()->count(), 1);
    const QByteArray after = f.stored();
    // Guards the comparisons that follow: a command that changed nothing would pass them without
    // undo doing any work.
    QVERIFY(after != before);

    f.controller.document().undoStack()->undo();
    QVERIFY(f.controller.session().hasPendingSave());
    QVERIFY(f.controller.document().undoStack()->canRedo());
    QCOMPARE(f.stored(), before);

    f.controller.document().undoStack()->redo();
    QVERIFY(f.controller.session().hasPendingSave());
    QCOMPARE(f.stored(), after);

    // And once more, from the history alone.
    f.controller.document().undoStack()->undo();
    QCOMPARE(f.stored(), before);
}

void TstUndo::figures_followCommandsUndoAndRedo_data() {
    addCommandRows();
}

void TstUndo::figures_followCommandsUndoAndRedo() {
    QFETCH(Command, command);
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    // Completed tasks in both projects, among those the commands remove, move and indent.
    for (const char* id : {"t-x", "t-C", "t-a2"}) {
        f.controller.toggle(id);
    }
    // The project is selected before its task is toggled, and the first one selected again, since
    // the commands run on the first project.
    f.controller.document().selectProject(1);
    f.controller.toggle("w-W");
    f.controller.document().selectProject(0);
    QCOMPARE(figureMismatches(f.controller), QString());

    command(f.controller, f.dialogs);
    QCOMPARE(figureMismatches(f.controller), QString());
    // Two rounds, because figures adjusted by differences could come out right after one undo and
    // redo and drift with the next.
    for (int i = 0; i < 2; ++i) {
        f.controller.document().undoStack()->undo();
        QCOMPARE(figureMismatches(f.controller), QString());
        f.controller.document().undoStack()->redo();
        QCOMPARE(figureMismatches(f.controller), QString());
    }
    // Back to the start, through every step of the history.
    while (f.controller.document().undoStack()->canUndo()) {
        f.controller.document().undoStack()->undo();
    }
    QCOMPARE(figureMismatches(f.controller), QString());
    // The toggles made above are steps as well, so emptying the history unticks those tasks too
    // and the first project is back at no task done.
    QCOMPARE(
        f.controller.document().projectModel()->index(0).data(ProjectListModel::DoneRole).toInt(),
        0);
}

void TstUndo::typing_groupedUntilPauseOrFocusChange_data() {
    QTest::addColumn<bool>("note");
    QTest::newRow("task") << false;
    QTest::newRow("note") << true;
}

void TstUndo::typing_groupedUntilPauseOrFocusChange() {
    QFETCH(bool, note);
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    // A short window lets the test pass it with a wait of 250 instead of a long pause.
    f.controller.document().history().setTypingGroupWindow(100);
    const std::string id = note ? "n1" : "t-C";
    const auto focus = [&] {
        note ? f.controller.focus().setFocusedNote(id, {})
             : f.controller.focus().setFocusedTask(id);
    };
    const auto type = [&](const char* text) {
        note ? f.controller.editNote(id, QString::fromUtf8(text))
             : f.controller.edit(id, QString::fromUtf8(text));
    };
    // The positions belong to the workspace that init() writes: note "n1" comes first and task "C"
    // is the sixth row.
    const auto text = [&] {
        return note ? f.controller.document().currentNotes()[0].text
                    : f.controller.document().currentTasks()[5].title;
    };

    focus();
    type("x1");
    type("x12");
    type("x123");
    QCOMPARE(f.controller.document().undoStack()->count(), 1);
    QTest::qWait(250); // a pause longer than the window
    type("x1234");
    focus(); // still the same text: the group goes on
    type("x12345");
    f.controller.focus().clearFocus();
    focus(); // back again: a new group
    type("x123456");
    // The groups are x1 to x123, ended by the pause; x1234 to x12345, which focusing the same text
    // again does not end; and x123456, begun after the focus was cleared.
    QCOMPARE(f.controller.document().undoStack()->count(), 3);

    f.controller.document().undoStack()->undo();
    QCOMPARE(text(), std::string("x12345"));
    f.controller.document().undoStack()->undo();
    QCOMPARE(text(), std::string("x123"));
    f.controller.document().undoStack()->undo();
    QCOMPARE(text(), std::string(note ? "um" : "C"));

    // Typed and taken back within one group: no step is left.
    f.controller.document().undoStack()->redo();
    // The text is "x123" again, with one step done and two undone. Ending the group makes the next
    // letters a step of their own instead of a part of the first.
    focus();
    f.controller.document().history().endTypingGroup();
    type("x123!");
    type("x123");
    // Typing "x123!" drops the two undone steps and adds one, which makes two. Going back to
    // "x123" leaves that step without effect and it is removed, so the count is 1.
    QCOMPARE(f.controller.document().undoStack()->count(), 1);
}

void TstUndo::undo_restoresProjectAndCaret() {
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    QSignalSpy focus(&f.controller.focus(), &FocusHistory::focusRequested);
    // The caret in "B" after its first letter, as the row reports it, then a letter typed.
    f.controller.focus().setFocusedTask("t-B");
    f.controller.document().setEditState("t-B", {1, 1});
    f.controller.edit("t-B", QStringLiteral("Bz"));
    f.controller.document().setEditState("t-B", {2, 2});
    // Another project is selected before the undo, so the undo must first bring back the one in
    // which the edit was made.
    f.controller.document().selectProject(1);

    f.controller.document().undoStack()->undo();
    QCOMPARE(f.controller.document().selectedIndex(), 0);
    QCOMPARE(f.controller.document().currentTasks()[4].title, std::string("B"));
    // The spy's wait() counts only signals that arrive while it waits, so the request has to come
    // from the event loop after undo() has returned.
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.last(), (QVariantList{QStringLiteral("t-B"), 1, 1}));

    f.controller.document().selectProject(1);
    // Emptied so that last() below can only be the request made by the redo, with the caret as it
    // was after the letter.
    focus.clear();
    f.controller.document().undoStack()->redo();
    QCOMPARE(f.controller.document().selectedIndex(), 0);
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.last(), (QVariantList{QStringLiteral("t-B"), 2, 2}));
}

void TstUndo::undo_madeInNote_opensNotesAndFocusesIt() {
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    QSignalSpy noteFocus(&f.controller.focus(), &FocusHistory::noteFocusRequested);
    // A step that is not the note's own, made while the note had the keyboard.
    f.controller.focus().setFocusedNote("n1", {1, 2});
    f.controller.addProject();
    // Adding a project closes the notes, so the undo has to open them again before the note can
    // take the keyboard.
    QVERIFY(!f.controller.showNotes());

    f.controller.document().undoStack()->undo();
    QCOMPARE(f.controller.document().selectedIndex(), 0);
    QVERIFY(f.controller.showNotes());
    QVERIFY(noteFocus.wait(1000));
    QCOMPARE(noteFocus.last(), (QVariantList{QStringLiteral("n1"), 1, 2}));
}

void TstUndo::deleteProject_undoBringsBackTasksAndNotes() {
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    f.controller.addProject(); // "Novo projeto", selected, third
    f.controller.document().selectProject(0);
    const QString tasks = f.tasks();
    // A copy, not a reference: it must keep the notes as they were while the document's own are
    // deleted and brought back.
    const std::vector<Note> notes = f.controller.document().currentNotes();

    f.controller.deleteProject(0);
    QCOMPARE(f.controller.document().projects().size(), std::size_t(2));
    QCOMPARE(f.controller.document().projects()[0].id, std::string("p2"));

    f.controller.document().undoStack()->undo();
    QCOMPARE(f.controller.document().projects().size(), std::size_t(3));
    QCOMPARE(f.controller.document().projects()[0].id, std::string("p1"));
    QCOMPARE(f.controller.document().selectedIndex(), 0);
    QCOMPARE(f.tasks(), tasks);
    QCOMPARE(f.controller.document().currentNotes().size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        QCOMPARE(f.controller.document().currentNotes()[i].text, notes[i].text);
        QCOMPARE(f.controller.document().currentNotes()[i].color, notes[i].color);
    }

    // Undoing the addition too leaves the two stored projects and their notes.
    f.controller.document().undoStack()->undo();
    QCOMPARE(f.controller.document().projects().size(), std::size_t(2));
    // The notes are held per project, so the entry of the added project has to go with it. Two
    // undos are enough to get here, which shows that selecting a project is not a step.
    QCOMPARE(f.controller.document().notesByProject().size(), std::size_t(2));
}

void TstUndo::moveTask_movesBlockAmongSiblings_data() {
    addMoveRows();
}

void TstUndo::moveTask_movesBlockAmongSiblings() {
    QFETCH(QString, before);
    QFETCH(QString, task);
    QFETCH(int, direction);
    QFETCH(QString, after);
    // Replaces the file from init() and must come before the Fixture, which starts loading at
    // once.
    writeOutline(path(), before);
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    setLevels(f.controller, before);
    const std::string id = "t-" + task.toStdString();
    f.controller.focus().setFocusedTask(id);
    // The unequal pair, larger number first, shows that the caret state comes back after the move
    // with its two ends in the same order.
    f.controller.document().setEditState(id, {1, 0});
    QSignalSpy moved(f.controller.document().outlineModel(), &QAbstractItemModel::rowsMoved);
    QSignalSpy focus(&f.controller.focus(), &FocusHistory::focusRequested);

    f.controller.moveTask(id, direction);
    // An empty "after" stands for a move that is not possible: the outline stays, and there is
    // neither a step to undo nor anything to save.
    if (after.isEmpty()) {
        QCOMPARE(f.tasks(), before);
        QVERIFY(!f.controller.document().undoStack()->canUndo());
        QVERIFY(!f.controller.session().hasPendingSave());
        return;
    }
    QCOMPARE(f.tasks(), after);
    // The block has to travel as one row move, whatever its size, not as rows removed and inserted
    // again.
    QCOMPARE(moved.count(), 1);
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.last(), (QVariantList{QString::fromStdString(id), 1, 0}));
    f.controller.document().undoStack()->undo();
    QCOMPARE(f.tasks(), before);
    f.controller.document().undoStack()->redo();
    QCOMPARE(f.tasks(), after);
}

void TstUndo::pasteLines_makesTasksInOneStep_data() {
    addPasteRows();
}

void TstUndo::pasteLines_makesTasksInOneStep() {
    QFETCH(int, rowLevel);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QString, text);
    QFETCH(QString, after);
    writeOutline(path(), pasteOutline(rowLevel));
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    setLevels(f.controller, pasteOutline(rowLevel));
    const QString before = f.tasks();
    QSignalSpy focus(&f.controller.focus(), &FocusHistory::focusRequested);

    f.controller.pasteLines("t-ab", {anchor, cursor}, text);
    QCOMPARE(f.tasks(), after);
    QCOMPARE(f.controller.document().undoStack()->count(), 1);
    // The keyboard goes to the end of the last line pasted.
    const auto lines = parsePastedLines(text);
    // The first line goes into "t-ab" itself and each further one into a row below it: three lines
    // end two rows further down.
    const int last = f.controller.document().rowOf("t-ab") + static_cast<int>(lines.size()) - 1;
    const Task& lastTask = f.controller.document().currentTasks()[static_cast<std::size_t>(last)];
    // With one line, what stood after the selection stays behind the pasted text, so the caret is
    // at anchor plus its length: anchor 1 and three letters give 4. With more lines it is at the
    // end of the last title, measured as a QString because the stored title is UTF-8 and its size
    // would count bytes.
    const int end =
        static_cast<int>(lines.size() == 1 ? anchor + lines.back().text.size()
                                           : QString::fromStdString(lastTask.title).size());
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.last(), (QVariantList{QString::fromStdString(lastTask.id), end, end}));

    f.controller.document().undoStack()->undo();
    QCOMPARE(f.tasks(), before);
    f.controller.document().undoStack()->redo();
    QCOMPARE(f.tasks(), after);
}

QTEST_MAIN(TstUndo)
#include "tst_undo.moc"
