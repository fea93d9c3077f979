/*
 * Saves a workspace through LocalStorageService after its file has been changed, replaced or
 * removed from outside, then checks what the file holds and what the SaveResult reports. In each
 * test replaceFile writes a starting file, the service loads it, the test alters the file
 * directly, and saveSync writes the editor's side built by request. The load has to come before
 * the outside change, because it gives the service the state both sides are measured against.
 * Results are read back from disk with stored and titles.
 */
#include "core/storage/envelope.h"
#include "core/storage/local_storage_service.h"

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

using namespace quillbox;

namespace {

// Another writer: a new file renamed over the old one, as a sync tool does.
void replaceFile(const QString& path, const QByteArray& json) {
    QFile file(path + ".incoming");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    // QFile::rename does not overwrite, so the old file has to go first. On a test's first call
    // there is none, and the failed remove is ignored.
    QFile::remove(path);
    QVERIFY(QFile::rename(path + ".incoming", path));
}

// Reads a file that saveSync has written: the bytes go through envelope::decrypt before parsing. A
// file that cannot be opened gives a default Json.
Json stored(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return Json::parse(envelope::decrypt(file.readAll().toStdString()));
}

// Lists top-level tasks only, in file order, so a comparison checks order as well as content.
// Nested children do not appear, and the project index must exist in root.
QStringList titles(const Json& root, std::size_t project = 0) {
    QStringList result;
    for (const Json& task : root["projects"][project]["tasks"]) {
        result << QString::fromStdString(task["title"].get<std::string>());
    }
    return result;
}

SaveRequest request(const std::vector<std::pair<std::string, std::string>>& tasks) {
    return testing::oneProjectSave(tasks);
}

// The tests make the other writer's version by replacing pieces of this text, so its spacing and
// key order matter: a pattern that no longer matches would leave the bytes as they are, without an
// error.
const QByteArray kBase =
    R"({"projects":[{"id":"p","name":"Casa","tasks":[{"id":"a","title":"A","completed":false,"indentLevel":0,"children":[]}]}],"notesByProject":{},"themeMode":"light","workspaceName":"W","extra":{"k":1}})";

} // namespace

class TestStorageMerge : public QObject {
    Q_OBJECT

private slots:
    void fileChangedElsewhere_saveKeepsBothSides() {
        QTemporaryDir dir;
        const QString path = dir.filePath("w.qbxdb");
        replaceFile(path, kBase);
        LocalStorageService storage(path);
        storage.loadWorkspaceSync();

        // The pattern closes the last task, its project and the project list. The replacement puts
        // task t after a in project p, and a second project q behind p.
        replaceFile(
            path,
            QByteArray(kBase).replace(
                R"(}]}],)",
                R"(},{"id":"t","title":"from elsewhere","completed":false,"indentLevel":0,"children":[]}]},{"id":"q","name":"Remote","tasks":[]}],)"));
        // The editor knows neither t nor q; writing its side as it stands would lose both.
        const SaveResult result = storage.saveSync(request({{"a", "A"}, {"o", "typed here"}}));

        QVERIFY(result.ok && result.merged);
        const Json root = stored(path);
        QCOMPARE(titles(root), QStringList({"A", "typed here", "from elsewhere"}));
        QCOMPARE(root["projects"][1]["name"], "Remote");
        QCOMPARE(root["themeMode"], "light");
        QCOMPARE(root["extra"]["k"], 1);
        // Both sides only added things, so nothing of theirs had to give way and no copy is kept.
        QVERIFY(result.merged->conflictCopy.isEmpty());
        QCOMPARE(result.merged->merged.projects.size(), 2u);
        QCOMPARE(result.merged->ours.projects.size(), 1u);

        // Once the editor has taken the merge in, the file is the base again: no merge.
        SaveRequest next = request({{"a", "A"}, {"o", "typed here"}, {"t", "from elsewhere"}});
        next.projects.emplace_back("q", "Remote");
        next.mergesTakenIn = result.merged->generation;
        const SaveResult plain = storage.saveSync(next);
        QVERIFY(plain.ok && !plain.merged);
        QCOMPARE(stored(path)["projects"].size(), 2u);
    }

    void mergeNotTakenIn_nextSaveStillMergesAgainstOurs() {
        QTemporaryDir dir;
        const QString path = dir.filePath("w.qbxdb");
        replaceFile(path, kBase);
        LocalStorageService storage(path);
        storage.loadWorkspaceSync();
        replaceFile(
            path,
            QByteArray(kBase).replace(
                R"("tasks":[{"id":"a")",
                R"("tasks":[{"id":"t","title":"T","completed":false,"indentLevel":0,"children":[]},{"id":"a")"));
        // Task t goes before a this time, and neither request lists it. The result is checked and
        // dropped, leaving mergesTakenIn unset in the save that follows.
        QVERIFY(storage.saveSync(request({{"a", "A"}, {"o", "O"}})).merged);
        // A second save made before the first one's result was seen does not drop T.
        storage.saveSync(request({{"a", "A"}, {"o", "O"}, {"o2", "O2"}}));
        QCOMPARE(titles(stored(path)), QStringList({"T", "A", "O", "O2"}));
    }

