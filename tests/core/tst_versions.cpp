// Versions of one workspace made on two devices joined by a sync engine: each device has its
// own file and its own version store; "syncing" puts one device's file in place of the
// other's, as the engine does.

#include "core/storage/conflict_copies.h"
#include "core/storage/envelope.h"
#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_store.h"

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

using Titles = std::vector<std::pair<std::string, std::string>>;

SaveRequest request(const Titles& tasks) {
    return oneProjectSave(tasks);
}

// A sync engine's way of writing: a new file renamed over the old.
void replaceWith(const QString& path, const QByteArray& bytes) {
    QVERIFY(writeBytes(path + ".incoming", bytes));
    QVERIFY(QFile::rename(path + ".incoming", path) ||
            (QFile::remove(path) && QFile::rename(path + ".incoming", path)));
}

QStringList sortedTitles(const Json& root) {
    QStringList titles;
    for (const Json& task : root["projects"][0]["tasks"]) {
        titles << QString::fromStdString(task["title"].get<std::string>());
    }
    titles.sort();
    return titles;
}

struct Device {
    explicit Device(const QString& folder)
        : path(QDir(folder).filePath("work.qbxdb")), storage(path),
          versions(std::make_shared<VersionStore>(QDir(folder).filePath("versions"))) {
        storage.useVersionStore(versions);
    }
    QByteArray bytes() const {
        storage.drain();
        return readBytes(path);
    }
    QString path;
    LocalStorageService storage;
    std::shared_ptr<VersionStore> versions;
};

// Two devices that both opened one version (tasks a "A" and b "B"), made on the first.
struct Pair {
    Pair() : a(dir.filePath("a")), b(dir.filePath("b")) {
        QDir().mkpath(dir.filePath("a"));
        QDir().mkpath(dir.filePath("b"));
        if (!a.storage.saveSync(request({{"a", "A"}, {"b", "B"}})).ok) {
            return;
        }
        common = a.bytes();
        replaceWith(b.path, common);
        a.storage.loadWorkspaceSync();
        b.storage.loadWorkspaceSync();
    }
    QTemporaryDir dir;
    Device a;
    Device b;
    QByteArray common; // the version both opened
};

} // namespace

class TestVersions : public QObject {
    Q_OBJECT

private slots:
    void lineage_namesParentsAndFindsTheCommonVersion() {
        Json a = Json::object();
        const lineage::Lineage first = lineage::stamp(a, {});
        Json b = a;
        const lineage::Lineage left = lineage::stamp(b, {&first});
        Json c = a;
        const lineage::Lineage right = lineage::stamp(c, {&first});
        Json d = Json::object();
        const lineage::Lineage merged = lineage::stamp(d, {&left, &right});

        QVERIFY(lineage::isRevisionId(first.revision));
        QCOMPARE(lineage::of(b).ancestors, std::vector<std::string>{first.revision});
        QCOMPARE(merged.ancestors,
                 (std::vector<std::string>{left.revision, right.revision, first.revision}));
        QCOMPARE(lineage::newestCommon(left, right), first.revision);
        QCOMPARE(lineage::newestCommon(merged, right), right.revision);
        QVERIFY(lineage::newestCommon(first, lineage::Lineage{}).empty());

        // Ids come from files and become file names: only the shapes this program makes.
        Json hostile = {{"revision", "../../etc/passwd"}, {"ancestors", {"x", first.revision}}};
        QVERIFY(!lineage::of(hostile).known());
        QCOMPARE(lineage::of(hostile).ancestors, std::vector<std::string>{first.revision});

        // A long history keeps the newest.
        lineage::Lineage chain = first;
        for (int i = 0; i < 100; ++i) {
            Json next = Json::object();
            chain = lineage::stamp(next, {&chain});
        }
        QCOMPARE(chain.ancestors.size(), lineage::kMaxAncestors);
    }

