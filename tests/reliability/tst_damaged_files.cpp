/*
 * Runs each file from damagedFiles() through two tests: one opens it in this process and follows
 * it through loading and the first save, the other has a child process do the same and measures
 * its peak memory. initTestCase() fills m_files once, the data functions turn it into rows that
 * carry only an index, and each test fetches its file by that index and writes it into a fresh
 * temporary folder. The row's name also picks the content check in checkLoaded(), so renaming a
 * file in the list means renaming it there too.
 */
#include "damaged_files.h"
#include "fakes.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Allowance on top of the per-file factor for what a run's own allocations vary by.
constexpr qint64 kMemorySlackKb = 24 * 1024;

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. The call to
// __has_feature stands in an #if of its own because a preprocessor without it could not parse the
// call, even behind a defined() test in the same condition.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// One workspace opened through a controller with faked surroundings. The host and dialogs are
// declared before the controller because its constructor is handed both; they are also destroyed
// after it.
struct Open {
    explicit Open(const QString& path) : controller(path, host, dialogs) {
        // The delay is set before start() and kept short: the test never forces a save, so the
        // change it makes reaches the disk through autosave alone.
        controller.session().setAutoSaveDelay(10);
        controller.start();
    }
    // Runs the event loop until loading ends; false means it was still loading after 60 seconds.
    bool waitLoaded() {
        return QTest::qWaitFor([&] { return !controller.document().isLoading(); }, 60000);
    }

    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller;
};

QStringList projectNames(const WorkspaceController& controller) {
    QStringList names;
    for (const Project& project : controller.document().projects()) {
        names << QString::fromStdString(project.name);
    }
    return names;
}

// What each file that loads must show, beyond loading at all.
void checkLoaded(const QString& row, WorkspaceController& controller) {
    const auto& projects = controller.document().projects();
    if (row == QStringLiteral("escaped NUL in names and titles")) {
        // The explicit length of 3 matters: built from the literal alone, the expected string
        // would stop at the NUL and be just "a".
        QCOMPARE(projects.at(0).name, std::string("a\0b", 3));
        QCOMPARE(projects.at(0).tasks.at(0).title, std::string("x\0y", 3));
    } else if (row == QStringLiteral("tree 100000 levels deep")) {
        const auto& tasks = projects.at(0).tasks;
        QCOMPARE(tasks.size(), std::size_t(kHostileDepth));
        // Samples the chain instead of comparing every task: for a depth of 100000 that is tasks
        // 0, 4999, 9998 and so on up to 99980. Each task is the child of the one before it, so its
        // level equals its index.
        for (int i = 0; i < kHostileDepth; i += 4999) {
            QCOMPARE(tasks[i].id, "t" + std::to_string(i));
            QCOMPARE(tasks[i].indentLevel, std::int64_t(i));
        }
    } else if (row == QStringLiteral("unknown member 100000 levels deep")) {
        // Only the known members are checked here. That the deep member itself survives a save is
        // checked at the end of the calling test.
        QCOMPARE(projectNames(controller), QStringList{"A"});
        QCOMPARE(controller.document().workspaceName(), QStringLiteral("W"));
    } else if (row == QStringLiteral("indentLevel 1e308 and -1e308")) {
        const auto& tasks = projects.at(0).tasks;
        QCOMPARE(tasks.size(), std::size_t(3));
        // Levels far outside the integer range must end up within bounds instead of failing the
        // load or wrapping: the huge one reads as 999, and a negative one as 0.
        QCOMPARE(tasks[0].indentLevel, std::int64_t(999));
        QCOMPARE(tasks[1].indentLevel, std::int64_t(0));
        QCOMPARE(tasks[2].indentLevel, std::int64_t(0));
    } else if (row == QStringLiteral("color beyond 64 bits")) {
        // The note is kept as stored, not shown, and the user is told.
        QVERIFY(controller.session().fileNotice().contains(QStringLiteral("nota")));
    } else if (row == QStringLiteral("10 MB title in an envelope")) {
        QCOMPARE(projects.at(0).tasks.at(0).title.size(), std::size_t(10u << 20));
    } else if (row == QStringLiteral("duplicate keys")) {
        // A repeated key keeps its first place and takes the later value.
        QCOMPARE(projectNames(controller), QStringList{"new"});
        QCOMPARE(controller.document().workspaceName(), QStringLiteral("second"));
    } else if (row == QStringLiteral("two tasks with the same id")) {
        // Every later task with an id already used gets a new one, so no two rows share an
        // edit state; the first keeps its id.
        std::vector<const Task*> tasks;
        // The pointers lead into the document's own task lists, so nothing below may add or remove
        // a task while they are in use.
        for (const Project& project : projects) {
            for (const Task& task : project.tasks) {
                tasks.push_back(&task);
            }
        }
        QCOMPARE(tasks.size(), std::size_t(4));
        QCOMPARE(tasks[0]->id, std::string("same"));
        std::set<std::string> ids;
        for (const Task* task : tasks) {
            ids.insert(task->id);
            controller.document().ensureEditState(*task);
        }
        // The set drops repeats, so its size equals the task count only if all four ids differ.
        // The edit states are keyed by id and must come to the same number.
        QCOMPARE(ids.size(), tasks.size());
        QCOMPARE(controller.document().editStateCount(), tasks.size());
        // Moving the caret of the second task must leave the first one's alone; with a shared id
        // both would read 2.
        controller.document().setEditState(tasks[1]->id, CaretState{1, 2});
        QCOMPARE(controller.document().editState(tasks[0]->id)->cursor,
                 3); // after "one", untouched
        QCOMPARE(controller.document().editState(tasks[1]->id)->cursor, 2);
    } else if (row.contains(QStringLiteral("plain workspace")) ||
               row.contains(QStringLiteral("same workspace"))) {
        QCOMPARE(controller.document().workspaceName(), QStringLiteral("Meu"));
        QCOMPARE(projectNames(controller), QStringList{"Casa"});
        const auto& tasks = projects.at(0).tasks;
        QCOMPARE(tasks.size(), std::size_t(2));
        QCOMPARE(tasks[1].title, std::string("p\u00e3o"));
        QCOMPARE(tasks[1].indentLevel, std::int64_t(1));
        QVERIFY(tasks[1].completed);
        QCOMPARE(controller.document().notesByProject().size(), std::size_t(2));
        QCOMPARE(controller.document().notesByProject()[0].second.at(0).color,
                 std::optional<Argb>(0xFF252525));
    } else {
        // A file added to the list with the outcome Loads needs a branch above, or its row fails
        // here.
        QFAIL("no check for this row");
    }
}

} // namespace

class TstDamagedFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_files = damagedFiles(); }
    void open_givesItsOutcomeAndFirstSaveKeepsTheFile_data() { addRows(); }
    void open_givesItsOutcomeAndFirstSaveKeepsTheFile();
    void open_peakMemoryWithinAFewTimesTheFileSize_data() { addRows(); }
    void open_peakMemoryWithinAFewTimesTheFileSize();

private:
    void addRows() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            QTest::newRow(qPrintable(m_files[i].name)) << static_cast<int>(i);
        }
    }
    std::vector<DamagedFile> m_files;
};

// Follows one file through its life: load it, compare what is shown with the expected outcome,
// confirm the bytes are unchanged, make one change, then check both the saved result and where the
// original bytes went.
void TstDamagedFiles::open_givesItsOutcomeAndFirstSaveKeepsTheFile() {
    QFETCH(int, index);
    const DamagedFile& file = m_files[static_cast<std::size_t>(index)];
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("work.qbxdb"));
    QVERIFY(writeBytes(path, file.content));

    Open open(path);
    QVERIFY(open.waitLoaded());
    const QString row = QString::fromUtf8(QTest::currentDataTag());
    const QString defaultTitle = QStringLiteral("Quillbox \u2014 Meu Workspace");
    switch (file.outcome) {
    case Outcome::Loads:
        QCOMPARE(open.host.title,
                 QStringLiteral("Quillbox \u2014 ") + open.controller.document().workspaceName());
        checkLoaded(row, open.controller);
        // A failed QCOMPARE or QFAIL inside checkLoaded() returns only from that helper, so the
        // test has to stop itself here.
        if (QTest::currentTestFailed()) {
            return;
        }
        break;
    // Both outcomes without a usable document start with the single project "Projeto 1". The
    // window title tells them apart: the default one here, none at all after a RecordFailure.
    case Outcome::ReadsAsNothing:
        QCOMPARE(projectNames(open.controller), QStringList{"Projeto 1"});
        QCOMPARE(open.host.title, defaultTitle);
        break;
    case Outcome::RecordFailure:
        QCOMPARE(projectNames(open.controller), QStringList{"Projeto 1"});
        QVERIFY(open.controller.document().notesByProject().empty());
        QVERIFY(open.host.title.isEmpty()); // a fall-back does not claim the stored name
        break;
    }
    QCOMPARE(readBytes(path), file.content); // loading never writes

    // The first change is saved; a file that did not load is first kept aside, unchanged.
    QSignalSpy saved(&open.controller.session(), &FileSession::saved);
    // The spy is connected before the change, so the save it sets off cannot be missed.
    open.controller.addTask();
    QVERIFY(saved.wait(60000));
    QCOMPARE(saved.first().first().toBool(), true);
    // Levels are left out because saving may change them: a first task read with level 999, for
    // example, has no parent to sit under.
    QCOMPARE(describeStored(path, Levels::Left), describeWorkspace(open.controller, Levels::Left));

    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("work.qbxdb.unreadable-*")}, QDir::Files);
    // The original bytes must survive in exactly one form: as the .bak copy if the file loaded,
    // otherwise as a single file set aside. ReadsAsNothing counts as not loaded here, although it
    // shows a normal default title.
    if (file.outcome == Outcome::Loads) {
        QVERIFY(aside.isEmpty());
        QCOMPARE(readBytes(path + QStringLiteral(".bak")), file.content);
    } else {
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readBytes(dir.filePath(aside.first())), file.content);
    }
    if (row == QStringLiteral("unknown member 100000 levels deep")) {
        const auto root = LocalStorageService(path).readRoot();
        QVERIFY(root.has_value());
        const auto extra = root->find("extra");
        QVERIFY(extra != root->end());
        // The whole nested value is compared as compact text, so a level lost or added in the save
        // would show.
        QVERIFY(jsonwriter::dumpCompact(*extra) == deepArrays());
    }
}

