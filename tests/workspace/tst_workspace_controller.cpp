// Just over 600 lines: the controller is one unit and this its one test program; every case
// runs on the fixture below, a real controller over a real file.

#include "fakes.h"
#include "test_files.h"

#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"
#include "workspace/workspace_controller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Flattens the projects to their names in order, so one QCOMPARE checks count, order and spelling
// together.
QStringList names(const std::vector<Project>& projects) {
    QStringList out;
    for (const auto& p : projects) {
        out << QString::fromStdString(p.name);
    }
    return out;
}

// A loaded controller over one database file.
struct Fixture {
    // The delay is set before start(), so that it already holds for the first change. start()
    // returns while the document is still loading, so a test must call waitLoaded() before it uses
    // the document, unless loading is what it tests.
    explicit Fixture(const QString& path, int autoSaveMs = 30) : controller(path, host, dialogs) {
        controller.session().setAutoSaveDelay(autoSaveMs);
        controller.start();
    }
    // Runs the event loop until loading ends. Returns false after 5 seconds, so callers wrap it in
    // QVERIFY to stop there and not go on with a half-loaded document.
    bool waitLoaded() {
        return QTest::qWaitFor([&] { return !controller.document().isLoading(); }, 5000);
    }
    // Tasks with these titles (and levels) in the selected project.
    void addTasks(const QStringList& titles, const QList<int>& levels = {}) {
        for (int i = 0; i < titles.size(); ++i) {
            controller.addTask();
            // addTask() without an index appends, so the new task is the last one. Its id is
            // copied because the calls below address the task by id, not by row.
            const std::string id = controller.document().currentTasks().back().id;
            controller.edit(id, titles[i]);
            // The list of levels may be shorter than the titles; tasks beyond it stay at level 0.
            // The level is passed as a delta to indent(), so it goes through the same clamping as
            // any other indent.
            if (i < levels.size()) {
                controller.indent(id, levels[i]);
            }
        }
    }
    // The row is not checked here: it must be between 0 and the number of tasks minus one.
    std::string idAt(int row) const {
        return controller.document().currentTasks()[static_cast<std::size_t>(row)].id;
    }

    // The host and the dialogs are declared before the controller that is built on them. Members
    // are destroyed in reverse order, so both still exist while the controller's destructor runs
    // and flushes a pending save.
    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller;
};

} // namespace