    void versionStore_sharesUnchangedOutlinesAndKeepsItsBounds() {
        QTemporaryDir dir;
        VersionLimits limits;
        limits.versions = 3;
        limits.outlineGraceMs = 0;
        VersionStore store(dir.filePath("versions"), limits);
        std::vector<std::string> revisions;
        const lineage::Lineage none;
        for (int i = 0; i < 5; ++i) {
            documentmerge::Document document;
            Project still("s", "Same");
            still.tasks.emplace_back("t", "unchanged");
            Project moving("m", "Moving");
            moving.tasks.emplace_back("u", "version " + std::to_string(i));
            document.projects = {still, moving};
            document.rest = {{"projects", nullptr}, {"workspaceName", "W"}};
            revisions.push_back(lineage::stamp(document.rest, {&none}).revision);
            store.put(document);
            QTest::qWait(5); // versions are told apart by their time
        }
        const QDir outlines(dir.filePath("versions/outlines"));
        // One outline for the project that never changed, one per kept version for the other.
        QCOMPARE(outlines.entryList(QDir::Files).size(), 1 + 3);
        QVERIFY(!store.get(revisions[0]) && !store.get(revisions[1]));
        const auto kept = store.get(revisions[4]);
        QVERIFY(kept);
        QCOMPARE(kept->projects[1].tasks[0].title, std::string("version 4"));
        QCOMPARE(kept->rest["workspaceName"], "W");
        for (const QFileInfo& file : QDir(dir.filePath("versions")).entryInfoList(QDir::Files) +
                                         outlines.entryInfoList(QDir::Files)) {
            QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
            QVERIFY(readBytes(file.filePath()).startsWith("QBXDB1:"));
        }

        // Over its size, the oldest go until it fits; the newest stays.
        VersionLimits tiny = limits;
        tiny.bytes = store.diskUse() / 2;
        VersionStore small(dir.filePath("versions"), tiny);
        documentmerge::Document last = *kept;
        last.rest = {{"projects", nullptr}};
        const std::string newest = lineage::stamp(last.rest, {&none}).revision;
        small.put(last);
        QVERIFY(small.diskUse() <= tiny.bytes || !small.get(revisions[4]));
        QVERIFY(small.get(newest));
    }

    // Device A and device B start from one version; A then saves its own, and the file A
    // meets next is the one the case names. Ours is always what A's editor holds.
    void baseChoice_data() {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("conflicted");
        // B saved over the version A's edits started from: its removal of b holds.
        QTest::newRow("descendant") << "descendant" << QStringList{"A here", "C from B"} << false;
        // The engine put the older version back: nothing of A's is reverted.
        QTest::newRow("ancestor") << "ancestor" << QStringList{"A here", "B", "D from A"} << false;
        // B saved its own from the common version: both sides' work, nothing reverted.
        QTest::newRow("sibling, base kept")
            << "sibling" << QStringList{"A here", "B there", "C from B", "D from A"} << false;
        // The common version is no longer kept: everything of both, ours on a difference.
        QTest::newRow("sibling, base evicted")
            << "evicted" << QStringList{"A here", "B", "C from B", "D from A"} << true;
        // Made elsewhere from nothing A knows.
        QTest::newRow("no common ancestry")
            << "foreign" << QStringList{"A here", "B", "D from A", "X"} << true;
        // Written by an older build that names no version: merged against A's last save.
        QTest::newRow("no lineage at all")
            << "legacy" << QStringList{"A here", "B", "D from A", "E"} << false;
    }

