#include "fakes.h"

#include "core/storage/envelope.h"
#include "core/storage/file_thread.h"
#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"
#include "workspace/workspace_controller.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <optional>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

const QByteArray kStart =
    R"({"projects":[{"id":"p","name":"Casa","tasks":[{"id":"a","title":"A","completed":false,"indentLevel":0,"children":[]}]}],"themeMode":"light"})";

// Another device's sync tool: the new version written beside, then renamed over the file.
void replaceFile(const QString& path, const QByteArray& json) {
    QFile file(path + ".sync-tmp");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    // rename(2) replaces the target in one step, as sync tools rely on.
    QCOMPARE(std::rename(QFile::encodeName(path + ".sync-tmp").constData(),
                         QFile::encodeName(path).constData()),
             0);
}

QByteArray withRemoteProject(const char* title = "A") {
    return QByteArray(kStart)
        .replace("\"title\":\"A\"", "\"title\":\"" + QByteArray(title) + "\"")
        .replace("]}],", "]},{\"id\":\"r\",\"name\":\"Remoto\",\"tasks\":[]}],");
}

// The file as another device saves it after taking in this one's last save: a version of its
// own descending from the one on disk, with `change` made to it.
QByteArray nextVersionElsewhere(const QString& path, const std::function<void(Json&)>& change) {
    Json root = *LocalStorageService(path).readRoot();
    const lineage::Lineage onDisk = lineage::of(root);
    lineage::stamp(root, {&onDisk});
    change(root);
    return QByteArray::fromStdString(root.dump());
}

QStringList titles(const TaskList& tasks) {
    QStringList result;
    for (const Task& task : tasks) {
        result << QString::fromStdString(task.title);
    }
    return result;
}

QStringList projectNames(const WorkspaceController& controller) {
    QStringList names;
    for (const Project& project : controller.document().projects()) {
        names << QString::fromStdString(project.name);
    }
    return names;
}

// A workspace file holding `start`, opened, its first load under way.
struct Fixture {
    explicit Fixture(const QByteArray& start = kStart)
        : path(dir.filePath("w.qbxdb")), controller(path, host, dialogs) {
        replaceFile(path, start);
        controller.session().setAutoSaveDelay(30);
        controller.start();
    }
    bool waitLoaded() {
        return QTest::qWaitFor([&] { return !controller.document().isLoading(); }, 5000);
    }
    // Saves now and waits for the outcome.
    bool save() {
        std::optional<bool> ok;
        controller.session().forceSave([&](bool result) { ok = result; });
        return QTest::qWaitFor([&] { return ok.has_value(); }, 5000) && *ok;
    }
    QTemporaryDir dir;
    const QString path;
    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller;
};

} // namespace

class TestOtherWriters : public QObject {
    Q_OBJECT

private slots:
    void fileReplacedElsewhere_showsWithoutAKeystroke() {
        Fixture f;
        const QString& path = f.path;
        QVERIFY(f.waitLoaded());
        QSignalSpy reselected(&f.controller.document(), &WorkspaceDocument::selectionChanged);

        replaceFile(path, withRemoteProject());

        QTRY_COMPARE_WITH_TIMEOUT(projectNames(f.controller), QStringList({"Casa", "Remoto"}),
                                  2000);
        // The outline on screen did not change: it is neither rebuilt nor re-focused.
        QCOMPARE(reselected.count(), 0);
        QCOMPARE(f.controller.document().selectedIndex(), 0);
        QTRY_VERIFY(!f.controller.session().saveInProgress());
        const auto root = LocalStorageService(path).readRoot();
        QCOMPARE((*root)["projects"].size(), 2u);
        QCOMPARE((*root)["themeMode"], "light");
    }

    void typingWhileFileChanged_mergesKeepsCaretAndTyping_data() {
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<QStringList>("projects");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("rebuilt");
        // Another project: the outline on screen stays as it is, editor and caret included.
        QTest::newRow("another project")
            << withRemoteProject() << QStringList({"Casa", "Remoto"}) << 1 << false;
        // A task added to the project on screen: its rows are built again, and the editor is
        // asked back to its task and caret.
        QTest::newRow("a task in the project on screen")
            << QByteArray(kStart).replace(
                   "\"children\":[]}]",
                   "\"children\":[]},{\"id\":\"b\",\"title\":\"B\",\"completed\":false,"
                   "\"indentLevel\":0}]")
            << QStringList({"Casa"}) << 2 << true;
    }