// Qt Test runs the private slots as test cases. A slot ending in _data builds the table for the
// slot of the same name without the suffix, and each QFETCH must match a column by both name and
// type.
class TstWorkspaceController : public QObject {
    Q_OBJECT

private slots:
    // Runs before every case and before every row of a table, so each gets an empty folder of its
    // own. Replacing the pointer deletes the folder of the previous run.
    void init() {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    void load_fallsBackAsDesigned_data();
    void load_fallsBackAsDesigned();
    void loadFailure_firstSaveKeepsStoredFileAside();
    void unreadNotes_areKeptAsStoredAtEverySave();
    void autoSave_isDebounced();
    void forceSave_cancelsPendingAutoSave();
    void forceSave_whileLoading_writesNothing();
    void addTask_insertsBelowAndFocusesAtZero_data();
    void addTask_insertsBelowAndFocusesAtZero();
    void removeTask_focusesTargetAtEnd_data();
    void removeTask_focusesTargetAtEnd();
    void indent_clampsAndAlwaysSaves_data();
    void indent_clampsAndAlwaysSaves();
    void deleteProject_movesSelection_data();
    void deleteProject_movesSelection();
    void projectCommands_saveButSelectDoesNot();
    void renameWorkspace_appliesDialogResult_data();
    void renameWorkspace_appliesDialogResult();
    void newDatabase_appliesExtensionRuleAndWritesEmptyDocument_data();
    void newDatabase_appliesExtensionRuleAndWritesEmptyDocument();
    void openDatabase_savesBeforeSwitching();
    void noteCommands_actOnSelectedProjectOnly();
    void saveFailure_isExposedUntilNextSuccess();
    void destroyedController_flushesPendingSave();

private:
    // Only builds the path and creates nothing. Repeated calls within one case name the same file,
    // which is how tests read back what the fixture wrote.
    QString dbPath(const QString& name = QStringLiteral("w.qbxdb")) const {
        return m_tmp->filePath(name);
    }
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TstWorkspaceController::load_fallsBackAsDesigned_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // Counts the projects that have an entry in the notes map, not the notes themselves.
    QTest::addColumn<int>("noteEntries");

    const QString def = QStringLiteral("Meu Workspace");
    const QString defTitle = QStringLiteral("Quillbox \u2014 Meu Workspace");
    QTest::newRow("missing file") << QByteArray() << QStringList{"Projeto 1"} << def << defTitle
                                  << 0;
    QTest::newRow("empty projects")
        << QByteArray(R"({"projects":[]})") << QStringList{"Projeto 1"} << def << defTitle << 0;
    QTest::newRow("no projects member")
        << QByteArray(R"({"x":1})") << QStringList{"Projeto 1"} << def << defTitle << 0;
    // An empty stored name counts as no name and gives the default. The next row shows that blanks
    // are not trimmed, so a name of three spaces is kept and shown in the title.
    QTest::newRow("stored empty name")
        << QByteArray(R"({"projects":[{"id":"p","name":"A"}],"workspaceName":""})")
        << QStringList{"A"} << def << defTitle << 0;
    QTest::newRow("stored blank name")
        << QByteArray(R"({"projects":[{"id":"p","name":"A"}],"workspaceName":"   "})")
        << QStringList{"A"} << QStringLiteral("   ") << QStringLiteral("Quillbox \u2014    ") << 0;
    // Two entries: "p" with one note, and "gone", which is kept although no project has that id
    // and its list is empty.
    QTest::newRow("notes loaded")
        << QByteArray(
               R"({"projects":[{"id":"p","name":"A"}],"notesByProject":{"p":[{"id":"n"}],"gone":[]}})")
        << QStringList{"A"} << def << defTitle << 2;
    // Record failures, early and late: exactly one fresh project, no notes, title not set.
    QTest::newRow("bad project record")
        << QByteArray(R"({"projects":[1]})") << QStringList{"Projeto 1"} << def << QString() << 0;
    // Project A reads well here, yet it is dropped too: a failure outside the notes replaces the
    // whole document, not just the bad member.
    QTest::newRow("bad name type")
        << QByteArray(R"({"projects":[{"id":"p","name":"A"}],"workspaceName":12})")
        << QStringList{"Projeto 1"} << def << QString() << 0;
    // A note that does not read is kept aside in memory; the rest loads.
    QTest::newRow("bad note record")
        << QByteArray(
               R"({"projects":[{"id":"p","name":"A"}],"notesByProject":{"p":[{"id":5}]},"workspaceName":"W"})")
        << QStringList{"A"} << QStringLiteral("W") << QStringLiteral("Quillbox \u2014 W") << 1;
}

void TstWorkspaceController::unreadNotes_areKeptAsStoredAtEverySave() {
    const QString path = dbPath();
    // This note has an id and a text but does not read because of its colour value; it must
    // survive with that value as stored.
    const Json unread = Json::parse(R"({"id":"bad","text":"kept","color":1.0})");
    const Json stray = Json(7); // not even an object
    Json doc = Json::parse(R"({"projects":[{"id":"p","name":"A"},{"id":"q","name":"B"}]})");
    // Readable and unread notes alternate, so the file holds n1, bad, n2, stray. This lets the
    // test check positions 1 and 3 after the readable notes around them have changed.
    doc["notesByProject"]["p"] =
        Json::array({Json::parse(R"({"id":"n1","text":"one"})"), copyJson(unread),
                     Json::parse(R"({"id":"n2","text":"two"})"), stray});
    QVERIFY(writeBytes(path, QByteArray::fromStdString(doc.dump())));
    Fixture f(path);
    QVERIFY(f.waitLoaded());
    // Every project and every readable note is shown, and the user is told.
    QCOMPARE(names(f.controller.document().projects()), (QStringList{"A", "B"}));
    QCOMPARE(static_cast<int>(f.controller.document().currentNotes().size()), 2);
    QVERIFY(f.controller.session().fileNotice().contains(QStringLiteral("2 notas")));

    // Saved after edits (a note added, one removed), the unread ones are written back as
    // they were, each at its place.
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    // Of the readable notes n1 and n2, n2 goes and a new one is put at the front. With the unread
    // ones back at positions 1 and 3, the saved list is new, bad, n1, stray: four entries again.
    f.controller.deleteNote("n2");
    f.controller.addNote();
    // Returns once the write is done, so the file can be read on the next line without waiting for
    // a signal.
    QVERIFY(f.controller.session().saveAndWait());
    const Json notes = storedRoot(path)["notesByProject"]["p"];
    QCOMPARE(notes.size(), std::size_t(4));
    QCOMPARE(notes[1], unread);
    QCOMPARE(notes[3], stray);
    // A second save, after a change that has nothing to do with notes, shows that the unread ones
    // are still held after being written once.
    f.addTasks({"again"});
    QVERIFY(f.controller.session().saveAndWait());
    QCOMPARE(storedRoot(path)["notesByProject"]["p"][1], unread);
}

void TstWorkspaceController::load_fallsBackAsDesigned() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, projects);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(int, noteEntries);

    const QString path = dbPath();
    // A row with empty content writes no file at all, which is how the missing file case is set
    // up.
    if (!content.isEmpty()) {
        QVERIFY(writeBytes(path, content));
    }
    Fixture f(path);
    QVERIFY(f.waitLoaded());
    QCOMPARE(names(f.controller.document().projects()), projects);
    QCOMPARE(f.controller.document().selectedIndex(), 0);
    QCOMPARE(f.controller.document().workspaceName(), name);
    QCOMPARE(f.host.title, title);
    QCOMPARE(static_cast<int>(f.controller.document().notesByProject().size()), noteEntries);
    QVERIFY(!f.controller.focusMode());
    QVERIFY(!f.controller.showNotes());
    // Loading never writes.
    QTest::qWait(60);
    QCOMPARE(readBytes(path), content);
    // The bytes alone cannot tell an absent file from an empty one, so existence is checked as
    // well: a missing file must still be missing after the load.
    QCOMPARE(QFileInfo::exists(path), !content.isEmpty());
}