    void baseChoice() {
        QFETCH(QString, theirs);
        QFETCH(QStringList, expected);
        QFETCH(bool, conflicted);
        Pair pair;
        Device& a = pair.a;
        Device& b = pair.b;
        QVERIFY(!pair.common.isEmpty());
        const QByteArray& common = pair.common;

        const Titles ours{{"a", "A here"}, {"b", "B"}, {"d", "D from A"}};
        if (theirs == "descendant") {
            QVERIFY(b.storage.saveSync(request({{"a", "A"}, {"c", "C from B"}})).ok);
            replaceWith(a.path, b.bytes());
            const SaveResult result = a.storage.saveSync(request({{"a", "A here"}, {"b", "B"}}));
            QVERIFY(result.ok);
            QCOMPARE(sortedTitles(storedRoot(a.path)), expected);
            return;
        }
        QVERIFY(a.storage.saveSync(request(ours)).ok);
        if (theirs == "ancestor") {
            replaceWith(a.path, common);
        } else if (theirs == "sibling" || theirs == "evicted") {
            QVERIFY(
                b.storage.saveSync(request({{"a", "A"}, {"b", "B there"}, {"c", "C from B"}})).ok);
            replaceWith(a.path, b.bytes());
            if (theirs == "evicted") {
                a.storage.takeInConflictCopiesSync(); // a job that saves keeps what it met
                QVERIFY(QFileInfo::exists(a.versions->folder()));
                QVERIFY(QDir(a.versions->folder()).removeRecursively());
            }
        } else if (theirs == "foreign") {
            replaceWith(
                a.path,
                QByteArray::fromStdString(envelope::encrypt(
                    R"({"projects":[{"id":"p","name":"Casa","tasks":[{"id":"a","title":"A","completed":false,"indentLevel":0,"children":[]},{"id":"x","title":"X","completed":false,"indentLevel":0,"children":[]}]}],"workspaceName":"W","revision":"00000000-0000-4000-8000-000000000000","ancestors":[]})")));
        } else if (theirs == "legacy") {
            replaceWith(
                a.path,
                QByteArray(
                    R"({"projects":[{"id":"p","name":"Casa","tasks":[{"id":"a","title":"A here","completed":false,"indentLevel":0,"children":[]},{"id":"b","title":"B","completed":false,"indentLevel":0,"children":[]},{"id":"d","title":"D from A","completed":false,"indentLevel":0,"children":[]},{"id":"e","title":"E","completed":false,"indentLevel":0,"children":[]}]}],"workspaceName":"W"})"));
        }
        SaveRequest take = request(ours);
        take.onlyWhenChangedElsewhere = true;
        const SaveResult result = a.storage.saveSync(take);
        QVERIFY(result.ok);
        QCOMPARE(sortedTitles(storedRoot(a.path)), expected);
        QVERIFY(result.merged);
        QCOMPARE(!result.merged->conflictCopy.isEmpty(), conflicted);
        // A merge that added something is a version of its own, descending from both sides.
        if (theirs == "sibling") {
            const lineage::Lineage written = lineage::of(storedRoot(a.path));
            const lineage::Lineage fromB =
                lineage::of(*LocalStorageService::parseDocument(b.bytes()));
            QVERIFY(written.known() && written.contains(fromB.revision));
            QCOMPARE(written.ancestors.size(), 3u); // A's save, B's, and the one both came from
        }
    }

