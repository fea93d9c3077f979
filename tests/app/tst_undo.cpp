/*
 * Checks that each change to a workspace becomes one undo step that can be taken back and repeated
 * exactly, down to the stored bytes, the selected project and the caret. Tests write a small
 * workspace to a temporary file, open it through a Fixture and wait for it to load before acting
 * on the controller. Task lists are given and compared as short outline strings, which outline()
 * and render() convert in both directions. Where an outline has levels the stored form cannot
 * hold, setLevels() adjusts it after loading and clears the history, so that step counts start
 * from zero.
 */
#include "fakes.h"

#include "core/storage/json_writer.h"
#include "core/storage/local_storage_service.h"
#include "features/tasks/application/workspace_controller.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Outlines written as "<level><title>" tokens separated by blanks, e.g. "0A 1a 0B"; a title
// after a '*' is a completed task ("1*done").
std::vector<Task> outline(const QString& tokens, const std::string& idPrefix) {
    // Ids are built from the prefix and the title, so "1a1" with prefix "t-" becomes task "t-a1"
    // at level 1. Titles must therefore differ within one outline, and can hold no blanks.
    std::vector<Task> tasks;
    for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The size check keeps token[1] in range for a token that is only a digit. For "1*done"
        // the title starts at position 2, for "0A" at position 1.
        const bool done = token.size() > 1 && token[1] == QLatin1Char('*');
        const QString title = token.mid(done ? 2 : 1);
        tasks.emplace_back(idPrefix + title.toStdString(), title.toStdString(), done,
                           token[0].digitValue());
    }
    return tasks;
}

QString render(const std::vector<Task>& tasks) {
    // The reverse of outline(), without the ids. A task with an empty title comes out as its bare
    // level, such as "1", which the paste rows rely on.
    QStringList out;
    for (const Task& t : tasks) {
        out << QString::number(t.indentLevel) + (t.completed ? QStringLiteral("*") : QString()) +
                   QString::fromStdString(t.title);
    }
    return out.join(QLatin1Char(' '));
}

// Two projects with outlines and notes, so that every command has something to act on.
void writeWorkspace(const QString& path) {
    // In project p1 the rows are A 0, a1 1, a2 2, x 3, B 4 and C 5; tests below use 4 and 5 as
    // plain indexes. Note n1 has no colour and p2 has an empty note list, so undo must bring back
    // those cases too.
    SaveRequest request;
    request.projects.emplace_back("p1", "Casa", outline("0A 1a1 1a2 2x 0B 0C", "t-"));
    request.projects.emplace_back("p2", "Trabalho", outline("0W", "w-"));
    request.notesByProject = Json{
        {"p1", Json::array({Note("n1", "um").toJson(), Note("n2", "dois", 0x42CCFF00u).toJson()})},
        {"p2", Json::array()}};
    request.workspaceName = "Meu Workspace";
    LocalStorageService(path).saveProjectsSync(request);
}