void TstWorkspaceController::loadFailure_firstSaveKeepsStoredFileAside() {
    const QString path = dbPath();
    // The number as task id is what makes the load fail. The project name "Kept" must not show up
    // in the document, only in the copy set aside.
    const QByteArray stored = R"({"projects":[{"id":"p","name":"Kept","tasks":[{"id":7}]}]})";
    QVERIFY(writeBytes(path, stored));
    Fixture f(path);
    QVERIFY(f.waitLoaded());
    QCOMPARE(names(f.controller.document().projects()), QStringList{"Projeto 1"});

    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    f.addTasks({"new"});
    // QSignalSpy::wait() counts only signals that arrive during the wait. That works here because
    // the save is delayed and its result comes through the event loop.
    QVERIFY(saved.wait(2000));
    QCOMPARE(saved.first().first().toBool(), true);

    // The end of the file name varies, so the copy is found by pattern. It must match the stored
    // file byte for byte, while the original path now holds the new document.
    const QStringList aside =
        QDir(m_tmp->path()).entryList({QStringLiteral("w.qbxdb.unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readBytes(m_tmp->filePath(aside.first())), stored);
    QCOMPARE(storedRoot(path)["projects"][0]["tasks"][0]["title"], Json("new"));

    // Only the first save keeps a copy aside.
    f.addTasks({"again"});
    QVERIFY(saved.wait(2000));
    QCOMPARE(QDir(m_tmp->path()).entryList({QStringLiteral("w.qbxdb.unreadable-*")}).size(), 1);
}

void TstWorkspaceController::autoSave_isDebounced() {
    // The real rhythm scaled by a quarter: a 100 ms delay, changes 25 ms apart.
    const int delay = 100;
    // The ten edits below take at least 250 ms in all, well beyond the 100 ms delay. A timer that
    // was not restarted by each edit would fire inside the loop and fail the count there.
    Fixture f(dbPath(), delay);
    QVERIFY(f.waitLoaded());
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    f.controller.addTask();
    const std::string id = f.idAt(0);
    QElapsedTimer sinceLast;
    for (int i = 0; i < 10; ++i) {
        f.controller.edit(id, QStringLiteral("t%1").arg(i));
        // Restarted after each edit, so after the loop it measures the time since the last edit,
        // "t9".
        sinceLast.start();
        QTest::qWait(25);
        QCOMPARE(saved.count(), 0);
    }
    QVERIFY(saved.wait(2000));
    // The save must come a full delay after the last edit, not after the first change. The 5 ms of
    // slack allow for a timer that fires slightly early.
    QVERIFY2(sinceLast.elapsed() >= delay - 5, qPrintable(QString::number(sinceLast.elapsed())));
    // Two more delays pass with no change, so a second save of the same burst would show in the
    // count.
    QTest::qWait(delay * 2);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(storedRoot(dbPath())["projects"][0]["tasks"][0]["title"], Json("t9"));
}

void TstWorkspaceController::forceSave_cancelsPendingAutoSave() {
    Fixture f(dbPath(), 50);
    QVERIFY(f.waitLoaded());
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    f.addTasks({"a"});
    QVERIFY(f.controller.session().hasPendingSave());
    f.controller.session().forceSave();
    QVERIFY(!f.controller.session().hasPendingSave());
    QVERIFY(saved.wait(2000));
    // Three times the 50 ms delay: had forceSave() left the timer running, a second save would
    // arrive in this time.
    QTest::qWait(150);
    QCOMPARE(saved.count(), 1);
}

void TstWorkspaceController::forceSave_whileLoading_writesNothing() {
    const QString path = dbPath();
    const QByteArray stored = R"({"projects":[{"id":"p","name":"A"}]})";
    QVERIFY(writeBytes(path, stored));
    Fixture f(path);
    // Holds because no event loop has run since the constructor called start(), so the loaded
    // result cannot have been taken in yet. Waiting before this line would defeat the test.
    QVERIFY(f.controller.document().isLoading());
    f.controller.session().forceSave();
    QVERIFY(f.waitLoaded());
    // Waits for file work on this path to finish, so that a write wrongly queued by forceSave()
    // would be on disk before the bytes are compared.
    FileThread(path).wait();
    QCOMPARE(readBytes(path), stored);
}

void TstWorkspaceController::addTask_insertsBelowAndFocusesAtZero_data() {
    // The marker -2 stands for calling addTask() with no index, while -1 is passed on as a real
    // negative index. Both must append.
    QTest::addColumn<int>("atIndex"); // -2: none
    QTest::addColumn<int>("expectedRow");
    // The new task goes to the row after the given one: index 1 gives row 2. With five tasks,
    // appending gives row 5.
    QTest::newRow("below second of five") << 1 << 2;
    QTest::newRow("below last") << 4 << 5;
    QTest::newRow("no index appends") << -2 << 5;
    QTest::newRow("negative appends") << -1 << 5;
    QTest::newRow("past the end appends") << 99 << 5;
}

void TstWorkspaceController::addTask_insertsBelowAndFocusesAtZero() {
    QFETCH(int, atIndex);
    QFETCH(int, expectedRow);
    Fixture f(dbPath());
    QVERIFY(f.waitLoaded());
    f.addTasks({"a", "b", "c", "d", "e"}, {0, 3, 0, 0, 0});
    QTest::qWait(10); // focus moves of the set-up are done
    QSignalSpy focus(&f.controller.focus(), &FocusHistory::focusRequested);
    // The arguments of rowsInserted are the parent, the first row and the last row, so argument 1
    // is where the task went in. Exactly one insertion is expected, with no append followed by a
    // move.
    QSignalSpy inserted(f.controller.document().outlineModel(), &QAbstractItemModel::rowsInserted);
    f.controller.addTask(atIndex == -2 ? std::nullopt : std::optional<int>(atIndex));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), expectedRow);
    const Task& added =
        f.controller.document().currentTasks()[static_cast<std::size_t>(expectedRow)];
    QCOMPARE(added.title, std::string());
    QCOMPARE(added.indentLevel, 0); // also below the task at level 3
    // The focus request has to come after addTask() has returned, or this wait would miss it. Both
    // positions sent with it are 0, the start of the empty title.
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.first().at(0).toString(), QString::fromStdString(added.id));
    QCOMPARE(focus.first().at(1).toInt(), 0);
    QCOMPARE(focus.first().at(2).toInt(), 0);
    QVERIFY(f.controller.session().hasPendingSave());
}

