/*
 * Drives the application object against real files in a temporary folder: how startup chooses a
 * database, how theme changes and document saves share one stored file, and what switching
 * databases or quitting does with pending edits and old screens. Apart from the startup test, each
 * test builds a Running, waits for its document to load and then acts through the controller, the
 * app or the page. A database switch replaces both controller and page, so they have to be fetched
 * again through the app, and loading awaited again, before the new document is touched.
 */
#include "fakes.h"
#include "test_files.h"

#include "app/main_window.h"
#include "app/quillbox_app.h"
#include "app/startup.h"
#include "core/storage/config_service.h"
#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"
#include "features/tasks/header_bar.h"
#include "features/tasks/task_list_page.h"
#include "ui/icon_button.h"
#include "workspace/workspace_controller.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillbox;
using namespace quillbox::testing;

class TstQuillboxApp : public QObject {
    Q_OBJECT

private slots:
    // QTest runs init() before each test function and again before each data row, so no row sees
    // files or configuration left by another. Replacing m_dir also deletes the previous folder.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
    }

    void startup_commandLineRule_data();
    void startup_commandLineRule();
    void toggleTheme_storesLatestModeAndKeepsTheRest();
    void themeToggles_interleavedWithSaves_keepLatestOfBoth();
    void switchDatabase_flushesOldScreenAndReloads();
    void switchDatabase_failingConfigChangesNothing();
    void switchThenQuit_eachPageGoesBeforeItsController_data();
    void switchThenQuit_eachPageGoesBeforeItsController();
    void shutdown_writesPendingChange();
    void themeButton_togglesTheRootsTheme();

private:
    // Members are built in the order they are declared, and app takes references to dialogs and
    // window, so app must stay last. It is then also destroyed first, while both are still there.
    struct Running {
        Running(ThemeMode mode, const QString& path, const KnownFolders& folders)
            : app(mode, path, folders, dialogs, window) {}
        // Looked up anew on each call, because a database switch puts another controller in place.
        // A reference kept across changeDatabasePath() would still mean the old one.
        WorkspaceController& controller() { return *app.controller(); }
        bool waitLoaded() {
            // The condition asks the app for its controller on each poll, so after a switch this
            // waits for the new document. It gives up after five seconds and returns false.
            return QTest::qWaitFor([&] { return !app.controller()->document().isLoading(); }, 5000);
        }
        ScriptedDialogs dialogs;
        MainWindow window;
        QuillboxApp app;
    };

    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
};

void TstQuillboxApp::startup_commandLineRule_data() {
    QTest::addColumn<QStringList>("files");       // files to create (relative to the temp dir)
    QTest::addColumn<QString>("remembered");      // configuration before start, "" none
    QTest::addColumn<QStringList>("arguments");   // "@/" stands for the temp dir
    QTest::addColumn<QString>("expected");        // "@/" likewise
    QTest::addColumn<QString>("rememberedAfter"); // "" = configuration unchanged

    // With nothing given and nothing remembered, the default path in the documents folder is
    // chosen and recorded, although no such file exists yet.
    QTest::newRow("no argument") << QStringList{} << "" << QStringList{}
                                 << "@/Documents/quillbox.qbxdb"
                                 << "@/Documents/quillbox.qbxdb";
    // The extension is matched without regard to case, and the path is returned and remembered
    // with its capitals kept.
    QTest::newRow("capital extension")
        << QStringList{"W.QBXDB"} << "" << QStringList{"@/W.QBXDB"} << "@/W.QBXDB"
        << "@/W.QBXDB";
    // The file w.json does exist here, so it is the extension that rules it out. The remembered
    // database wins and the configuration is not rewritten.
    QTest::newRow("json argument ignored") << QStringList{"w.json", "old.qbxdb"} << "@/old.qbxdb"
                                           << QStringList{"@/w.json"} << "@/old.qbxdb"
                                           << "";
    QTest::newRow("missing file ignored")
        << QStringList{"old.qbxdb"} << "@/old.qbxdb" << QStringList{"@/nope.qbxdb"} << "@/old.qbxdb"
        << "";
    // The second argument names an existing database, yet it is not considered once "x" has been
    // turned down.
    QTest::newRow("only first argument counts")
        << QStringList{"b.qbxdb", "old.qbxdb"} << "@/old.qbxdb" << QStringList{"x", "@/b.qbxdb"}
        << "@/old.qbxdb"
        << "";
    // This row works because the test makes the temporary folder the current one during the call;
    // otherwise rel.qbxdb would not be found.
    QTest::newRow("relative path kept relative")
        << QStringList{"rel.qbxdb"} << "" << QStringList{"rel.qbxdb"} << "rel.qbxdb"
        << "rel.qbxdb";
    // Unlike a .json given as an argument, a quillbox.json in the documents folder is accepted,
    // ahead of the quillbox.qbxdb default of the first row.
    QTest::newRow("documents json preferred") << QStringList{"Documents/quillbox.json"} << ""
                                              << QStringList{} << "@/Documents/quillbox.json"
                                              << "@/Documents/quillbox.json";
}

