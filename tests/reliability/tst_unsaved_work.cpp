// Work typed while saves fail: closing the window asks what to do with it, quitting without
// a question (SIGTERM, logout) leaves it in a recovery file, and the next start offers that
// file. Also the notice for a workspace that cannot be read.

#include "fakes.h"
#include "running_app.h"
#include "test_files.h"

#include "app/termination_signals.h"
#include "core/storage/config_service.h"
#include "core/storage/file_thread.h"
#include "features/tasks/header_bar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <csignal>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

using Unsaved = WorkspaceDialogs::UnsavedAnswer;
using Recovery = WorkspaceDialogs::RecoveryAnswer;

// The titles of the first project's tasks in a workspace file.
QStringList titlesIn(const QString& path) {
    LocalStorageService storage(path);
    FileThread(storage.filePath()).wait();
    const auto root = storage.readRoot();
    QStringList titles;
    if (!root) {
        return titles;
    }
    for (const Project& project : rootdocument::projectsOf(&*root)) {
        for (const Task& task : project.tasks) {
            titles << QString::fromStdString(task.title);
        }
    }
    return titles;
}

QStringList filesIn(const QString& folder) {
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        files << folder + QLatin1Char('/') + name;
    }
    return files;
}

// A workspace saved once ("saved"), then its folder taken away and a task typed
// ("typed after the failure") whose save fails.
struct FailingWorkspace {
    explicit FailingWorkspace(const QString& root)
        : folders(root), path(root + QStringLiteral("/data/work.qbxdb")),
          recovery(root + QStringLiteral("/appdata/recovery")) {}

    // Saves once, then breaks the folder and types; `waitForFailure` waits for the failed
    // save (otherwise the change is still pending).
    bool saveThenFail(RunningApp& app, bool waitForFailure) {
        WorkspaceController& controller = app.controller();
        controller.session().setAutoSaveDelay(20);
        controller.addTask();
        const std::string id = controller.document().currentTasks().back().id;
        controller.edit(id, QStringLiteral("saved"));
        QSignalSpy saved(&controller.session(), &FileSession::saved);
        if (!saved.wait(5000) || !saved.last().first().toBool()) {
            return false;
        }
        savedBytes = readBytes(path);
        savedTime = QFileInfo(path).lastModified();
        if (!QDir(QFileInfo(path).absolutePath()).removeRecursively()) {
            return false;
        }
        controller.session().setAutoSaveDelay(waitForFailure ? 20 : 60'000);
        controller.addTask();
        controller.edit(controller.document().currentTasks().back().id,
                        QStringLiteral("typed after the failure"));
        if (!waitForFailure) {
            return true;
        }
        saved.clear();
        return saved.wait(5000) && !saved.last().first().toBool() &&
               QTest::qWaitFor([&] { return !controller.session().recoveryFile().isEmpty(); }, 5000);
    }

    // The disk is back as it was before the failure.
    bool restore() const {
        QFile file(path);
        return writeBytes(path, savedBytes) && file.open(QIODevice::ReadWrite) &&
               file.setFileTime(savedTime, QFileDevice::FileModificationTime);
    }

    TempKnownFolders folders;
    QString path;
    QString recovery;
    QByteArray savedBytes;
    QDateTime savedTime;
};

const QStringList kEverything{QStringLiteral("saved"), QStringLiteral("typed after the failure")};

} // namespace

Q_DECLARE_METATYPE(Unsaved)
Q_DECLARE_METATYPE(Recovery)

class TstUnsavedWork : public QObject {
    Q_OBJECT

private slots:
    void closeWhileSavesFail_eachAnswer_data();
    void closeWhileSavesFail_eachAnswer();
    void quitWithoutQuestion_recoveryFileIsOfferedAtNextStart_data();
    void quitWithoutQuestion_recoveryFileIsOfferedAtNextStart();
    void terminationSignalWhileSavesFail_asksNothingAndLeavesRecoveryFile();
    void unreadableWorkspace_toldAtOnceAndOpenOtherLeavesItAlone_data();
    void unreadableWorkspace_toldAtOnceAndOpenOtherLeavesItAlone();
};