void TstWorkspaceController::removeTask_focusesTargetAtEnd_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("removed");
    QTest::addColumn<bool>("focusPrev");
    QTest::addColumn<int>("target"); // index before removal, -1 none
    // When there is no neighbour on the wanted side, the other one gets the focus: the first of
    // three has none before it, so index 1 is the target even with focusPrev. Only removing the
    // sole task leaves no target.
    QTest::newRow("first, prev") << 3 << 0 << true << 1;
    QTest::newRow("middle, prev") << 3 << 1 << true << 0;
    QTest::newRow("last, prev") << 3 << 2 << true << 1;
    QTest::newRow("only, prev") << 1 << 0 << true << -1;
    QTest::newRow("first, next") << 3 << 0 << false << 1;
    QTest::newRow("last, next") << 3 << 2 << false << 1;
    QTest::newRow("middle, next") << 3 << 1 << false << 2;
}

void TstWorkspaceController::removeTask_focusesTargetAtEnd() {
    QFETCH(int, count);
    QFETCH(int, removed);
    QFETCH(bool, focusPrev);
    QFETCH(int, target);
    Fixture f(dbPath());
    QVERIFY(f.waitLoaded());
    // The cedilla takes two bytes in UTF-8 but one QChar. The end of the second title is therefore
    // 5, not 6, which catches a position counted in bytes of the stored std::string.
    const QStringList titles{"alpha", "beta\u00e7", "gamma 3"};
    f.addTasks(titles.mid(0, count), {0, 1, 0});
    QTest::qWait(10);
    // Both ids are taken before the removal, because the rows after the removed task shift up by
    // one.
    const std::string removedId = f.idAt(removed);
    const QString targetId = target >= 0 ? QString::fromStdString(f.idAt(target)) : QString();
    QSignalSpy focus(&f.controller.focus(), &FocusHistory::focusRequested);
    f.controller.removeTask(removedId, focusPrev);
    QCOMPARE(static_cast<int>(f.controller.document().currentTasks().size()), count - 1);
    QCOMPARE(f.controller.document().rowOf(removedId), -1);
    QVERIFY(!f.controller.document().editState(removedId));
    if (target < 0) {
        // There is no signal to wait for, so the event loop runs for a while to let an unwanted
        // focus request show up.
        QTest::qWait(30);
        QCOMPARE(focus.count(), 0);
        return;
    }
    QVERIFY(focus.wait(1000));
    QCOMPARE(focus.first().at(0).toString(), targetId);
    const int end = static_cast<int>(titles[target].size());
    QCOMPARE(focus.first().at(1).toInt(), end);
    QCOMPARE(focus.first().at(2).toInt(), end);
    // The subtask below a removed first task moves up to the top: the first task is at 0.
    if (removed == 0 && count == 3) {
        QCOMPARE(f.controller.document().currentTasks()[0].indentLevel, 0);
    }
}