    void typingWhileFileChanged_mergesKeepsCaretAndTyping() {
        QFETCH(QByteArray, theirs);
        QFETCH(QStringList, projects);
        QFETCH(int, tasks);
        QFETCH(bool, rebuilt);
        Fixture f;
        const QString& path = f.path;
        QVERIFY(f.waitLoaded());
        f.controller.session().setAutoSaveDelay(100000); // the save below is the only one
        f.controller.focus().setFocusedTask("a");
        f.controller.edit("a", "A typed here");
        f.controller.document().setEditState("a", {3, 5});
        replaceFile(path, theirs);
        QSignalSpy focus(&f.controller.focus(), &FocusHistory::focusRequested);
        QSignalSpy reselected(&f.controller.document(), &WorkspaceDocument::selectionChanged);

        QVERIFY(f.save());

        QCOMPARE(projectNames(f.controller), projects);
        QCOMPARE(int(f.controller.document().currentTasks().size()), tasks);
        QCOMPARE(f.controller.document().currentTasks()[0].title, std::string("A typed here"));
        QCOMPARE(f.controller.document().editState("a")->cursor, 5);
        if (rebuilt) {
            QTRY_VERIFY(!focus.isEmpty());
            QCOMPARE(focus.last(), QVariantList({"a", 3, 5}));
        } else {
            QTest::qWait(50); // a focus request would come on the next turn of the loop
            QCOMPARE(focus.count(), 0);
            QCOMPARE(reselected.count(), 0);
        }
        const auto stored = LocalStorageService(path).loadWorkspaceSync();
        QCOMPARE(int(stored.projects.size()), projects.size());
        QCOMPARE(stored.projects[0].tasks[0].title, std::string("A typed here"));
        QVERIFY(f.controller.session().fileNotice().isEmpty());
    }

    // A key typed after a take-in rebuilt the rows, before the focus request that follows
    // it: the caret stays where the key left it. Put back where the rebuild found it, the
    // next keys went in one character early ("ca5-o" + "scar" became "ca5-scaro").
    void keyBeforeTheRebuildsFocusRequest_caretNotPutBack() {
        Fixture f;
        QVERIFY(f.waitLoaded());
        f.controller.session().setAutoSaveDelay(100000);
        f.controller.focus().setFocusedTask("a");
        f.controller.edit("a", "ca5-");
        f.controller.document().setEditState("a", {4, 4});
        replaceFile(f.path,
                    QByteArray(kStart).replace("\"children\":[]}]",
                                               "\"children\":[]},{\"id\":\"b\",\"title\":\"B\","
                                               "\"completed\":false,\"indentLevel\":0}]"));
        // The key, as the editor hands it on, right after the rows were rebuilt.
        connect(&f.controller.session(), &FileSession::outlineRebuilt, this, [&] {
            f.controller.edit("a", "ca5-o");
            f.controller.document().setEditState("a", {5, 5});
        });
        QSignalSpy focus(&f.controller.focus(), &FocusHistory::focusRequested);

        QVERIFY(f.save());

        QCOMPARE(int(f.controller.document().currentTasks().size()), 2);
        QTRY_VERIFY(!focus.isEmpty());
        QCOMPARE(focus.last(), QVariantList({"a", 5, 5}));
    }

    // Two saves on their way at once, each merging a change made elsewhere: the first's
    // outcome is not taken in, since the second was merged from what this side sent before
    // it; taken in, it left the next save a base that knew nothing of what it showed, and a
    // task retitled there came back with its old title (the new one in a conflict copy).
    void twoSavesUnderWay_laterChangeThereKept() {
        const auto remote = [](const char* a, const char* x, bool b) {
            QByteArray json =
                R"({"projects":[{"id":"p","name":"Casa","tasks":[{"id":"a","title":"A","completed":false,"indentLevel":0}]},{"id":"r","name":"Remoto","tasks":[{"id":"x","title":"X","completed":false,"indentLevel":0}]}],"themeMode":"light"})";
            json.replace(R"("title":"A")", "\"title\":\"" + QByteArray(a) + "\"")
                .replace(R"("title":"X")", "\"title\":\"" + QByteArray(x) + "\"");
            if (b) {
                json.replace(
                    R"("indentLevel":0}]},)",
                    R"("indentLevel":0},{"id":"b","title":"B","completed":false,"indentLevel":0}]},)");
            }
            return json;
        };
        Fixture f;
        QVERIFY(f.waitLoaded());
        f.controller.session().setAutoSaveDelay(100000);
        replaceFile(f.path, remote("A", "X", false)); // a project added there
        f.controller.edit("a", "S1");
        f.controller.session().forceSave({});
        // Between the two saves, the other side retitles its task and adds one here.
        const QByteArray later = remote("S1", "X2", true);
        FileThread(f.path).post([&] { replaceFile(f.path, later); });
        f.controller.edit("a", "S2");
        f.controller.session().forceSave({});
        f.controller.edit("a", "S3"); // typed before either outcome comes back
        QTRY_VERIFY(!f.controller.session().saveInProgress());

        QVERIFY(f.save());
        const auto stored = LocalStorageService(f.path).loadWorkspaceSync();
        QCOMPARE(stored.projects.size(), 2u);
        QCOMPARE(titles(stored.projects[0].tasks), QStringList({"S3", "B"}));
        QCOMPARE(titles(stored.projects[1].tasks), QStringList({"X2"}));
        QCOMPARE(titles(f.controller.document().projects()[1].tasks), QStringList({"X2"}));
        QVERIFY(f.controller.session().fileNotice().isEmpty());
    }

