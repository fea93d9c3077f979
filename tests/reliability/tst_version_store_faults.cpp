// A version store that is full, read-only or damaged: the workspace is saved all the same,
// and versions are kept again once the store can take them.

#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_store.h"

#include "faulty_folder.h"
#include "reliability_support.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <unistd.h>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

enum class Fault { FullDisk, ReadOnlyDisk, WriteLimit, Damaged };

std::string revisionIn(const QString& path) {
    return lineage::of(storedRoot(path)).revision;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TstVersionStoreFaults : public QObject {
    Q_OBJECT

private slots:
    void faultyStore_neverStopsASave_data();
    void faultyStore_neverStopsASave();
};

void TstVersionStoreFaults::faultyStore_neverStopsASave_data() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("store on a full disk (64 KB tmpfs)") << Fault::FullDisk;
    QTest::newRow("store on a read-only disk") << Fault::ReadOnlyDisk;
    QTest::newRow("store writes fail past 100 KB (write seam)") << Fault::WriteLimit;
    QTest::newRow("store damaged") << Fault::Damaged;
}

// Each row: a save kept by a working store, then the fault, then a save of a large version
// and one of a small version (which keeps the large one first). Both saves go through and the
// file holds the last; once the fault is gone, a save is kept and listed again.
void TstVersionStoreFaults::faultyStore_neverStopsASave() {
    QFETCH(Fault, fault);
    FaultyFolder storeDisk(QStringLiteral("store"));
    QVERIFY(storeDisk.isValid());
    const QString path = storeDisk.besidePath(QStringLiteral("work.qbxdb"));
    const QString storeFolder = QDir(storeDisk.folder()).filePath("versions");
    if ((fault == Fault::FullDisk || fault == Fault::ReadOnlyDisk) && !storeDisk.mountSmallDisk()) {
        QSKIP("mounting a small tmpfs is not permitted here");
    }
    const auto store = std::make_shared<VersionStore>(storeFolder);
    LocalStorageService storage(path);
    storage.useVersionStore(store);

    QVERIFY(storage.saveSync(oneProjectSave({{"a", "first"}})).ok);
    const std::vector<KeptVersion> before = storage.historySync();
    QCOMPARE(before.size(), 1u);

    switch (fault) {
    case Fault::FullDisk:
        break; // the large version does not fit
    case Fault::ReadOnlyDisk:
        QVERIFY(storeDisk.remount(QStringLiteral("ro")));
        break;
    case Fault::WriteLimit:
        break; // set once the large version is written, before it is kept
    case Fault::Damaged:
        QVERIFY(writeBytes(QDir(storeFolder).filePath("journal"), "QBXDB1:garbage\n\xff\xfe\n"));
        QVERIFY(writeBytes(QDir(storeFolder).filePath(QString::fromStdString(before[0].revision) +
                                                      ".version"),
                           "QBXDB1:not:an envelope"));
        QVERIFY(QDir(QDir(storeFolder).filePath("outlines")).removeRecursively());
        QVERIFY(writeBytes(QDir(storeFolder).filePath("outlines"), "a file where a folder was"));
        break;
    }

    const std::string large(200'000, 'x');
    QVERIFY(storage.saveSync(oneProjectSave({{"a", large}})).ok);
    const std::string largeRevision = revisionIn(path);
    if (fault == Fault::WriteLimit) {
        FaultyFolder::failWritesPast(100'000);
    }
    const SaveResult small = storage.saveSync(oneProjectSave({{"a", "small"}}));
    FaultyFolder::failWritesPast(-1);
    QVERIFY2(small.ok, qPrintable(small.error));
    const LoadedWorkspace saved = LocalStorageService(path).loadWorkspaceSync();
    QCOMPARE(saved.projects.at(0).tasks.at(0).title, std::string("small"));

    const std::vector<KeptVersion> during = storage.historySync();
    for (const KeptVersion& kept : during) {
        QVERIFY(kept.revision != largeRevision);
    }
    QVERIFY(!storage.keptVersionSync(largeRevision));
    // Nothing half-written is left behind.
    if (QFileInfo(storeFolder).isDir()) {
        for (const QString& name :
             QDir(storeFolder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QVERIFY2(!name.contains(".tmp-"), qPrintable(name));
        }
    }

    switch (fault) {
    case Fault::FullDisk:
    case Fault::WriteLimit:
        break; // a small version fits
    case Fault::ReadOnlyDisk:
        QVERIFY(storeDisk.remount(QStringLiteral("rw")));
        break;
    case Fault::Damaged:
        QVERIFY(QFile::remove(QDir(storeFolder).filePath("outlines")));
        break;
    }
    QVERIFY(storage.saveSync(oneProjectSave({{"a", "after"}})).ok);
    const std::vector<KeptVersion> after = storage.historySync();
    QVERIFY(!after.empty());
    QCOMPARE(after.front().revision, revisionIn(path));
    const std::optional<LoadedWorkspace> kept = storage.keptVersionSync(after.front().revision);
    QVERIFY(kept);
    QCOMPARE(kept->projects.at(0).tasks.at(0).title, std::string("after"));
}

QTEST_GUILESS_MAIN(TstVersionStoreFaults)
#include "tst_version_store_faults.moc"
