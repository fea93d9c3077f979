// The autosave on its own, over a document without the controller, against real files.

#include "undo_cases.h"

#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"
#include "workspace/autosave.h"
#include "workspace/workspace_document.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

bool save(Autosave& autosave) {
    bool done = false;
    bool ok = false;
    autosave.saveNow([&](bool result) {
        ok = result;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 10000) && ok;
}

QString storedOutline(const QString& path) {
    const LoadedWorkspace loaded = LocalStorageService(path).loadWorkspaceSync();
    return loaded.projects.empty() ? QStringLiteral("none") : render(loaded.projects[0].tasks);
}

} // namespace

class TstAutosave : public QObject {
    Q_OBJECT
private slots:
    void changeWhileSaving_reachesTheNextSave();
    void editWhileSaving_leavesTheSnapshotAsTaken_data();
    void editWhileSaving_leavesTheSnapshotAsTaken();
    void loadingDocument_isNeverWritten();
    void steadyChanges_saveStartsByTheMaximumWait();
};

void TstAutosave::changeWhileSaving_reachesTheNextSave() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    const LocalStorageService storage(path);
    WorkspaceDocument document;
    std::vector<Project> projects;
    projects.emplace_back("p", "P", outline("0A 0B"));
    document.finishLoading(std::move(projects), {}, std::nullopt);
    Autosave autosave(document, storage);
    autosave.setDelay(60'000);
    QVERIFY(save(autosave));

    // The snapshot is taken when the save starts; the change after it is not in that save, and
    // the text that save stored must not stand in for the changed outline afterwards.
    bool firstDone = false;
    autosave.saveNow([&](bool ok) { firstDone = ok; });
    document.setTaskFields(Task("t-A", "changed", false, 0));
    QVERIFY(autosave.isPending());
    QVERIFY(QTest::qWaitFor([&] { return firstDone; }, 10000));
    QCOMPARE(storedOutline(path), QStringLiteral("0A 0B"));
    QVERIFY(save(autosave));
    QCOMPARE(storedOutline(path), QStringLiteral("0changed 0B"));
}

void TstAutosave::editWhileSaving_leavesTheSnapshotAsTaken_data() {
    QTest::addColumn<int>("edit");
    QTest::newRow("title in the middle") << 0;
    QTest::newRow("rows inserted") << 1;
    QTest::newRow("rows removed across blocks") << 2;
    QTest::newRow("rows moved") << 3;
    QTest::newRow("levels of many rows") << 4;
}

// The save reads its snapshot on the file's worker while the outline goes on being edited
// here: the file gets the outline as it was when the save started, the next save the edit.
void TstAutosave::editWhileSaving_leavesTheSnapshotAsTaken() {
    QFETCH(int, edit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    const LocalStorageService storage(path);
    WorkspaceDocument document;
    QStringList tokens;
    for (int i = 0; i < 1000; ++i) {
        tokens << QString::number(i % 3) + QString::number(i);
    }
    std::vector<Project> projects;
    projects.emplace_back("p", "P", outline(tokens.join(' ')));
    document.finishLoading(std::move(projects), {}, std::nullopt);
    Autosave autosave(document, storage);
    autosave.setDelay(60'000);
    const QString before = render(document.currentTasks());

    bool firstDone = false;
    autosave.saveNow([&](bool ok) { firstDone = ok; });
    switch (edit) {
    case 0:
        document.setTaskFields(Task("t-500", "changed", false, 2));
        break;
    case 1:
        document.insertTasks(300, outline("0new 1newer"));
        break;
    case 2:
        document.eraseTasks(99, 600);
        break;
    case 3:
        document.moveRows({99, 198, 801});
        break;
    default: {
        std::vector<Task> fields;
        for (int i = 0; i < 1000; i += 3) {
            fields.emplace_back("t-" + std::to_string(i), std::to_string(i), true, 0);
        }
        document.setTasksFields(fields);
    }
    }
    const QString after = render(document.currentTasks());
    QVERIFY(after != before);
    QVERIFY(QTest::qWaitFor([&] { return firstDone; }, 10000));
    QCOMPARE(storedOutline(path), before);
    QVERIFY(save(autosave));
    QCOMPARE(storedOutline(path), after);
}

void TstAutosave::loadingDocument_isNeverWritten() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    const LocalStorageService storage(path);
    WorkspaceDocument document;
    {
        Autosave autosave(document, storage);
        document.insertProject(0, Project("p", "P"));
        QVERIFY(autosave.isPending());
        bool answered = false;
        autosave.saveNow([&](bool ok) { answered = !ok; });
        QVERIFY(answered);
        document.setProjectName("p", "Q");
        QVERIFY(autosave.isPending());
    } // a pending save is flushed on the way out, unless the document is still loading
    FileThread(storage.filePath()).wait();
    QVERIFY(!QFileInfo::exists(path));
}

// Changes every 300 ms never leave the 400 ms debounce a pause; the save must still start
// by 2 s after the first of them, and a burst after a save waits only for the debounce again.
void TstAutosave::steadyChanges_saveStartsByTheMaximumWait() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    const LocalStorageService storage(path);
    WorkspaceDocument document;
    std::vector<Project> projects;
    projects.emplace_back("p", "P", outline("0A"));
    document.finishLoading(std::move(projects), {}, std::nullopt);
    Autosave autosave(document, storage);
    qint64 now = 0;
    autosave.setClockForTesting([&now] { return now; });
    QSignalSpy saved(&autosave, &Autosave::saved);

    // (fake time of the change, longest the save may then wait)
    const std::vector<std::pair<qint64, int>> steady{
        {0, 400}, {300, 400}, {600, 400}, {900, 400}, {1200, 400}, {1500, 400}, {1800, 200}};
    for (const auto& [at, longest] : steady) {
        now = at;
        document.setTaskFields(Task("t-A", "typed at " + std::to_string(at), false, 0));
        QVERIFY2(
            autosave.msUntilSave() <= longest,
            qPrintable(
                QStringLiteral("at %1 ms: %2 ms to wait").arg(at).arg(autosave.msUntilSave())));
        QCOMPARE(saved.count(), 0);
    }
    now = 2100; // past the maximum wait: the next change starts the save at once
    document.setTaskFields(Task("t-A", "typed at 2100", false, 0));
    QVERIFY(autosave.msUntilSave() <= 0);
    QVERIFY(saved.wait(5000));
    QCOMPARE(storedOutline(path), QStringLiteral("0typed at 2100"));

    // The wait counts from the first change after that save, not from the first ever.
    now = 9000;
    document.setTaskFields(Task("t-A", "later", false, 0));
    QVERIFY(autosave.msUntilSave() > 300);
}

QTEST_MAIN(TstAutosave)
#include "tst_autosave.moc"