// Each file is opened, changed and saved by a process of its own; its peak memory may exceed
// that of opening a small workspace by a few times the file's size, no more.
void TstDamagedFiles::open_peakMemoryWithinAFewTimesTheFileSize() {
    if (kAddressSanitizer) {
        QSKIP("AddressSanitizer keeps freed memory in quarantine: peaks say nothing here");
    }
    QFETCH(int, index);
    const DamagedFile& file = m_files[static_cast<std::size_t>(index)];
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Gives the probe's peak in KB, or -1 if the file could not be written or the probe failed in
    // some way. Naming the file by the hash of its content keeps the baseline and the tested file,
    // with their backups, apart in the shared folder.
    const auto peakKb = [&](const QByteArray& content) -> qint64 {
        const QString path = dir.filePath(QStringLiteral("probe-%1.qbxdb").arg(qHash(content)));
        if (!writeBytes(path, content)) {
            return -1;
        }
        QProcess probe;
        probe.start(QStringLiteral(QUILLBOX_OPEN_PROBE), {path});
        // The probe prints its peak even when its save failed and then exits with 3, so the exit
        // code has to be checked before the output is used.
        if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0) {
            return -1;
        }
        const QByteArray output = probe.readAllStandardOutput().trimmed();
        return output.startsWith("peak ") ? output.mid(5).toLongLong() : -1;
    };
    // The small workspace accounts for what the program and its libraries take anyway; only the
    // growth beyond it is held against the file's size.
    const qint64 baseline = peakKb(R"({"projects":[{"id":"p","name":"A"}]})");
    const qint64 peak = peakKb(file.content);
    QVERIFY(baseline > 0);
    QVERIFY2(peak > 0, "the probe crashed, hung or failed to save");
    const qint64 growthKb = peak - baseline;
    // With a factor of 4, a file of 10485760 bytes may add 40960 + 24576 = 65536 KB. For a file of
    // a few hundred bytes the slack is practically the whole allowance.
    const qint64 allowedKb = file.memoryFactor * file.content.size() / 1024 + kMemorySlackKb;
    qInfo("%lld bytes: peak %lld KB, %lld KB over a small workspace (allowed %lld KB)",
          static_cast<long long>(file.content.size()), static_cast<long long>(peak),
          static_cast<long long>(growthKb), static_cast<long long>(allowedKb));
    QVERIFY(growthKb <= allowedKb);
}

QTEST_GUILESS_MAIN(TstDamagedFiles)
#include "tst_damaged_files.moc"