void TstQuillboxApp::startup_commandLineRule() {
    QFETCH(QStringList, files);
    QFETCH(QString, remembered);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QFETCH(QString, rememberedAfter);
    const QString root = m_dir->path() + QLatin1Char('/');
    // Takes its string by value, since QString::replace() changes the string it is called on and
    // the fetched columns are const.
    auto expand = [&](QString s) { return s.replace(QStringLiteral("@/"), root); };
    for (const QString& f : files) {
        QVERIFY(writeBytes(root + f, "{}"));
    }
    const ConfigService config(*m_folders);
    if (!remembered.isEmpty()) {
        config.saveDatabasePath(expand(remembered));
    }
    // Taken after the remembered path is saved and before the choice is made, so a later
    // difference can only come from chooseDatabasePath().
    const QByteArray configBefore = readBytes(config.configFilePath());
    for (QString& a : arguments) {
        a = expand(a);
    }
    // The current folder belongs to the whole process. It is put back before the first comparison,
    // because a failing QCOMPARE returns at once and would leave later tests in a folder about to
    // be deleted.
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    const QString chosen = chooseDatabasePath(arguments, config);
    QDir::setCurrent(previousDir);
    QCOMPARE(chosen, expand(expected));
    // An empty column asks for the same bytes, which is stricter than loading the same path: even
    // a rewrite with equal meaning but another layout would fail.
    if (rememberedAfter.isEmpty()) {
        QCOMPARE(readBytes(config.configFilePath()), configBefore);
    } else {
        QCOMPARE(config.loadDatabasePath().value_or(QString()), expand(rememberedAfter));
    }
}

void TstQuillboxApp::toggleTheme_storesLatestModeAndKeepsTheRest() {
    const QString db = path(QStringLiteral("w.qbxdb"));
    QVERIFY(writeBytes(
        db,
        R"({"projects":[{"id":"p","name":"A"}],"notesByProject":{"p":[{"id":"n","text":"t","color":null}]},"workspaceName":"W"})"));
    Running r(ThemeMode::System, db, *m_folders);
    QVERIFY(r.waitLoaded());
    // Starting from System, the first toggle gives Dark and the second Light. Both happen without
    // a pause, so the file must end with the later one, and the name, note and project written
    // above must survive.
    r.app.toggleTheme();
    QCOMPARE(r.app.themeMode(), ThemeMode::Dark);
    r.app.toggleTheme();
    QCOMPARE(r.app.themeMode(), ThemeMode::Light);
    const Json root = storedRoot(db);
    QCOMPARE(root["themeMode"], Json("light"));
    QCOMPARE(root["workspaceName"], Json("W"));
    QCOMPARE(root["notesByProject"]["p"][0]["text"], Json("t"));
    QCOMPARE(root["projects"][0]["name"], Json("A"));
}