    // The editor holds levels as a flat file gave them (b two levels under a); the save stores
    // them as a tree, which reads back otherwise. Another writer then moves b: the merge must
    // see our side unchanged since that save, not a level changed on both sides.
    void levelsStoredOtherwiseThanHeld_otherWritersMoveKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("w.qbxdb");
        replaceFile(
            path,
            R"({"projects":[{"id":"p","name":"Casa","tasks":[{"id":"a","title":"A","indentLevel":0},{"id":"b","title":"B","indentLevel":3},{"id":"c","title":"C","indentLevel":1}]}]})");
        LocalStorageService storage(path);
        const LoadedWorkspace loaded = storage.loadWorkspaceSync();
        QCOMPARE(loaded.projects.front().tasks[1].indentLevel, 3);
        SaveRequest held = request({});
        held.projects.front().tasks = loaded.projects.front().tasks;
        QVERIFY(storage.saveSync(held).ok);

        replaceFile(
            path,
            R"({"projects":[{"id":"p","name":"Casa","tasks":[{"id":"a","title":"A","children":[{"id":"b","title":"B","children":[{"id":"c","title":"C"}]}]}]}]})");
        // The same request is saved again, so the only new change is the one in the file: b under
        // a and c under b.
        const SaveResult result = storage.saveSync(held);

        QVERIFY(result.merged);
        QVERIFY(result.merged->conflictCopy.isEmpty());
        const Json root = stored(path);
        QCOMPARE(root["projects"][0]["tasks"][0]["children"][0]["id"], "b");
        QCOMPARE(root["projects"][0]["tasks"][0]["children"][0]["children"][0]["id"], "c");
    }

    void bothChangedOneTitle_oursWinsAndTheirsIsKeptBeside() {
        QTemporaryDir dir;
        const QString path = dir.filePath("w.qbxdb");
        replaceFile(path, kBase);
        LocalStorageService storage(path);
        storage.loadWorkspaceSync();
        const QByteArray theirs =
            QByteArray(kBase).replace(R"("title":"A")", R"("title":"Theirs")");
        replaceFile(path, theirs);

        const SaveResult result = storage.saveSync(request({{"a", "Ours"}}));

        QCOMPARE(titles(stored(path)), QStringList({"Ours"}));
        QVERIFY(result.merged);
        // conflictCopy is a bare file name without a directory, which is why it goes through
        // dir.filePath before opening.
        QVERIFY(QRegularExpression(R"(^w\.qbxdb\.conflict-\d{8}-\d{6}$)")
                    .match(result.merged->conflictCopy)
                    .hasMatch());
        QFile copy(dir.filePath(result.merged->conflictCopy));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), theirs);
    }

    void unreadableFile_isSetAsideNotMerged() {
        QTemporaryDir dir;
        const QString path = dir.filePath("w.qbxdb");
        replaceFile(path, kBase);
        LocalStorageService storage(path);
        storage.loadWorkspaceSync();
        replaceFile(path, "not a document");

        const SaveResult result = storage.saveSync(request({{"a", "A"}}));

        // The text is no JSON, so there is no other side to merge. The save still succeeds, and
        // the file then holds the request's task alone.
        QVERIFY(result.ok && !result.merged);
        QCOMPARE(titles(stored(path)), QStringList({"A"}));
        QCOMPARE(QDir(dir.path()).entryList({"w.qbxdb.unreadable-*"}).size(), 1);
    }

    void fileDeletedWhileOpen_writtenAgainWithTheMembersLastRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath("w.qbxdb");
        replaceFile(path, kBase);
        LocalStorageService storage(path);
        storage.loadWorkspaceSync();
        QVERIFY(QFile::remove(path));

        const SaveResult result = storage.saveSync(request({{"a", "A"}, {"b", "B"}}));

        QVERIFY(result.ok && result.recreated && !result.merged);
        const Json root = stored(path);
        QCOMPARE(titles(root), QStringList({"A", "B"}));
        // With the file gone, these values can no longer be read from disk; they are those of
        // kBase, loaded before the removal.
        QCOMPARE(root["themeMode"], "light");
        QCOMPARE(root["extra"]["k"], 1);
    }
};

QTEST_GUILESS_MAIN(TestStorageMerge)
#include "tst_storage_merge.moc"