    void bothChangedOneTitle_noticeNamesTheConflictCopy() {
        Fixture f;
        const QString& path = f.path;
        QVERIFY(f.waitLoaded());
        f.controller.session().setAutoSaveDelay(100000);
        f.controller.edit("a", "Mine");
        replaceFile(path, withRemoteProject("Theirs"));
        QVERIFY(f.save());

        QCOMPARE(f.controller.document().currentTasks()[0].title, std::string("Mine"));
        QVERIFY(f.controller.session().fileNotice().startsWith(
            "Alterações de outro lugar foram mescladas; conflitos guardados em w.qbxdb.conflict-"));
        f.controller.session().dismissFileNotice();
        QVERIFY(f.controller.session().fileNotice().isEmpty());
    }

    // Typed while a merging save ran: the edit lands between the save's snapshot and its
    // outcome.
    void typedDuringAMergingSave_bothSidesKept_data() {
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<bool>("shownAtOnce");
        QTest::addColumn<int>("tasks"); // in the project typed in, in the end
        // The other writer left the outline typed in alone: the save's outcome shows the merge.
        QTest::newRow("another project") << withRemoteProject() << true << 1;
        // It changed that outline too: the next save merges again, and shows it.
        QTest::newRow("also a task in the outline typed in")
            << withRemoteProject().replace(
                   R"("children":[]}])",
                   R"("children":[]},{"id":"b","title":"B","completed":false,"indentLevel":0}])")
            << false << 2;
    }

    void typedDuringAMergingSave_bothSidesKept() {
        QFETCH(QByteArray, theirs);
        QFETCH(bool, shownAtOnce);
        QFETCH(int, tasks);
        Fixture f;
        const QString& path = f.path;
        QVERIFY(f.waitLoaded());
        f.controller.session().setAutoSaveDelay(100000);
        f.controller.edit("a", "Sent");
        replaceFile(path, theirs);
        const std::string typed = "Typed during the save";
        bool ok = false;
        f.controller.session().forceSave([&](bool result) { ok = result; });
        f.controller.edit("a",
                          QString::fromStdString(typed)); // before the save's outcome comes back
        QTRY_VERIFY(ok);
        QCOMPARE(projectNames(f.controller).size(), shownAtOnce ? 2 : 1);
        QCOMPARE(f.controller.document().currentTasks()[0].title, typed);

        QVERIFY(f.save());
        QCOMPARE(projectNames(f.controller), QStringList({"Casa", "Remoto"}));
        QCOMPARE(int(f.controller.document().currentTasks().size()), tasks);
        QCOMPARE(f.controller.document().currentTasks()[0].title, typed);
        const auto stored = LocalStorageService(path).loadWorkspaceSync();
        QCOMPARE(stored.projects.size(), 2u);
        QCOMPARE(int(stored.projects[0].tasks.size()), tasks);
        QCOMPARE(stored.projects[0].tasks[0].title, typed);
        QVERIFY(f.controller.session().fileNotice().isEmpty());
    }

    // Theirs changed one project, ours another: the merge shows theirs, and the saves after
    // it write theirs too (not the text this side stored for that project before the merge).
    void eachSideChangedAProject_bothKeptByLaterSaves() {
        const QByteArray twoProjects = QByteArray(kStart).replace(
            "]}],",
            R"(]},{"id":"q","name":"Loja","tasks":[{"id":"b","title":"B","completed":false,"indentLevel":0,"children":[]}]}],)");
        Fixture f(twoProjects);
        const QString& path = f.path;
        QVERIFY(f.waitLoaded());
        f.controller.session().setAutoSaveDelay(100000);
        f.controller.document().selectProject(1);
        f.controller.edit("b", "B here");
        replaceFile(path,
                    QByteArray(twoProjects).replace("\"title\":\"A\"", "\"title\":\"A there\""));
        for (const char* title : {"B here", "B again"}) {
            f.controller.edit("b", title);
            QVERIFY(f.save());
            QCOMPARE(f.controller.document().projects()[0].tasks[0].title, std::string("A there"));
            QCOMPARE(f.controller.document().currentTasks()[0].title, std::string(title));
            const auto stored = LocalStorageService(path).loadWorkspaceSync();
            QCOMPARE(stored.projects.size(), 2u);
            QCOMPARE(stored.projects[0].tasks[0].title, std::string("A there"));
            QCOMPARE(stored.projects[1].tasks[0].title, std::string(title));
        }
    }

