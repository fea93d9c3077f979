// Versions of one workspace made on two devices joined by a sync engine: each device has its
// own file and its own version store; "syncing" puts one device's file in place of the
// other's, as the engine does.

#include "core/storage/conflict_copies.h"
#include "core/storage/envelope.h"
#include "core/storage/file_thread.h"
#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_retention.h"
#include "core/storage/version_store.h"

#include "awaited.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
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

// The same file as written on another device: its writer names that device.
QByteArray asWrittenOn(const QByteArray& bytes, const std::string& device) {
    Json root = *rootdocument::parse(bytes);
    root[std::string(lineage::kWriterKey)]["device"] = device;
    return QByteArray::fromStdString(envelope::encrypt(root.dump()));
}

std::string revisionIn(const QString& path) {
    return lineage::of(storedRoot(path)).revision;
}

// Noon (UTC) of a day in June: calendar days are the same in nearly every time zone.
const qint64 kNoon = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
using retention::kDayMs;
using retention::kHourMs;
using retention::kMinuteMs;

const KeptVersion* findKept(const std::vector<KeptVersion>& history, const std::string& revision) {
    const auto found = std::find_if(history.begin(), history.end(), [&](const KeptVersion& kept) {
        return kept.revision == revision;
    });
    return found == history.end() ? nullptr : &*found;
}

struct Device {
    explicit Device(const QString& folder, VersionStore::Clock clock = {})
        : path(QDir(folder).filePath("work.qbxdb")), storage(path),
          versions(std::make_shared<VersionStore>(QDir(folder).filePath("versions"),
                                                  VersionLimits{}, std::move(clock))) {
        storage.useVersionStore(versions);
    }
    QByteArray bytes() const {
        FileThread(storage.filePath()).wait();
        return readBytes(path);
    }
    // Takes in the conflict copies beside the file, as the editor does at start.
    ConflictTakeIn takeInConflictCopies() const {
        return awaited<ConflictTakeIn>(path, [&](QObject* context, auto done) {
            storage.takeInConflictCopies(context, std::move(done));
        });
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
        // The writer is named with the version it wrote; carried into another version by a
        // build that does not know the member, it names nobody.
        QCOMPARE(lineage::writerOf(d), lineage::thisDevice());
        Json carried = d;
        carried[std::string(lineage::kRevisionKey)] = left.revision;
        QVERIFY(lineage::writerOf(carried).empty());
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

    void versionStore_sharesUnchangedOutlinesThinsAndKeepsItsBounds() {
        QTemporaryDir dir;
        qint64 now = kNoon;
        VersionLimits limits;
        limits.outlineGraceMs = 0;
        VersionStore store(dir.filePath("versions"), limits, [&now] { return now; });
        std::vector<lineage::Lineage> versions;
        const lineage::Lineage none;
        const auto put = [&](const std::string& title) {
            documentmerge::Document document;
            Project still("s", "Same");
            still.tasks.emplace_back("t", "unchanged");
            Project moving("m", "Moving");
            moving.tasks.emplace_back("u", title);
            document.projects = {still, moving};
            document.rest = {{"projects", nullptr}, {"workspaceName", "W"}};
            versions.push_back(
                lineage::stamp(document.rest, {versions.empty() ? &none : &versions.back()}));
            store.put(document);
        };
        for (int i = 0; i < 5; ++i) {
            put("version " + std::to_string(i));
            now += kMinuteMs;
        }
        const QDir outlines(dir.filePath("versions/outlines"));
        // One outline for the project that never changed, one per version for the other.
        QCOMPARE(outlines.entryList(QDir::Files).size(), 1 + 5);
        QCOMPARE(store.history(versions.back()).size(), 5u);

        // Two hours on, the five of 12:00-12:10 are one: the newest of them.
        now += 2 * kHourMs;
        put("later");
        QCOMPARE(outlines.entryList(QDir::Files).size(), 1 + 2);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!store.get(versions[std::size_t(i)].revision));
        }
        const auto kept = store.get(versions[4].revision);
        QVERIFY(kept);
        QCOMPARE(kept->projects[1].tasks[0].title, std::string("version 4"));
        QCOMPARE(kept->rest["workspaceName"], "W");
        const std::vector<KeptVersion> listed = store.history(versions.back());
        QCOMPARE(listed.size(), 2u);
        QCOMPARE(listed[0].revision, versions[5].revision);
        QCOMPARE(listed[1].revision, versions[4].revision);
        QCOMPARE(listed[1].keptAtMs, kNoon + 4 * kMinuteMs);
        QCOMPARE(listed[0].device.toStdString(), lineage::thisDevice());
        for (const QFileInfo& file : QDir(dir.filePath("versions")).entryInfoList(QDir::Files) +
                                         outlines.entryInfoList(QDir::Files)) {
            QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
            QVERIFY2(readBytes(file.filePath()).startsWith("QBXDB1:"),
                     qPrintable(file.fileName()));
        }
        for (const QString& folder : {dir.filePath("versions"), outlines.path()}) {
            QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
        }