// host and dialogs are declared before controller because it is constructed with both. They must
// also outlive it, which the reverse order of destruction ensures.
struct Fixture {
    explicit Fixture(const QString& path) : path(path), controller(path, host, dialogs) {
        // A minute is longer than any test runs, so the timer does not save on its own.
        // hasPendingSave() then tells whether the last action itself asked for a save.
        controller.setAutoSaveDelay(60'000);
        controller.start();
    }
    // Runs as the destructor's body, so before the controller and the other members are destroyed.
    ~Fixture() { LocalStorageService(path).drain(); }

    bool waitLoaded() {
        return QTest::qWaitFor([&] { return !controller.isLoading(); }, 5000);
    }

    // The stored document as compact JSON text, after saving what is in memory now.
    QByteArray stored() {
        // The save reports back later, so the event loop is run until the callback has set the
        // flag. Reading the file earlier could return the previous contents.
        bool done = false;
        controller.forceSave([&](bool) { done = true; });
        if (!QTest::qWaitFor([&] { return done; }, 5000)) {
            return "save did not finish";
        }
        const auto root = LocalStorageService(path).readRoot();
        // Comparing compact text instead of parsed values also catches a changed key order or a
        // field that appears or disappears.
        return root ? QByteArray::fromStdString(jsonwriter::dumpCompact(*root)) : QByteArray();
    }

    QString tasks() const { return render(controller.currentTasks()); }

    // The stored form is a tree, which has no room for a level jumping by more than one;
    // such outlines are made by indenting after loading, with no history left behind.
    void setLevels(const QString& tokens) {
        // The "t-" prefix has to match the one used when the outline was saved, since tasks are
        // looked up by id and the row found is used directly as an index.
        const std::vector<Task> wanted = outline(tokens, "t-");
        for (const Task& task : wanted) {
            const int row = controller.rowOf(task.id);
            // Read again for each task, after the indents already made, so the difference passed
            // on is right even if an earlier step moved this row. For a task wanted at 3 that now
            // stands at 1, it is +2.
            const auto level = controller.currentTasks()[static_cast<std::size_t>(row)].indentLevel;
            if (level != task.indentLevel) {
                controller.indent(task.id, static_cast<int>(task.indentLevel - level));
            }
        }
        // The indents above were ordinary commands. Without clearing them, a test expecting a
        // count of 1, or no undo at all, would see these steps as well.
        controller.undoStack()->clear();
        // The move test requires that a refused move leaves no save pending, so the one caused by
        // the indents must be out of the way first.
        if (controller.hasPendingSave()) {
            controller.forceSave();
        }
    }

    QString path;
    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller;
};

} // namespace

class TstUndo : public QObject {
    Q_OBJECT

private slots:
    // The file is written afresh for every data row, so a row that changes and saves the document
    // cannot affect the next.
    void init() {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        writeWorkspace(path());
    }

    void undoThenRedo_restoresStoredBytes_data();
    void undoThenRedo_restoresStoredBytes();
    void typing_groupedUntilPauseOrFocusChange_data();
    void typing_groupedUntilPauseOrFocusChange();
    void undo_restoresProjectAndCaret();
    void deleteProject_undoBringsBackTasksAndNotes();
    void moveTask_movesBlockAmongSiblings_data();
    void moveTask_movesBlockAmongSiblings();
    void pasteLines_makesTasksInOneStep_data();
    void pasteLines_makesTasksInOneStep();

private:
    QString path() const { return m_tmp->filePath(QStringLiteral("w.qbxdb")); }
    std::unique_ptr<QTemporaryDir> m_tmp;
};

using Command = std::function<void(Fixture&)>;
// Lets a std::function travel through the test table, whose cells are handled through Qt's
// meta-type system.
Q_DECLARE_METATYPE(Command)

