// The autosave on its own, over a document without the controller, against real files.

#include "undo_cases.h"

#include "core/storage/local_storage_service.h"
#include "workspace/autosave.h"
#include "workspace/workspace_document.h"

#include <QFileInfo>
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
    void loadingDocument_isNeverWritten();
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
    storage.drain();
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_MAIN(TstAutosave)
#include "tst_autosave.moc"