void TstUnsavedWork::closeWhileSavesFail_eachAnswer_data() {
    QTest::addColumn<Unsaved>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Cancelar") << Unsaved::Cancel << false;
    QTest::newRow("Sair sem salvar") << Unsaved::QuitWithoutSaving << true;
    QTest::newRow("Salvar em outro lugar...") << Unsaved::SaveElsewhere << true;
}

// After every failed save the recovery file already holds the typed text. Cancelar keeps
// the window (and the file); Sair sem salvar closes and moves the file to the discarded ones;
// Salvar em outro lugar writes everything to the chosen file, which is remembered as the
// workspace, and puts the recovery file away too.
void TstUnsavedWork::closeWhileSavesFail_eachAnswer() {
    QFETCH(Unsaved, answer);
    QFETCH(bool, closes);
    QTemporaryDir dir;
    FailingWorkspace workspace(dir.path());
    RunningApp app(ThemeMode::Dark, workspace.path, workspace.folders);
    QVERIFY(app.showLoaded());
    QVERIFY(workspace.saveThenFail(app, true));
    const QString recoveryFile = app.controller().session().recoveryFile();
    QCOMPARE(titlesIn(recoveryFile), kEverything);

    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere/copy"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    app.dialogs.unsavedAnswers = {answer};
    app.dialogs.elsewherePaths = {elsewhere};
    app.window.close();

    QCOMPARE(app.dialogs.asked.contains(QStringLiteral("unsaved")), true);
    QCOMPARE(app.window.isVisible(), !closes);
    const QString discarded = workspace.recovery + QStringLiteral("/discarded");
    switch (answer) {
    case Unsaved::Cancel:
        QCOMPARE(filesIn(workspace.recovery), QStringList{recoveryFile});
        break;
    case Unsaved::QuitWithoutSaving:
        QVERIFY(filesIn(workspace.recovery).isEmpty());
        QCOMPARE(filesIn(discarded).size(), 1);
        QCOMPARE(titlesIn(filesIn(discarded).first()), kEverything);
        break;
    case Unsaved::SaveElsewhere:
        QCOMPARE(titlesIn(elsewhere + QStringLiteral(".qbxdb")), kEverything);
        QCOMPARE(ConfigService(workspace.folders).loadDatabasePath(),
                 std::optional<QString>(elsewhere + QStringLiteral(".qbxdb")));
        QVERIFY(filesIn(workspace.recovery).isEmpty());
        break;
    }
    // Whatever was chosen, quitting now asks nothing more and does not call it a loss.
    app.dialogs.unsavedAnswers = {Unsaved::QuitWithoutSaving};
    if (!closes) {
        app.window.close();
    }
    QVERIFY(app.app->shutdown());
}

void TstUnsavedWork::quitWithoutQuestion_recoveryFileIsOfferedAtNextStart_data() {
    QTest::addColumn<Recovery>("answer");
    QTest::newRow("Recuperar") << Recovery::Recover;
    QTest::newRow("Descartar") << Recovery::Discard;
}

// SIGTERM right after typing: the pending save fails on the way out and the text goes to a
// recovery file (shutdown reports the loss, so the program exits non-zero). At the next
// start the disk is back as before: the file is newer than the workspace, so it is offered.
void TstUnsavedWork::quitWithoutQuestion_recoveryFileIsOfferedAtNextStart() {
    QFETCH(Recovery, answer);
    QTemporaryDir dir;
    FailingWorkspace workspace(dir.path());
    {
        RunningApp app(ThemeMode::Dark, workspace.path, workspace.folders);
        QVERIFY(app.showLoaded());
        QVERIFY(workspace.saveThenFail(app, false));
        QVERIFY(app.controller().session().hasPendingSave());
        QVERIFY(!app.app->shutdown()); // what main() does after a SIGTERM ends the event loop
        QVERIFY(app.dialogs.asked.isEmpty());
    }
    QCOMPARE(filesIn(workspace.recovery).size(), 1);
    const QString recoveryFile = filesIn(workspace.recovery).first();
    QCOMPARE(titlesIn(recoveryFile), kEverything);
    QVERIFY(workspace.restore());
    QCOMPARE(titlesIn(workspace.path), QStringList{QStringLiteral("saved")});

    RunningApp next(ThemeMode::Dark, workspace.path, workspace.folders);
    next.dialogs.recoveryAnswers = {answer};
    QVERIFY(next.showLoaded());
    QVERIFY(QTest::qWaitFor([&] { return filesIn(workspace.recovery).isEmpty(); }, 5000));
    QCOMPARE(next.dialogs.asked.filter(QStringLiteral("recover:")).size(), 1);
    QCOMPARE(filesIn(workspace.recovery + QStringLiteral("/discarded")).size(), 1);
    next.app->shutdown();
    QCOMPARE(titlesIn(workspace.path),
             answer == Recovery::Recover ? kEverything : QStringList{QStringLiteral("saved")});
}