void TstUndo::undoThenRedo_restoresStoredBytes_data() {
    QTest::addColumn<Command>("command");
    // Each row must be a command that changes the stored document and leaves exactly one step on
    // the stack; the test fails for one that does nothing or takes two steps.
    const auto row = [](const char* name, Command command) {
        QTest::newRow(name) << std::move(command);
    };
    row("add task", [](Fixture& f) { f.controller.addTask(1); });
    row("add task at end", [](Fixture& f) { f.controller.addTask(); });
    row("remove parent", [](Fixture& f) { f.controller.removeTask("t-A"); });
    row("remove last", [](Fixture& f) { f.controller.removeTask("t-C", false); });
    // B comes right after x, which is at level 2, so moving it to level 2 makes no jump and the
    // stored tree can hold the result.
    row("indent", [](Fixture& f) { f.controller.indent("t-B", 2); });
    row("outdent", [](Fixture& f) { f.controller.indent("t-x", -1); });
    row("edit", [](Fixture& f) { f.controller.edit("t-a1", QStringLiteral("novo título")); });
    row("toggle", [](Fixture& f) { f.controller.toggle("t-a2"); });
    row("move up", [](Fixture& f) { f.controller.moveTask("t-B", -1); });
    row("move down", [](Fixture& f) { f.controller.moveTask("t-A", +1); });
    // The caret stands after the only letter of "B". Three lines become a changed B, a completed y
    // one level deeper and a new z, yet they must undo as one step.
    row("paste", [](Fixture& f) {
        f.controller.pasteLines("t-B", {1, 1}, QStringLiteral("x\n\t- [x] y\n- z"));
    });
    row("add project", [](Fixture& f) { f.controller.addProject(); });
    row("rename project", [](Fixture& f) { f.controller.renameProject(1, QStringLiteral("Lá")); });
    row("delete selected project", [](Fixture& f) { f.controller.deleteProject(0); });
    row("delete other project", [](Fixture& f) { f.controller.deleteProject(1); });
    row("rename workspace", [](Fixture& f) {
        // The answer has to be queued before the command runs, because renameWorkspace() asks the
        // dialogs for the name.
        f.dialogs.names.push_back(QStringLiteral("Outro"));
        f.controller.renameWorkspace();
    });
    row("add note", [](Fixture& f) { f.controller.addNote(); });
    row("edit note",
        [](Fixture& f) { f.controller.editNote("n2", QStringLiteral("dois e três")); });
    // Note n1 starts without a colour, so undo has to restore having none, not some default value.
    row("recolour note", [](Fixture& f) { f.controller.editNoteColor("n1", 0x4200FFC8u); });
    row("delete note", [](Fixture& f) { f.controller.deleteNote("n1"); });
}

void TstUndo::undoThenRedo_restoresStoredBytes() {
    QFETCH(Command, command);
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    // Saved by the controller itself rather than read from the file as prepared, so both texts
    // compared below come from the same writer. It also leaves no save pending.
    const QByteArray before = f.stored();
    QVERIFY(!f.controller.canUndo());

    command(f);
    QVERIFY(f.controller.canUndo());
    QCOMPARE(f.controller.undoStack()->count(), 1);
    const QByteArray after = f.stored();
    QVERIFY(after != before);

    f.controller.undo();
    // stored() has just saved everything, so a pending save here can only come from the undo.
    // Without it an undone change would not reach the disk by itself.
    QVERIFY(f.controller.hasPendingSave());
    QVERIFY(f.controller.canRedo());
    QCOMPARE(f.stored(), before);

    f.controller.redo();
    QVERIFY(f.controller.hasPendingSave());
    QCOMPARE(f.stored(), after);

    // And once more, from the history alone.
    f.controller.undo();
    // The redo must have left the step usable: a command that remembered its old state wrongly
    // while being repeated would show up here and not in the first undo.
    QCOMPARE(f.stored(), before);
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
    // The window is shortened to 100 ms so that the 250 ms pause below clearly exceeds it, while
    // edits made one after the other stay well inside.
    f.controller.setTypingGroupWindow(100);
    const std::string id = note ? "n1" : "t-C";
    const auto focus = [&] {
        note ? f.controller.setFocusedNote(id, {}) : f.controller.setFocusedTask(id);
    };
    // Passes the whole new text, as an editor reports it after each key, not just the letter
    // added.
    const auto type = [&](const char* text) {
        note ? f.controller.editNote(id, QString::fromUtf8(text))
             : f.controller.edit(id, QString::fromUtf8(text));
    };
    // Note n1 is the first note and task C is row 5 of the prepared outline. The text is returned
    // as a copy, so later edits do not alter it.
    const auto text = [&] {
        return note ? f.controller.currentNotes()[0].text : f.controller.currentTasks()[5].title;
    };

    focus();
    type("x1");
    type("x12");
    type("x123");
    QCOMPARE(f.controller.undoStack()->count(), 1);
    QTest::qWait(250); // a pause longer than the window
    type("x1234");
    focus(); // still the same text: the group goes on
    type("x12345");
    f.controller.clearFocus();
    focus(); // back again: a new group
    type("x123456");
    // The three groups end at x123 (pause), x12345 (focus left) and x123456. Each undo therefore
    // goes back to the end of the group before it, and the last one to the original text.
    QCOMPARE(f.controller.undoStack()->count(), 3);

    f.controller.undo();
    QCOMPARE(text(), std::string("x12345"));
    f.controller.undo();
    QCOMPARE(text(), std::string("x123"));
    f.controller.undo();
    QCOMPARE(text(), std::string(note ? "um" : "C"));

    // Typed and taken back within one group: no step is left.
    f.controller.redo();
    // The redo brought back x123. Ending the group keeps the next letters from joining that step.
    // The first edit drops the two steps still open to redo, and returning to x123 cancels the new
    // step, so only the redone one remains.
    focus();
    f.controller.endTypingGroup();
    type("x123!");
    type("x123");
    QCOMPARE(f.controller.undoStack()->count(), 1);
}

