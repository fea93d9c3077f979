#include "fakes.h"
#include "faulty_folder.h"
#include "reliability_support.h"

#include "features/tasks/header_bar.h"

#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

enum class Fault { WriteLimit, FullDisk, ReadOnlyFolder, PathIsFolder, FolderRemoved };

// The controller of an open workspace with the header bar that shows its save status.
struct Open {
    explicit Open(const QString& path) : controller(path, host, dialogs), bar(controller) {
        controller.session().setAutoSaveDelay(20);
        controller.start();
    }
    bool waitLoaded() {
        return QTest::qWaitFor([&] { return !controller.document().isLoading(); }, 5000);
    }
    // Waits for the save that the last change scheduled; gives its outcome.
    std::optional<bool> nextSaveOutcome() {
        QSignalSpy saved(&controller.session(), &FileSession::saved);
        if (!saved.wait(5000)) {
            return std::nullopt;
        }
        return saved.first().first().toBool();
    }
    bool warningShown() const { return !bar.saveWarning()->isHidden(); }

    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller;
    HeaderBar bar;
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TstWriteFaults : public QObject {
    Q_OBJECT

private slots:
    void faultDuringSave_keepsFileAndWorkspaceShowsWarningThenRetries_data();
    void faultDuringSave_keepsFileAndWorkspaceShowsWarningThenRetries();
};

void TstWriteFaults::faultDuringSave_keepsFileAndWorkspaceShowsWarningThenRetries_data() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("disk full after 100 bytes (write seam)") << Fault::WriteLimit;
    QTest::newRow("disk full (64 KB tmpfs)") << Fault::FullDisk;
    QTest::newRow("read-only folder") << Fault::ReadOnlyFolder;
    QTest::newRow("database path replaced by a folder") << Fault::PathIsFolder;
    QTest::newRow("database folder removed") << Fault::FolderRemoved;
}

// Each row: a workspace saved once, then a fault, then a change. The failed save must leave
// the old file byte for byte and the workspace in memory as it was, and show the warning;
// once the fault is gone the next change is saved and the warning goes away.
void TstWriteFaults::faultDuringSave_keepsFileAndWorkspaceShowsWarningThenRetries() {
    QFETCH(Fault, fault);
    FaultyFolder data(QStringLiteral("data"));
    QVERIFY(data.isValid());
    const QString& folder = data.folder();
    const QString path = folder + QStringLiteral("/work.qbxdb");

    const bool needsDisk =
        fault == Fault::FullDisk || (fault == Fault::ReadOnlyFolder && ::geteuid() == 0);
    if (needsDisk && !data.mountSmallDisk()) {
        QSKIP("mounting a small tmpfs is not permitted here");
    }

    Open open(path);
    QVERIFY(open.waitLoaded());
    open.controller.addTask();
    const std::string first = open.controller.document().currentTasks()[0].id;
    open.controller.edit(first, QStringLiteral("first"));
    open.controller.addNote();
    QCOMPARE(open.nextSaveOutcome(), std::optional<bool>(true));
    QVERIFY(!open.warningShown());
    const QByteArray before = readBytes(path);
    QVERIFY(!before.isEmpty());

    switch (fault) {
    case Fault::WriteLimit:
        FaultyFolder::failWritesPast(100);
        break;
    case Fault::FullDisk:
        break; // the change below does not fit
    case Fault::ReadOnlyFolder:
        if (::geteuid() == 0) {
            QVERIFY(data.remount(QStringLiteral("ro")));
        } else {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        break;
    case Fault::PathIsFolder:
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(writeBytes(path + QStringLiteral("/inside"), "kept"));
        break;
    case Fault::FolderRemoved:
        QVERIFY(QDir(folder).removeRecursively());
        break;
    }
    const QStringList entriesBefore = entriesOf(folder);

    // 200 KB of text: more than the small disk holds.
    open.controller.edit(first, QString(200000, QLatin1Char('x')));
    const QString inMemory = describeWorkspace(open.controller);
    QCOMPARE(open.nextSaveOutcome(), std::optional<bool>(false));

    QVERIFY(open.controller.session().lastSaveFailed());
    QVERIFY(!open.controller.session().lastSaveError().isEmpty());
    QVERIFY(open.warningShown());
    QCOMPARE(open.bar.saveWarning()->toolTip(), open.controller.session().lastSaveError());
    QCOMPARE(describeWorkspace(open.controller), inMemory);
    QCOMPARE(entriesOf(folder), entriesBefore); // no temporary file left, nothing set aside
    switch (fault) {
    case Fault::PathIsFolder:
        QCOMPARE(readBytes(path + QStringLiteral("/inside")), QByteArray("kept"));
        break;
    case Fault::FolderRemoved:
        QVERIFY(!QFileInfo::exists(folder)); // not made anew somewhere the user no longer looks
        break;
    default:
        QCOMPARE(readBytes(path), before);
    }

    // The fault goes away; the next change is saved in full and the warning goes with it.
    switch (fault) {
    case Fault::WriteLimit:
        FaultyFolder::failWritesPast(-1);
        break;
    case Fault::FullDisk:
        QVERIFY(data.remount(QStringLiteral("size=4m")));
        break;
    case Fault::ReadOnlyFolder:
        if (::geteuid() == 0) {
            QVERIFY(data.remount(QStringLiteral("rw,size=4m")));
        } else {
            QVERIFY(QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        break;
    case Fault::PathIsFolder:
        QVERIFY(QDir(path).removeRecursively());
        break;
    case Fault::FolderRemoved:
        QVERIFY(QDir().mkpath(folder));
        break;
    }
    open.controller.addTask();
    QCOMPARE(open.nextSaveOutcome(), std::optional<bool>(true));
    QVERIFY(!open.controller.session().lastSaveFailed());
    QVERIFY(!open.warningShown());
    QCOMPARE(describeStored(path), describeWorkspace(open.controller));
    for (const QString& entry : entriesOf(folder)) {
        QVERIFY2(entry == QStringLiteral("work.qbxdb") || entry == QStringLiteral("work.qbxdb.bak"),
                 qPrintable(entry));
    }
}

QTEST_MAIN(TstWriteFaults)
#include "tst_write_faults.moc"