// SIGTERM while saves fail: the event loop ends at once without closing the window, so the
// quit question never comes up; what main() does next reports the loss (exit status 1) and
// the recovery file holds everything.
void TstUnsavedWork::terminationSignalWhileSavesFail_asksNothingAndLeavesRecoveryFile() {
    QTemporaryDir dir;
    FailingWorkspace workspace(dir.path());
    RunningApp app(ThemeMode::Dark, workspace.path, workspace.folders);
    QVERIFY(app.showLoaded());
    QVERIFY(workspace.saveThenFail(app, true));
    exitEventLoopOnTerminationSignals();

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // Should the signal leave the loop running (a question waiting for an answer), this ends
    // it with a status of its own.
    QTimer::singleShot(10'000, [] { QCoreApplication::exit(99); });
    const int status = QApplication::exec();
    const bool saved = app.app->shutdown();
    QCOMPARE(status, 0);
    QVERIFY(app.dialogs.asked.isEmpty());
    QVERIFY(!saved);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(filesIn(workspace.recovery).size(), 1);
    QCOMPARE(titlesIn(filesIn(workspace.recovery).first()), kEverything);
}

void TstUnsavedWork::unreadableWorkspace_toldAtOnceAndOpenOtherLeavesItAlone_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("another pass phrase") << QStringLiteral("envelope_other_passphrase.qbxdb");
    QTest::newRow("one bad record") << QStringLiteral("record_failure_task.qbxdb");
}

// The notice is up as soon as the workspace shows, with the reason as its tooltip; "Abrir
// outro..." opens another workspace without saving, so the unreadable file is left as it is.
void TstUnsavedWork::unreadableWorkspace_toldAtOnceAndOpenOtherLeavesItAlone() {
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work.qbxdb"));
    const QByteArray bytes =
        readBytes(QStringLiteral(QUILLBOX_TEST_DATA_DIR "/workspaces/") + fixture);
    QVERIFY(!bytes.isEmpty() && writeBytes(path, bytes));
    const QString other = dir.filePath(QStringLiteral("other.qbxdb"));
    QVERIFY(LocalStorageService::createEmptyDatabase(other));

    TempKnownFolders folders(dir.filePath(QStringLiteral("home")));
    RunningApp app(ThemeMode::Dark, path, folders);
    QVERIFY(app.showLoaded());
    HeaderBar* bar = app.page().headerBar();
    QVERIFY(bar->unreadableNotice()->isVisible());
    QCOMPARE(bar->unreadableText()->text(),
             QStringLiteral("Não foi possível ler este workspace; ele será preservado como "
                            "work.qbxdb.unreadable-\u2026 ao salvar."));
    QVERIFY(!bar->unreadableNotice()->toolTip().isEmpty());
    QVERIFY(bar->openOtherButton()->isVisible());

    app.dialogs.openPaths = {other};
    QTest::mouseClick(bar->openOtherButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return app.app->databasePath() == other; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return !app.controller().document().isLoading(); }, 5000));
    QVERIFY(!app.page().headerBar()->unreadableNotice()->isVisible());
    app.app->shutdown();
    QCOMPARE(readBytes(path), bytes);
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.unreadable-*")}), QStringList{});
}

QTEST_MAIN(TstUnsavedWork)
#include "tst_unsaved_work.moc"