void TstQuillboxApp::themeToggles_interleavedWithSaves_keepLatestOfBoth() {
    const QString db = path(QStringLiteral("w.qbxdb"));
    Running r(ThemeMode::Dark, db, *m_folders);
    QVERIFY(r.waitLoaded());
    // A delay of 5 ms against waits of 0 to 6 ms makes the timer fire in some rounds and be
    // overtaken by the next edit in others. Every third round adds a forced save on top.
    r.controller().session().setAutoSaveDelay(5);
    r.controller().addTask();
    // The id is copied, not referenced, because the task list changes under the loop below.
    const std::string id = r.controller().document().currentTasks()[0].id;
    for (int i = 0; i < 60; ++i) {
        r.controller().edit(id, QStringLiteral("v%1").arg(i));
        r.app.toggleTheme();
        if (i % 3 == 0) {
            r.controller().session().forceSave();
        }
        QTest::qWait(i % 7);
    }
    r.controller().session().forceSave();
    // The last edit is round 59, hence "v59". The theme is compared with what the app holds now,
    // so neither kind of write may bring back an older value of the other.
    const Json root = storedRoot(db);
    QCOMPARE(root["projects"][0]["tasks"][0]["title"], Json("v59"));
    QCOMPARE(root["themeMode"], Json(std::string(themeModeName(r.app.themeMode()))));
}

void TstQuillboxApp::switchDatabase_flushesOldScreenAndReloads() {
    const QString first = path(QStringLiteral("a.qbxdb"));
    const QString second = path(QStringLiteral("b.qbxdb"));
    QVERIFY(writeBytes(second, R"({"projects":[{"id":"p","name":"Other"}],"themeMode":"light"})"));
    Running r(ThemeMode::Dark, first, *m_folders);
    QVERIFY(r.waitLoaded());
    // Ten seconds is far longer than the test takes, so "just typed" can reach the first file only
    // through the flush made by the switch.
    r.controller().session().setAutoSaveDelay(10000);
    r.controller().addTask();
    r.controller().edit(r.controller().document().currentTasks()[0].id,
                        QStringLiteral("just typed"));
    // Focus mode is turned on here only so that the check after the switch can see it start out
    // off again.
    r.controller().toggleFocusMode();

    QVERIFY(r.app.changeDatabasePath(second));
    QCOMPARE(r.app.generation(), 1);
    QVERIFY(r.waitLoaded());
    QCOMPARE(r.controller().document().projects()[0].name, std::string("Other"));
    QVERIFY(!r.controller().focusMode());
    QCOMPARE(r.app.themeMode(), ThemeMode::Dark); // a switch keeps the theme in force
    QCOMPARE(ConfigService(*m_folders).loadDatabasePath().value_or(QString()), second);
    QCOMPARE(storedRoot(first)["projects"][0]["tasks"][0]["title"], Json("just typed"));

    // Back to the first file, with a change pending in the second: both arrive.
    r.controller().session().setAutoSaveDelay(10000);
    // The delay was set again just above because this session belongs to the new controller; the
    // earlier setting went with the old one.
    r.controller().renameProject(0, QStringLiteral("Renamed"));
    QVERIFY(r.app.changeDatabasePath(first));
    QVERIFY(r.waitLoaded());
    QCOMPARE(r.controller().document().currentTasks()[0].title, std::string("just typed"));
    QCOMPARE(storedRoot(second)["projects"][0]["name"], Json("Renamed"));
    QCOMPARE(r.window.windowTitle(), QStringLiteral("Quillbox \u2014 Meu Workspace"));
}

void TstQuillboxApp::switchDatabase_failingConfigChangesNothing() {
    const QString db = path(QStringLiteral("w.qbxdb"));
    Running r(ThemeMode::Dark, db, *m_folders);
    QVERIFY(r.waitLoaded());
    // The configuration file's place is taken by a folder: recording the path fails.
    QDir().mkpath(ConfigService(*m_folders).configFilePath());
    // The old controller must still be the very same object after the refusal, so comparing
    // addresses is enough, together with a generation that stays at 0.
    WorkspaceController* before = r.app.controller();
    QVERIFY(!r.app.changeDatabasePath(path(QStringLiteral("other.qbxdb"))));
    QCOMPARE(r.app.generation(), 0);
    QCOMPARE(r.app.controller(), before);
    QCOMPARE(r.app.databasePath(), db);
}