void TstUndo::undo_restoresProjectAndCaret() {
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    QSignalSpy focus(&f.controller, &WorkspaceController::focusRequested);
    // The caret in "B" after its first letter, as the row reports it, then a letter typed.
    f.controller.setFocusedTask("t-B");
    // The caret is reported before and after the edit because the step needs both: {1, 1} is where
    // undo puts it, {2, 2} where redo does.
    f.controller.setEditState("t-B", {1, 1});
    f.controller.edit("t-B", QStringLiteral("Bz"));
    f.controller.setEditState("t-B", {2, 2});
    // Moves to the other project, so that undo has to select the first one again before it can
    // show the change.
    f.controller.selectProject(1);

    f.controller.undo();
    QCOMPARE(f.controller.selectedIndex(), 0);
    QCOMPARE(f.controller.currentTasks()[4].title, std::string("B"));
    // wait() counts only signals emitted while it runs, so the request must come later from the
    // event loop and not from inside undo().
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.last(), (QVariantList{QStringLiteral("t-B"), 1, 1}));

    f.controller.selectProject(1);
    // Drops the earlier requests, so that last() below can only be one made by the redo.
    focus.clear();
    f.controller.redo();
    QCOMPARE(f.controller.selectedIndex(), 0);
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.last(), (QVariantList{QStringLiteral("t-B"), 2, 2}));
}

void TstUndo::deleteProject_undoBringsBackTasksAndNotes() {
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    f.controller.addProject(); // "Novo projeto", selected, third
    f.controller.selectProject(0);
    const QString tasks = f.tasks();
    // A copy, since the controller's own list changes when the project is deleted. Notes are
    // stored apart from the tasks, so they are checked separately.
    const std::vector<Note> notes = f.controller.currentNotes();

    f.controller.deleteProject(0);
    // The first project was removed, so p2 moves to index 0. Undo must put p1 back in front of it
    // and not append it.
    QCOMPARE(f.controller.projects().size(), std::size_t(2));
    QCOMPARE(f.controller.projects()[0].id, std::string("p2"));

    f.controller.undo();
    QCOMPARE(f.controller.projects().size(), std::size_t(3));
    QCOMPARE(f.controller.projects()[0].id, std::string("p1"));
    QCOMPARE(f.controller.selectedIndex(), 0);
    QCOMPARE(f.tasks(), tasks);
    QCOMPARE(f.controller.currentNotes().size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        QCOMPARE(f.controller.currentNotes()[i].text, notes[i].text);
        QCOMPARE(f.controller.currentNotes()[i].color, notes[i].color);
    }

    // Undoing the addition too leaves the two stored projects and their notes.
    f.controller.undo();
    QCOMPARE(f.controller.projects().size(), std::size_t(2));
    // The added project's entry in the note table must go as well. Project p2 still counts here
    // although its list is empty.
    QCOMPARE(f.controller.notesByProject().size(), std::size_t(2));
}