void TstWorkspaceController::indent_clampsAndAlwaysSaves_data() {
    // The task indented ("t") is the second one, below a task at `above`.
    QTest::addColumn<int>("above");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    // The rows all fit one rule: start plus delta, held between 0 and the smaller of 8 and the
    // level above plus one. For "loaded 12 out" that is 11, cut to 8; for "loaded 12 in below a
    // top task" it is 13, cut to 1.
    QTest::newRow("in") << 0 << 0 << 1 << 1;
    QTest::newRow("in beyond the task above stays") << 0 << 1 << 1 << 1;
    QTest::newRow("out") << 2 << 2 << -1 << 1;
    QTest::newRow("at 8 stays") << 8 << 8 << 1 << 8;
    QTest::newRow("at 0 stays") << 0 << 0 << -1 << 0;
    QTest::newRow("loaded 12 in") << 11 << 12 << 1 << 8;
    QTest::newRow("loaded 12 out") << 11 << 12 << -1 << 8;
    QTest::newRow("loaded 12 in below a top task") << 0 << 12 << 1 << 1;
}

void TstWorkspaceController::indent_clampsAndAlwaysSaves() {
    QFETCH(int, above);
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, expected);
    const QString path = dbPath();
    // The levels come from a file because indent() would not let a test build a task at level 12.
    QVERIFY(writeBytes(path, QStringLiteral(R"({"projects":[{"id":"p","name":"A","tasks":[)"
                                            R"({"id":"a","indentLevel":%1},)"
                                            R"({"id":"t","indentLevel":%2}]}]})")
                                 .arg(above)
                                 .arg(start)
                                 .toUtf8()));
    Fixture f(path);
    QVERIFY(f.waitLoaded());
    // Loading does not clamp: a stored 12 stays 12 until the task is next indented.
    QCOMPARE(f.controller.document().currentTasks()[1].indentLevel, start);
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    f.controller.indent("t", delta);
    QCOMPARE(f.controller.document().currentTasks()[1].indentLevel, expected);
    // A save is expected in every row, also where the level does not change, as in "at 8 stays".
    QVERIFY(saved.wait(2000));
}