    // The row typed in keeps what was typed while its field has the keyboard; other rows,
    // and a row only visited, take what came in.
    void rowUnderTheCaret_takeInLeavesIt_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("retitled there") << "retitle a" << true << QStringList{"A typed", "B"};
        QTest::newRow("removed there") << "remove a" << true << QStringList{"A typed", "B"};
        QTest::newRow("another row retitled")
            << "retitle b" << true << QStringList{"A typed", "B there"};
        QTest::newRow("only visited") << "retitle a" << false << QStringList{"A there", "B"};
    }

    void rowUnderTheCaret_takeInLeavesIt() {
        QFETCH(QString, change);
        QFETCH(bool, typed);
        QFETCH(QStringList, expected);
        Fixture f(QByteArray(kStart).replace(
            R"("children":[]}])",
            R"("children":[]},{"id":"b","title":"B","completed":false,"indentLevel":0}])"));
        QVERIFY(f.waitLoaded());
        f.controller.focus().setFocusedTask("a");
        f.controller.edit("a", "A typed");
        QVERIFY(f.save());
        f.controller.focus().setFocusedTask("b");
        f.controller.focus().setFocusedTask("a");
        if (typed) {
            f.controller.edit("a", "A typed!");
            f.controller.edit("a", "A typed");
            QVERIFY(f.save());
        }
        QSignalSpy takenIn(&f.controller.document(), &WorkspaceDocument::projectsChanged);
        replaceFile(f.path, nextVersionElsewhere(f.path, [&](Json& root) {
                        Json& tasks = root["projects"][0]["tasks"];
                        if (change == "retitle a") {
                            tasks[0]["title"] = "A there";
                        } else if (change == "remove a") {
                            tasks.erase(0);
                        } else {
                            tasks[1]["title"] = "B there";
                        }
                    }));
        // Taken in (the file watch settles, then a take-in runs), then saved again.
        QTRY_VERIFY_WITH_TIMEOUT(!takenIn.isEmpty(), 3000);
        QTRY_VERIFY(!f.controller.session().saveInProgress() &&
                    !f.controller.session().hasPendingSave());
        QCOMPARE(titles(f.controller.document().currentTasks()), expected);
        // What is kept here goes back to the file.
        QTRY_VERIFY(!f.controller.session().saveInProgress() &&
                    !f.controller.session().hasPendingSave());
        QTRY_COMPARE(titles(LocalStorageService(f.path).loadWorkspaceSync().projects[0].tasks),
                     expected);
    }

    // A sync engine's conflict copy beside the file is merged in at start, told, and moved
    // aside.
    void conflictCopyAtStart_takenInWithANotice() {
        QTemporaryDir dir;
        const QString path = dir.filePath("w.qbxdb");
        replaceFile(path, kStart);
        {
            LocalStorageService storage(path);
            storage.loadWorkspaceSync();
            SaveRequest request;
            request.projects = storage.loadWorkspaceSync().projects;
            QVERIFY(storage.saveSync(request).ok);
        }
        const QString copy = dir.filePath("w.sync-conflict-20261217-101010-ABCDEF7.qbxdb");
        QFile::copy(path, copy);
        replaceFile(copy, nextVersionElsewhere(copy, [](Json& root) {
                        root["projects"][0]["tasks"].push_back({{"id", "x"},
                                                                {"title", "from the other device"},
                                                                {"completed", false},
                                                                {"indentLevel", 0},
                                                                {"children", Json::array()}});
                    }));
        RecordingHost host;
        ScriptedDialogs dialogs;
        WorkspaceController controller(path, host, dialogs);
        controller.start();
        QTRY_COMPARE_WITH_TIMEOUT(titles(controller.document().currentTasks()),
                                  (QStringList{"A", "from the other device"}), 3000);
        QCOMPARE(controller.session().fileNotice(),
                 QString("Alterações de outro aparelho foram recuperadas de "
                         "w.sync-conflict-20261217-101010-ABCDEF7.qbxdb"));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(
            dir.filePath("w.conflitos/w.sync-conflict-20261217-101010-ABCDEF7.qbxdb")));
    }

    void fileDeletedWhileOpen_noticeAndWrittenAgain() {
        Fixture f;
        const QString& path = f.path;
        QVERIFY(f.waitLoaded());
        QVERIFY(QFile::remove(path));
        f.controller.edit("a", "still here");
        QTRY_VERIFY(!f.controller.session().fileNotice().isEmpty());
        const auto root = LocalStorageService(path).readRoot();
        QVERIFY(root);
        QCOMPARE((*root)["themeMode"], "light");
        QCOMPARE((*root)["projects"][0]["tasks"][0]["title"], "still here");
    }
};

QTEST_GUILESS_MAIN(TestOtherWriters)
#include "tst_other_writers.moc"