void TstUndo::moveTask_movesBlockAmongSiblings_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("task");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("after"); // empty: nothing moves

    // Siblings are tasks of equal level under one parent: a1, a2 and a3 below A, with x below a2,
    // and A, B and C at the top. A block is a task with the deeper rows that follow it.
    const QString tree = QStringLiteral("0A 1a1 1a2 2x 1a3 0B 0C 1c1");
    QTest::newRow("first child up") << tree << "a1" << -1 << "";
    // Task a1 has to pass a2 and its subtask x together, two rows in all; stopping after a2 would
    // make x a child of a1.
    QTest::newRow("first child down, over a sibling with subtasks")
        << tree << "a1" << +1 << "0A 1a2 2x 1a1 1a3 0B 0C 1c1";
    QTest::newRow("last child down") << tree << "a3" << +1 << "";
    QTest::newRow("last child up, over a sibling with subtasks")
        << tree << "a3" << -1 << "0A 1a1 1a3 1a2 2x 0B 0C 1c1";
    QTest::newRow("only child") << tree << "x" << -1 << "";
    QTest::newRow("top of the list") << tree << "A" << -1 << "";
    // C is not the last row, as c1 follows, but it is the last sibling, so it cannot go down.
    QTest::newRow("bottom of the list") << tree << "C" << +1 << "";
    QTest::newRow("parent up with its subtasks")
        << tree << "C" << -1 << "0A 1a1 1a2 2x 1a3 0C 1c1 0B";
    // Five rows, A to a3, change places with the single row B, and their levels stay as they are.
    QTest::newRow("parent down with its subtasks")
        << tree << "A" << +1 << "0B 0A 1a1 1a2 2x 1a3 0C 1c1";
    // The row "deep" is three levels below A with nothing in between. It still belongs to A's
    // block, so B must go above A and not between the two.
    QTest::newRow("levels skipped below stay with the block") << "0A 3deep 0B"
                                                              << "B" << -1 << "0B 0A 3deep";
}

void TstUndo::moveTask_movesBlockAmongSiblings() {
    QFETCH(QString, before);
    QFETCH(QString, task);
    QFETCH(int, direction);
    QFETCH(QString, after);
    // Replaces the workspace written by init() with a single project, before the Fixture opens the
    // file.
    SaveRequest request;
    request.projects.emplace_back("p", "P", outline(before, "t-"));
    LocalStorageService(path()).saveProjectsSync(request);
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    f.setLevels(before);
    const std::string id = "t-" + task.toStdString();
    f.controller.setFocusedTask(id);
    // An anchor of 1 with the cursor at 0 is a selection made backwards. It must come back in that
    // direction, which a plain caret would not show.
    f.controller.setEditState(id, {1, 0});
    QSignalSpy moved(f.controller.outlineModel(), &QAbstractItemModel::rowsMoved);
    QSignalSpy focus(&f.controller, &WorkspaceController::focusRequested);

    f.controller.moveTask(id, direction);
    // Refusing a move must leave no trace at all: an empty step would make undo appear to do
    // nothing, and a pending save would write an unchanged file.
    if (after.isEmpty()) {
        QCOMPARE(f.tasks(), before);
        QVERIFY(!f.controller.canUndo());
        QVERIFY(!f.controller.hasPendingSave());
        return;
    }
    QCOMPARE(f.tasks(), after);
    // One rowsMoved signal means that the model moved the whole block at once, not row by row.
    QCOMPARE(moved.count(), 1);
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.last(), (QVariantList{QString::fromStdString(id), 1, 0}));
    f.controller.undo();
    QCOMPARE(f.tasks(), before);
    f.controller.redo();
    QCOMPARE(f.tasks(), after);
}