void TstWorkspaceController::deleteProject_movesSelection_data() {
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("selectedAfter");
    const QStringList abc{"A", "B", "C"};
    // The selection keeps its index, not its project, and is only pulled back when it falls past
    // the end. With B selected at 1, deleting A leaves B, C and index 1, now C. Deleting B from A,
    // B leaves only index 0, so A.
    QTest::newRow("before selected") << abc << 1 << 0 << QStringList{"B", "C"} << "C";
    QTest::newRow("after selected") << abc << 1 << 2 << QStringList{"A", "B"} << "B";
    QTest::newRow("the selected") << abc << 1 << 1 << QStringList{"A", "C"} << "C";
    QTest::newRow("selected last") << QStringList{"A", "B"} << 1 << 1 << QStringList{"A"} << "A";
    QTest::newRow("out of range") << abc << 1 << 3 << abc << "B";
    QTest::newRow("negative") << abc << 1 << -1 << abc << "B";
}

void TstWorkspaceController::deleteProject_movesSelection() {
    QFETCH(QStringList, projects);
    QFETCH(int, selected);
    QFETCH(int, deleted);
    QFETCH(QStringList, remaining);
    QFETCH(QString, selectedAfter);
    Json doc = {{"projects", Json::array()}, {"notesByProject", Json::object()}};
    for (const QString& name : projects) {
        // Id and name are the same string, so a project's name can also serve as its key in the
        // notes map.
        doc["projects"].push_back({{"id", name.toStdString()}, {"name", name.toStdString()}});
    }
    doc["notesByProject"][projects.first().toStdString()] = Json::array({{{"id", "n"}}});
    QVERIFY(writeBytes(dbPath(), QByteArray::fromStdString(doc.dump())));
    Fixture f(dbPath());
    QVERIFY(f.waitLoaded());
    f.controller.document().selectProject(selected);
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    f.controller.deleteProject(deleted);
    QCOMPARE(names(f.controller.document().projects()), remaining);
    QCOMPARE(QString::fromStdString(
                 f.controller.document()
                     .projects()[static_cast<std::size_t>(f.controller.document().selectedIndex())]
                     .name),
             selectedAfter);
    const bool changed = remaining != projects;
    // An index out of range must change nothing and save nothing. For those rows this waits the
    // full 300 ms, ten times the autosave delay, to see that no save comes.
    QCOMPARE(saved.wait(300), changed);
    if (changed) {
        // A deleted project's notes stay in the file.
        QVERIFY(storedRoot(dbPath())["notesByProject"].contains(projects.first().toStdString()));
    }
}

void TstWorkspaceController::projectCommands_saveButSelectDoesNot() {
    Fixture f(dbPath());
    QVERIFY(f.waitLoaded());
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    // Two commands in a row fall within one autosave delay, so a single save is expected for both.
    // New projects may share a name but not an id, and the last one added is selected.
    f.controller.addProject();
    f.controller.addProject();
    QCOMPARE(names(f.controller.document().projects()),
             (QStringList{"Projeto 1", "Novo projeto", "Novo projeto"}));
    QVERIFY(f.controller.document().projects()[1].id != f.controller.document().projects()[2].id);
    QCOMPARE(f.controller.document().selectedIndex(), 2);
    QVERIFY(saved.wait(2000));
    QCOMPARE(saved.count(), 1);

    f.controller.document().selectProject(0);
    QVERIFY(!saved.wait(200));
    f.controller.renameProject(0, QStringLiteral(" Casa "));
    QVERIFY(saved.wait(2000));
    QCOMPARE(storedRoot(dbPath())["projects"][0]["name"], Json(" Casa "));
    // Selecting records an empty note entry, which the next save writes.
    QVERIFY(
        storedRoot(dbPath())["notesByProject"].contains(f.controller.document().projects()[0].id));
}