        // Over its size, the oldest go until it fits; the workspace's newest stays.
        VersionLimits tiny = limits;
        tiny.bytes = store.diskUse() * 3 / 4;
        VersionStore small(dir.filePath("versions"), tiny, [&now] { return now; });
        documentmerge::Document last = *kept;
        last.rest = {{"projects", nullptr}};
        const lineage::Lineage newest = lineage::stamp(last.rest, {&versions.back()});
        small.put(last);
        QVERIFY(small.get(newest.revision));
        QVERIFY(!small.get(versions[4].revision));
        QVERIFY(small.diskUse() <= tiny.bytes);
        QCOMPARE(small.history(newest).size(), 1u);

        // The size a settings file of its own sets, in megabytes; nonsense leaves the default.
        QCOMPARE(VersionStore::limitsFromSettings(dir.path()).bytes, VersionLimits::kDefaultBytes);
        QVERIFY(writeBytes(dir.filePath(VersionStore::kSettingsFileName), R"({"maxMegabytes": 64})"));
        QCOMPARE(VersionStore::limitsFromSettings(dir.path()).bytes, qint64(64) << 20);
        QVERIFY(writeBytes(dir.filePath(VersionStore::kSettingsFileName), R"({"maxMegabytes": 0})"));
        QCOMPARE(VersionStore::limitsFromSettings(dir.path()).bytes, VersionLimits::kDefaultBytes);
    }

    // Ages (minutes before now, newest first) and which stay ("1") or go ("0").
    void retention_thinsByAge_data() {
        QTest::addColumn<QList<qlonglong>>("agesMinutes");
        QTest::addColumn<QString>("kept");
        const qlonglong hour = 60;
        const qlonglong day = 24 * hour;
        QTest::newRow("every version of the last hour") << QList<qlonglong>{0, 1, 2, 30, 59} << "11111";
        QTest::newRow("a clock ahead of ours") << QList<qlonglong>{-5, -4, 0} << "111";
        // now is 12:00: 10:59 and 10:57 share 10:50-11:00; 10:49 is the next period.
        QTest::newRow("one per 10 minutes for a day")
            << QList<qlonglong>{0, 61, 63, 71, 23 * hour + 55} << "11011";
        // 11:02 and 11:01 share a period but are under an hour old; 10:51 and 10:50 are not.
        QTest::newRow("the hour's edge")
            << QList<qlonglong>{0, 58, 59, 69, 70} << "11110";
        // 11:00, 10:30 and 10:10 the day before: hour 10 keeps 10:30.
        QTest::newRow("one per hour for a week")
            << QList<qlonglong>{0, 25 * hour, 25 * hour + 30, 25 * hour + 50, 6 * day + 23 * hour}
            << "11101";
        // Noon and 10:00 of one day, noon of the day before.
        QTest::newRow("one per day for three months")
            << QList<qlonglong>{0, 8 * day, 8 * day + 2 * hour, 9 * day, 89 * day} << "11011";
        QTest::newRow("older than three months go")
            << QList<qlonglong>{0, 89 * day, 91 * day, 200 * day} << "1100";
        QTest::newRow("but a workspace's newest stays")
            << QList<qlonglong>{120 * day, 121 * day} << "10";
    }

    void retention_thinsByAge() {
        QFETCH(QList<qlonglong>, agesMinutes);
        QFETCH(QString, kept);
        std::vector<qint64> times;
        for (const qlonglong age : agesMinutes) {
            times.push_back(kNoon - age * kMinuteMs);
        }
        QString got;
        for (const bool stays : retention::keep(times, kNoon)) {
            got += stays ? '1' : '0';
        }
        QCOMPARE(got, kept);
    }

    // A hundred days of saves every 8 hours, and another workspace in the same store: the
    // history is the workspace's own, thinned, and whole far past what a file's ancestors
    // name.
    void history_isTheWorkspacesOwnAcrossThinning() {
        QTemporaryDir dir;
        qint64 now = kNoon - 100 * kDayMs;
        const auto store = std::make_shared<VersionStore>(dir.filePath("versions"), VersionLimits{},
                                                          [&now] { return now; });
        const QString pathA = dir.filePath("a.qbxdb");
        const QString pathB = dir.filePath("b.qbxdb");
        LocalStorageService a(pathA);
        LocalStorageService b(pathB);
        a.useVersionStore(store);
        b.useVersionStore(store);
        std::map<std::string, std::string> titleOfA;
        std::vector<std::pair<qint64, std::string>> madeA;
        std::set<std::string> madeB;
        for (int i = 0; i < 300; ++i) {
            now += 8 * kHourMs;
            const std::string title = "A " + std::to_string(i);
            QVERIFY(a.saveSync(request({{"t", title}})).ok);
            titleOfA[revisionIn(pathA)] = title;
            madeA.emplace_back(now, revisionIn(pathA));
            if (i % 10 == 0) {
                QVERIFY(b.saveSync(request({{"u", "B " + std::to_string(i)}})).ok);
                madeB.insert(revisionIn(pathB));
            }
        }
        const std::vector<KeptVersion> history = a.historySync();
        QVERIFY(!history.empty());
        QCOMPARE(history.front().revision, madeA.back().second);
        QCOMPARE(history.front().keptAtMs, now);
        std::set<qint64> days;
        for (std::size_t i = 0; i < history.size(); ++i) {
            QVERIFY2(titleOfA.contains(history[i].revision), "a version of another workspace");
            QVERIFY(i == 0 || history[i].keptAtMs < history[i - 1].keptAtMs);
            QVERIFY(history[i].keptAtMs >= now - retention::kDailyForMs);
            QCOMPARE(history[i].origin, KeptVersion::Origin::Saved);
            if (now - history[i].keptAtMs >= retention::kHourlyForMs) {
                QVERIFY2(days.insert(history[i].keptAtMs / kDayMs).second, "two of one day");
            }
        }
        // Thinned: far fewer than 300, yet reaching past the 64 ancestors the file names.
        QVERIFY(history.size() < 120);
        QVERIFY(history.back().keptAtMs < madeA[madeA.size() - 1 - lineage::kMaxAncestors].first);
        QVERIFY(days.size() > 70);

        const std::optional<LoadedWorkspace> oldest = a.keptVersionSync(history.back().revision);
        QVERIFY(oldest);
        QCOMPARE(oldest->projects.at(0).tasks.at(0).title, titleOfA[history.back().revision]);

        const std::vector<KeptVersion> other = b.historySync();
        QVERIFY(!other.empty());
        for (const KeptVersion& kept : other) {
            QVERIFY(madeB.contains(kept.revision));
        }
        QVERIFY(!a.keptVersionSync(other.front().revision)); // not a version of a's workspace
        QVERIFY(!a.keptVersionSync("not-an-id"));
    }

    // What a device saved, what it took in from another device's file and from a conflict
    // copy, each marked so; a device away for longer than a file's ancestors reach is still
    // the same workspace.
    void keptVersions_markWhereTheyCameFrom() {
        Pair pair;
        Device& a = pair.a;
        Device& b = pair.b;
        QVERIFY(!pair.common.isEmpty());
        const std::string common = revisionIn(a.path);

        QVERIFY(b.storage.saveSync(request({{"a", "A"}, {"b", "B there"}})).ok);
        const QByteArray fromLaptop = asWrittenOn(b.bytes(), "laptop");
        const std::string laptops = lineage::of(*rootdocument::parse(fromLaptop)).revision;
        replaceWith(a.path, fromLaptop);
        QVERIFY(a.storage.saveSync(request({{"a", "A here"}, {"b", "B"}})).ok);
        const std::string merged = revisionIn(a.path);

        QVERIFY(b.storage.saveSync(request({{"a", "A"}, {"b", "B there"}, {"c", "C"}})).ok);
        const QByteArray copy = asWrittenOn(b.bytes(), "laptop");
        QVERIFY(writeBytes(QDir(pair.dir.filePath("a"))
                               .filePath("work.sync-conflict-20261217-101010-ABCDEF7.qbxdb"),
                           copy));
        QCOMPARE(a.takeInConflictCopies().recovered.size(), 1);
        const std::string copys = lineage::of(*rootdocument::parse(copy)).revision;
        const std::string afterCopy = revisionIn(a.path);

        // B saves more times than a file names ancestors; A then meets B's file.
        for (int i = 0; i < int(lineage::kMaxAncestors) + 6; ++i) {
            QVERIFY(b.storage.saveSync(request({{"a", "A"}, {"n", std::to_string(i)}})).ok);
        }
        replaceWith(a.path, asWrittenOn(b.bytes(), "laptop"));
        const std::string farAway = revisionIn(a.path);
        SaveRequest takeIn = request({{"a", "A here"}, {"b", "B"}});
        takeIn.onlyWhenChangedElsewhere = true;
        QVERIFY(a.storage.saveSync(takeIn).ok);

        const std::vector<KeptVersion> history = a.storage.historySync();
        const QString here = QString::fromStdString(lineage::thisDevice());
        struct Expected {
            std::string revision;
            KeptVersion::Origin origin;
            QString device;
        };
        for (const Expected& expected : std::vector<Expected>{
                 {common, KeptVersion::Origin::Saved, here},
                 {laptops, KeptVersion::Origin::OtherDevice, "laptop"},
                 {merged, KeptVersion::Origin::Saved, here},
                 {copys, KeptVersion::Origin::ConflictCopy, "laptop"},
                 {afterCopy, KeptVersion::Origin::Saved, here},
                 {farAway, KeptVersion::Origin::OtherDevice, "laptop"},
             }) {
            const KeptVersion* kept = findKept(history, expected.revision);
            QVERIFY2(kept, expected.revision.c_str());
            QCOMPARE(kept->origin, expected.origin);
            QCOMPARE(kept->device, expected.device);
        }
        QCOMPARE(history.front().revision, revisionIn(a.path));
    }

    // A file that names no version (an older build's) is kept under the name its content
    // gives; a large one is hashed while its projects are read, also when the theme read
    // parsed it first.
    void fileWithoutLineage_namedByItsContent_data() {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("themeFirst");
        QTest::newRow("small") << 3 << false;
        QTest::newRow("large") << 80000 << false;
        QTest::newRow("large, theme read first") << 80000 << true;
    }

    void fileWithoutLineage_namedByItsContent() {
        QFETCH(int, tasks);
        QFETCH(bool, themeFirst);
        QTemporaryDir dir;
        Device device(dir.path());
        std::string text = "{\"projects\":[{\"id\":\"p\",\"name\":\"Casa\",\"tasks\":[";
        for (int i = 0; i < tasks; ++i) {
            text += (i ? ",{\"id\":\"t" : "{\"id\":\"t") + std::to_string(i) +
                    "\",\"title\":\"a title long enough for some megabytes\"}";
        }
        text += "]}],\"workspaceName\":\"W\",\"themeMode\":\"light\"}";
        QVERIFY(writeBytes(device.path, QByteArray::fromStdString(text)));
        if (themeFirst) {
            QCOMPARE(device.storage.loadThemeModeSync(), ThemeMode::Light);
        }
        QCOMPARE(device.storage.loadWorkspaceSync().projects.at(0).tasks.size(),
                 std::size_t(tasks));
        QVERIFY(findKept(device.storage.historySync(), lineage::contentRevision(text)));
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
                a.takeInConflictCopies(); // a job that saves keeps what it met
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
            const lineage::Lineage fromB = lineage::of(*rootdocument::parse(b.bytes()));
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

        const ConflictTakeIn first = a.takeInConflictCopies();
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
        const ConflictTakeIn second = a.takeInConflictCopies();
        QVERIFY(second.recovered.isEmpty() && second.unreadable.isEmpty());
        QCOMPARE(a.bytes(), before);
        QCOMPARE(QDir(conflictcopies::keptFolder(a.path)).entryList(QDir::Files).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