    void conflictNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isCopy");
        QTest::newRow("syncthing") << "work.sync-conflict-20261217-101010-ABCDEF7.qbxdb" << true;
        QTest::newRow("syncthing twice") << "work.sync-conflict-20261217-101010-ABCDEF7.sync-"
                                            "conflict-20261218-090000-ZZZZZZ2.qbxdb"
                                         << true;
        QTest::newRow("syncthing backup")
            << "work.qbxdb.sync-conflict-20261217-101010-ABCDEF7.bak" << true;
        QTest::newRow("nextcloud") << "work (conflicted copy 2026-12-17 101010).qbxdb" << true;
        QTest::newRow("nextcloud backup")
            << "work.qbxdb (conflicted copy 2026-12-17 101010).bak" << true;
        QTest::newRow("dropbox") << "work (Ana's conflicted copy 2026-12-17).qbxdb" << true;
        QTest::newRow("dropbox numbered")
            << "work (Ana's conflicted copy 2026-12-17 (1)).qbxdb" << true;
        QTest::newRow("dropbox backup")
            << "work.qbxdb (Ana's conflicted copy 2026-12-17).bak" << true;
        QTest::newRow("the workspace") << "work.qbxdb" << false;
        QTest::newRow("its backup") << "work.qbxdb.bak" << false;
        QTest::newRow("syncthing temporary") << ".syncthing.work.qbxdb.tmp" << false;
        QTest::newRow("temporary of a copy")
            << ".syncthing.work.sync-conflict-20261217-101010-ABCDEF7.qbxdb.tmp" << false;
        QTest::newRow("another workspace")
            << "homework.sync-conflict-20261217-101010-ABCDEF7.qbxdb" << false;
        QTest::newRow("another extension")
            << "work.sync-conflict-20261217-101010-ABCDEF7.json" << false;
        QTest::newRow("bad date") << "work.sync-conflict-2026-1217-101010-ABCDEF7.qbxdb" << false;
        QTest::newRow("own conflict copy") << "work.qbxdb.conflict-20261217-101010" << false;
        QTest::newRow("look-alike text") << "work (copy 2026-12-17).qbxdb" << false;
    }

    void conflictNames() {
        QFETCH(QString, name);
        QFETCH(bool, isCopy);
        QCOMPARE(conflictcopies::isConflictCopyOf("work.qbxdb", name), isCopy);
    }

    void conflictCopies_mergedMovedAsideAndToldOnce() {
        Pair pair;
        Device& a = pair.a;
        Device& b = pair.b;
        QVERIFY(!pair.common.isEmpty());
        QVERIFY(a.storage.saveSync(request({{"a", "A here"}, {"b", "B"}, {"d", "D from A"}})).ok);
        QVERIFY(b.storage.saveSync(request({{"a", "A"}, {"b", "B there"}, {"c", "C from B"}})).ok);

        const QString folder = pair.dir.filePath("a");
        const QString copy = "work.sync-conflict-20261217-101010-ABCDEF7.qbxdb";
        QVERIFY(writeBytes(QDir(folder).filePath(copy), b.bytes()));
        const QString foreign = "work (conflicted copy 2026-12-17 101010).qbxdb";
        QVERIFY(writeBytes(QDir(folder).filePath(foreign),
                           R"({"projects":[],"revision":"00000000-0000-4000-8000-000000000000"})"));
        const QString broken = "work (Ana's conflicted copy 2026-12-17).qbxdb";
        QVERIFY(writeBytes(QDir(folder).filePath(broken), "QBXDB1:not:an envelope"));
        QVERIFY(writeBytes(QDir(folder).filePath(".syncthing.work.qbxdb.tmp"), b.bytes()));

        const ConflictTakeIn first = a.storage.takeInConflictCopiesSync();
        QCOMPARE(first.recovered, QStringList{copy});
        QCOMPARE(first.unreadable, QStringList{broken});
        QCOMPARE(sortedTitles(storedRoot(a.path)),
                 (QStringList{"A here", "B there", "C from B", "D from A"}));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(copy)));
        QVERIFY(QFileInfo::exists(QDir(conflictcopies::keptFolder(a.path)).filePath(copy)));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(foreign)));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(broken)));

        // The same copy again (the engine brought it back): nothing new, moved aside quietly,
        // under another name; the unreadable one is not told twice.
        QVERIFY(writeBytes(QDir(folder).filePath(copy), b.bytes()));
        const QByteArray before = a.bytes();
        const ConflictTakeIn second = a.storage.takeInConflictCopiesSync();
        QVERIFY(second.recovered.isEmpty() && second.unreadable.isEmpty());
        QCOMPARE(a.bytes(), before);
        QCOMPARE(QDir(conflictcopies::keptFolder(a.path)).entryList(QDir::Files).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