void TstQuillboxApp::switchThenQuit_eachPageGoesBeforeItsController_data() {
    QTest::addColumn<bool>("settle"); // back in the event loop between switch and quit
    QTest::addColumn<QStringList>("expected");
    // If the event loop runs after the switch, the old screen is gone before the quit. If not, the
    // old pair outlives the new one and goes last. In both orders a page precedes its own
    // controller.
    QTest::newRow("switch settles first")
        << true << QStringList{"page a", "controller a", "page b", "controller b"};
    QTest::newRow("quit straight after the switch")
        << false << QStringList{"page b", "controller b", "page a", "controller a"};
}

void TstQuillboxApp::switchThenQuit_eachPageGoesBeforeItsController() {
    QFETCH(bool, settle);
    QFETCH(QStringList, expected);
    auto r =
        std::make_unique<Running>(ThemeMode::Dark, path(QStringLiteral("a.qbxdb")), *m_folders);
    QVERIFY(r->waitLoaded());
    QStringList gone;
    const auto watch = [&gone](QObject* object, const char* name) {
        connect(object, &QObject::destroyed, [&gone, name] { gone << QString::fromLatin1(name); });
    };
    // A QPointer turns null when its object is destroyed, which lets the test ask whether the old
    // controller is still alive without touching freed memory.
    QPointer<WorkspaceController> first = r->app.controller();
    watch(r->app.page(), "page a");
    watch(first, "controller a");

    QVERIFY(r->app.changeDatabasePath(path(QStringLiteral("b.qbxdb"))));
    // The switch may have come from the old screen itself: it is still there on return.
    QVERIFY(first);
    QVERIFY(gone.isEmpty());
    watch(r->app.page(), "page b");
    watch(r->app.controller(), "controller b");
    if (settle) {
        // QTRY_VERIFY keeps the event loop running while it waits, and that is what lets the old
        // screen's postponed deletion happen.
        QTRY_VERIFY(!first);
        QVERIFY(r->waitLoaded());
    }
    // The quit is run explicitly here, while the list that the destroyed handlers write to is
    // still in scope and can be compared afterwards.
    r.reset();
    QCOMPARE(gone, expected);
    FileThread::waitForAll();
}

void TstQuillboxApp::shutdown_writesPendingChange() {
    const QString db = path(QStringLiteral("w.qbxdb"));
    Running r(ThemeMode::Dark, db, *m_folders);
    QVERIFY(r.waitLoaded());
    r.controller().session().setAutoSaveDelay(10000);
    r.controller().addTask();
    r.controller().edit(r.controller().document().currentTasks()[0].id,
                        QStringLiteral("last keystroke"));
    r.window.close(); // closing runs the shutdown
    // The file is read straight after close() returns, with no waiting in between, so the write
    // must be finished by then and not merely queued.
    QCOMPARE(
        LocalStorageService(db).readRoot().value_or(Json())["projects"][0]["tasks"][0]["title"],
        Json("last keystroke"));
}

void TstQuillboxApp::themeButton_togglesTheRootsTheme() {
    Running r(ThemeMode::Dark, path(QStringLiteral("w.qbxdb")), *m_folders);
    QVERIFY(r.waitLoaded());
    // One click must toggle exactly once: a button connected twice would go from Dark to Light and
    // back, and the comparison would fail.
    QTest::mouseClick(r.app.page()->headerBar()->themeButton(), Qt::LeftButton);
    QCOMPARE(r.app.themeMode(), ThemeMode::Light);
    // The screen that replaces it after a database switch is wired the same way.
    QVERIFY(r.app.changeDatabasePath(path(QStringLiteral("other.qbxdb"))));
    QVERIFY(r.waitLoaded());
    // The page is fetched again because the switch replaced it. Light was carried over, so this
    // click leads back to Dark.
    QTest::mouseClick(r.app.page()->headerBar()->themeButton(), Qt::LeftButton);
    QCOMPARE(r.app.themeMode(), ThemeMode::Dark);
}

// QTEST_MAIN creates the application object that the widgets need. The .moc include has to follow
// the class, since Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TstQuillboxApp)
#include "tst_quillbox_app.moc"