void TstWorkspaceController::renameWorkspace_appliesDialogResult_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("word") << true << "Casa"
                          << "Casa";
    QTest::newRow("blanks kept") << true << "  word  "
                                 << "  word  ";
    // An empty answer is treated like a cancelled dialog: no new name, no title change and no
    // save. Blanks around a word are kept.
    QTest::newRow("empty ignored") << true << ""
                                   << "Meu Workspace";
    QTest::newRow("cancelled") << false << ""
                               << "Meu Workspace";
}

void TstWorkspaceController::renameWorkspace_appliesDialogResult() {
    QFETCH(bool, answered);
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    Fixture f(dbPath());
    QVERIFY(f.waitLoaded());
    // Loading has already set the title. Clearing it lets the test tell a title that was not
    // touched from one set again to the same text.
    f.host.title.clear();
    f.dialogs.names.push_back(answered ? std::optional<QString>(answer) : std::nullopt);
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    f.controller.renameWorkspace();
    // The dialog is asked once and is offered the current name.
    QCOMPARE(f.dialogs.asked, QStringList{"name:Meu Workspace"});
    QCOMPARE(f.controller.document().workspaceName(), expected);
    const bool changed = expected != QStringLiteral("Meu Workspace");
    QCOMPARE(f.host.title, changed ? QStringLiteral("Quillbox \u2014 ") + expected : QString());
    QCOMPARE(saved.wait(300), changed);
    if (changed) {
        QCOMPARE(storedRoot(dbPath())["workspaceName"], Json(expected.toStdString()));
    }
}

void TstWorkspaceController::newDatabase_appliesExtensionRuleAndWritesEmptyDocument_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "novo"
                                  << "novo.qbxdb";
    // The check for the extension is case-sensitive, so a name in capitals gets the extension
    // added once more.
    QTest::newRow("capital extension") << "novo.QBXDB"
                                       << "novo.QBXDB.qbxdb";
    QTest::newRow("extension") << "novo.qbxdb"
                               << "novo.qbxdb";
    // Neither folder exists in the new temporary folder, so they have to be created along with the
    // file.
    QTest::newRow("missing folder") << "sub/dir/novo"
                                    << "sub/dir/novo.qbxdb";
}

void TstWorkspaceController::newDatabase_appliesExtensionRuleAndWritesEmptyDocument() {
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    Fixture f(dbPath());
    QVERIFY(f.waitLoaded());
    f.dialogs.newPaths.push_back(m_tmp->filePath(chosen));
    f.controller.session().newDatabase();
    QCOMPARE(f.host.switches, QStringList{m_tmp->filePath(expected)});
    // Read without waiting: the new file must be complete by the time newDatabase() returns, since
    // the host has already been told to switch to it.
    QCOMPARE(readBytes(m_tmp->filePath(expected)), QByteArray(R"({"projects":[]})"));

    // Cancelled: nothing happens.
    f.controller.session().newDatabase();
    QCOMPARE(f.host.switches.size(), 1);
}

void TstWorkspaceController::openDatabase_savesBeforeSwitching() {
    const QString other = dbPath(QStringLiteral("other.qbxdb"));
    QVERIFY(writeBytes(other, R"({"projects":[]})"));
    Fixture f(dbPath(), 10000); // the autosave would not come in time
    QVERIFY(f.waitLoaded());
    f.addTasks({"last second change"});
    f.dialogs.openPaths.push_back(other);
    f.controller.session().openDatabase();
    // The switch waits for the save, which ends through the event loop, so it is polled for.
    // Reading the old file right after it shows that the change was on disk before the host
    // switched.
    QTRY_COMPARE(f.host.switches, QStringList{other});
    QCOMPARE(f.dialogs.openedFrom, dbPath());
    QCOMPARE(storedRoot(dbPath())["projects"][0]["tasks"][0]["title"], Json("last second change"));
    QVERIFY(!f.controller.session().hasPendingSave());

    // Cancelled dialog: no save, no switch.
    f.controller.session().openDatabase();
    QCOMPARE(f.host.switches.size(), 1);
}