void TstUndo::pasteLines_makesTasksInOneStep_data() {
    QTest::addColumn<int>("rowLevel");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after"); // the row "ab" between "0top" and "0end"

    // The first line goes into "ab" at the caret, and the "b" after it stays in that row: "aoneb".
    // List markers are removed, [x] and [X] both mean completed, and a marker without text still
    // makes an empty task.
    QTest::newRow("mixed markers")
        << 1 << 1 << 1 << "- [ ] one\n- [x] two\n- three\n* four\n- [X] five\n- [ ]"
        << "0top 1aoneb 1*two 1three 1four 1*five 1 0end";
    // A tab or two spaces count as one level, added to the row's level 1. Four spaces therefore
    // give 3, and a tab followed by two spaces also gives 3.
    QTest::newRow("tabs and spaces")
        << 1 << 2 << 2 << "top\n\tchild\n    grandchild\n  child2\n\t  deeper\nback"
        << "0top 1abtop 2child 3grandchild 2child2 3deeper 1back 0end";
    // Levels are relative to the first line, which keeps the row's own. It is indented by two and
    // y by none, so y would be 1 - 2 = -1 and is held at 0.
    QTest::newRow("first line deeper than the rest") << 1 << 0 << 0 << "    x\ny"
                                                     << "0top 1xab 0y 0end";
    // From row level 7, three tabs would give 10 and two would give 9; both are held at 8.
    QTest::newRow("levels clamped to eight") << 7 << 2 << 2 << "a\n\t\t\tb\n\t\tc"
                                             << "0top 7aba 8b 8c 0end";
    // Lines holding only spaces or tabs count as blank too, so just two of the lines make tasks.
    QTest::newRow("blank lines skipped") << 0 << 2 << 2 << "\none\n\n   \n\t\ntwo\n\n"
                                         << "0top 0abone 0two 0end";
    QTest::newRow("windows line ends") << 0 << 2 << 2 << "one\r\n- [x] two\r\n\tthree\r\n"
                                       << "0top 0abone 0*two 1three 0end";
    QTest::newRow("old mac line ends") << 0 << 2 << 2 << "one\rtwo"
                                       << "0top 0abone 0two 0end";
    // The anchor 2 and cursor 0 select all of "ab" backwards. The selected text is replaced, so
    // nothing of it is left in the first row.
    QTest::newRow("selection replaced") << 0 << 2 << 0 << "one\ntwo"
                                        << "0top 0one 0two 0end";
    QTest::newRow("single line") << 0 << 1 << 1 << "just one"
                                 << "0top 0ajust oneb 0end";
}

void TstUndo::pasteLines_makesTasksInOneStep() {
    QFETCH(int, rowLevel);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QString, text);
    QFETCH(QString, after);
    SaveRequest request;
    request.projects.emplace_back("p", "P",
                                  outline(QStringLiteral("0top %1ab 0end").arg(rowLevel), "t-"));
    LocalStorageService(path()).saveProjectsSync(request);
    Fixture f(path());
    QVERIFY(f.waitLoaded());
    // Needed for rows such as level 7 directly under "top" at level 0, a jump that does not
    // survive being stored.
    f.setLevels(QStringLiteral("0top %1ab 0end").arg(rowLevel));
    const QString before = f.tasks();
    QSignalSpy focus(&f.controller, &WorkspaceController::focusRequested);

    f.controller.pasteLines("t-ab", {anchor, cursor}, text);
    QCOMPARE(f.tasks(), after);
    QCOMPARE(f.controller.undoStack()->count(), 1);
    // The keyboard goes to the end of the last line pasted.
    const auto lines = parsePastedLines(text);
    // Row "ab" is at index 1 and takes the first line, so n lines end at row n: six lines in the
    // first data set end at row 6.
    const int last = 1 + static_cast<int>(lines.size()) - 1;
    const Task& lastTask = f.controller.currentTasks()[static_cast<std::size_t>(last)];
    // A single line ends in the middle of the row: with anchor 1 and the eight letters of "just
    // one" the caret goes to 9, before the "b". With several lines the last row holds pasted text
    // only, so its length is the answer.
    const int end =
        static_cast<int>(lines.size() == 1 ? anchor + lines.back().text.size()
                                           : QString::fromStdString(lastTask.title).size());
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.last(), (QVariantList{QString::fromStdString(lastTask.id), end, end}));

    // The text change in the first row and the rows added after it must go and return together,
    // since they form one step.
    f.controller.undo();
    QCOMPARE(f.tasks(), before);
    f.controller.redo();
    QCOMPARE(f.tasks(), after);
}

QTEST_MAIN(TstUndo)
#include "tst_undo.moc"