void TstWorkspaceController::noteCommands_actOnSelectedProjectOnly() {
    Fixture f(dbPath());
    QVERIFY(f.waitLoaded());
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    // New notes go in at the front, so after three calls index 0 is the newest and index 2 the
    // oldest.
    f.controller.addNote();
    f.controller.addNote();
    f.controller.addNote();
    const auto& notes = f.controller.document().currentNotes();
    QCOMPARE(notes.size(), std::size_t(3));
    // The ids are copied, since the commands below change the list that the reference stands for.
    const std::string newest = notes[0].id;
    const std::string oldest = notes[2].id;
    f.controller.editNote(oldest, QStringLiteral("texto"));
    f.controller.editNoteColor(oldest, 0x42CCFF00u);
    QCOMPARE(f.controller.document().currentNotes()[2].text, std::string("texto"));
    QCOMPARE(f.controller.document().currentNotes()[2].id, oldest);
    QVERIFY(saved.wait(2000));
    // Three additions and two edits in one burst make a single save.
    QCOMPARE(saved.count(), 1);
    const Json stored =
        storedRoot(dbPath())["notesByProject"][f.controller.document().projects()[0].id];
    QCOMPARE(stored.size(), std::size_t(3));
    // A note whose colour was not set is stored with null. The edited one is stored as a plain
    // number: 0x42CCFF00 is 1120730880 in decimal.
    QCOMPARE(stored[0]["color"], Json(nullptr));
    QCOMPARE(stored[2]["color"], Json(1120730880u));

    // Another project's notes are out of reach.
    f.controller.addProject();
    saved.clear();
    // addProject() has selected the new project, so the id of a note in the first project is not
    // found and both calls do nothing. The three notes counted below prove it, and the same
    // deletion works once that project is selected again.
    f.controller.editNote(newest, QStringLiteral("x"));
    f.controller.deleteNote(newest);
    QVERIFY(!saved.wait(150) || saved.count() == 1); // the addProject save only
    f.controller.document().selectProject(0);
    QCOMPARE(f.controller.document().currentNotes().size(), std::size_t(3));
    f.controller.deleteNote(newest);
    QCOMPARE(f.controller.document().currentNotes().size(), std::size_t(2));
    QCOMPARE(f.controller.document().currentNotes()[1].id, oldest);
}

void TstWorkspaceController::saveFailure_isExposedUntilNextSuccess() {
    // The database's folder is a regular file: every write fails.
    const QString blocker = m_tmp->filePath(QStringLiteral("blocker"));
    QVERIFY(writeBytes(blocker, "x"));
    const QString path = blocker + QStringLiteral("/w.qbxdb");
    Fixture f(path);
    // The load itself does not fail: with nothing to read at this path, it ends like that of a
    // missing file, and only the saves run into the blocker.
    QVERIFY(f.waitLoaded());
    QSignalSpy saved(&f.controller.session(), &FileSession::saved);
    f.addTasks({"typed"});
    QVERIFY(saved.wait(2000));
    QCOMPARE(saved.first().first().toBool(), false);
    QVERIFY(f.controller.session().lastSaveFailed());
    QVERIFY(!f.controller.session().lastSaveError().isEmpty());
    // A failed save leaves the document in memory as it was, so nothing typed is lost.
    QCOMPARE(f.controller.document().currentTasks()[0].title, std::string("typed"));

    // The fault goes away; the next change is saved and clears the warning.
    QFile::remove(blocker);
    f.addTasks({"more"});
    QTRY_VERIFY(!f.controller.session().lastSaveFailed());
    QCOMPARE(storedRoot(path)["projects"][0]["tasks"].size(), std::size_t(2));
}

void TstWorkspaceController::destroyedController_flushesPendingSave() {
    const QString path = dbPath();
    {
        // With a delay of 10 seconds the autosave cannot fire inside this block, so only the
        // destruction of the controller at its end can write the task.
        Fixture f(path, 10000);
        QVERIFY(f.waitLoaded());
        f.addTasks({"written on the way out"});
    }
    // The controller is gone, so there is no signal left to wait for; waiting on the file's own
    // work makes sure the last write has finished before it is read.
    FileThread(path).wait();
    QCOMPARE(storedRoot(path)["projects"][0]["tasks"][0]["title"], Json("written on the way out"));
}

// Supplies main() with the application object that timers and signal spies need. The test class is
// declared in a .cpp file, so its moc output has to be included after it, or the program would not
// link.
QTEST_MAIN(TstWorkspaceController)
#include "tst_workspace_controller.moc"
