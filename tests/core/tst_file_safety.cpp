// What the storage does with paths that are not the user's document: pipes, devices,
// folders, files too large or unreadable, and symbolic links.

#include "test_files.h"

#include "core/storage/atomic_file.h"
#include "core/storage/config_service.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/regular_file.h"
#include "core/storage/storage_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

enum class Hostile { Fifo, DevZero, LinkToUrandom, Folder, OverLimit, Damaged };

class Folders final : public KnownFolders {
public:
    explicit Folders(const QString& root) : m_root(root) {}
    QString appSupportDir() const override { return m_root + QStringLiteral("/appdata"); }
    QString documentsDir() const override { return m_root + QStringLiteral("/Documents"); }

private:
    QString m_root;
};

// Makes the hostile thing at dir/name (or names an existing one); gives its path.
QString make(Hostile kind, const QString& dir) {
    const QString path = dir + QStringLiteral("/work.qbxdb");
    switch (kind) {
    case Hostile::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    case Hostile::DevZero:
        return QStringLiteral("/dev/zero");
    case Hostile::LinkToUrandom:
        return QFile::link(QStringLiteral("/dev/urandom"), path) ? path : QString();
    case Hostile::Folder:
        return QDir().mkpath(path) ? path : QString();
    case Hostile::OverLimit: {
        // Sparse: a gigabyte that takes no room and no time to make.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(kMaxWorkspaceBytes + 1) ? path
                                                                                      : QString();
    }
    case Hostile::Damaged:
        return writeBytes(path, "QBXDB1:AAAA:not a ciphertext") ? path : QString();
    }
    return {};
}

// What identifies the thing for "left as it was": its type, size and, for a file, bytes.
QString fingerprint(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("gone");
    }
    QString print = QStringLiteral("mode %1 size %2 mtime %3")
                        .arg(info.st_mode, 0, 8)
                        .arg(info.st_size)
                        .arg(info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode)) {
        print += QStringLiteral(" -> ") + QFileInfo(path).symLinkTarget();
    }
    return print;
}

// Runs `work` on a thread and waits at most `ms` for it. Should it hang in the open of a
// FIFO, the FIFO gets a writer so the thread can end, and the test fails.
template <typename Work> bool finishesWithin(int ms, const QString& fifo, Work work) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    const bool inTime = done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    if (!inTime && !fifo.isEmpty()) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    thread.join();
    return inTime;
}

SaveRequest oneTask(const std::string& title) {
    SaveRequest request;
    Project project("p", "P");
    project.tasks.emplace_back("a", title);
    request.projects.push_back(project);
    request.notesByProject = std::make_shared<const Json>(Json::object());
    return request;
}

} // namespace

Q_DECLARE_METATYPE(Hostile)

class TstFileSafety : public QObject {
    Q_OBJECT

private slots:
    void hostilePath_readsAsUnreadableAtOnceAndIsLeftAlone_data();
    void hostilePath_readsAsUnreadableAtOnceAndIsLeftAlone();
    void hostileConfig_givesNothingRemembered_data();
    void hostileConfig_givesNothingRemembered();
    void linkedWorkspace_savesReachTheTargetAndTheLinkStays_data();
    void linkedWorkspace_savesReachTheTargetAndTheLinkStays();
};

void TstFileSafety::hostilePath_readsAsUnreadableAtOnceAndIsLeftAlone_data() {
    QTest::addColumn<Hostile>("kind");
    QTest::addColumn<bool>("remembered"); // a start-up still opens it (a regular file)
    QTest::newRow("FIFO") << Hostile::Fifo << false;
    QTest::newRow("/dev/zero") << Hostile::DevZero << false;
    QTest::newRow("link to /dev/urandom") << Hostile::LinkToUrandom << false;
    QTest::newRow("folder") << Hostile::Folder << false;
    QTest::newRow("file over the size limit") << Hostile::OverLimit << true;
    QTest::newRow("file that does not decrypt") << Hostile::Damaged << true;
}

// Each one loads at once as an unreadable file with a reason, is never read whole, and is
// neither replaced nor renamed by a save unless it is a regular file (then it is kept aside,
// whole). A start-up remembering it opens the default workspace instead unless it is a
// regular file.
void TstFileSafety::hostilePath_readsAsUnreadableAtOnceAndIsLeftAlone() {
    QFETCH(Hostile, kind);
    QFETCH(bool, remembered);
    QTemporaryDir dir;
    const QString path = make(kind, dir.path());
    QVERIFY(!path.isEmpty());
    const QString before = fingerprint(path);

    LocalStorageService storage(path);
    LoadedWorkspace loaded;
    ThemeMode theme = ThemeMode::Light;
    QVERIFY(finishesWithin(2000, kind == Hostile::Fifo ? path : QString(), [&] {
        theme = storage.loadThemeModeSync();
        loaded = storage.loadWorkspaceSync();
    }));
    QCOMPARE(theme, ThemeMode::Dark);
    QVERIFY(loaded.projects.empty());
    QVERIFY2(!loaded.unreadable.isEmpty(), "no reason given");
    QCOMPARE(fingerprint(path), before);

    Folders folders(dir.path());
    QVERIFY(QDir().mkpath(folders.appSupportDir()));
    const ConfigService config(folders);
    config.saveDatabasePath(path);
    QCOMPARE(config.resolveOrCreateDefault() == path, remembered);

    if (!remembered) {
        QVERIFY_THROWS_EXCEPTION(StorageError, storage.saveSync(oneTask("typed")));
        QCOMPARE(fingerprint(path), before);
        if (kind != Hostile::DevZero) {
            QCOMPARE(entriesOf(dir.path()).filter(QStringLiteral("work.qbxdb")),
                     QStringList{QStringLiteral("work.qbxdb")});
        }
    }
}

void TstFileSafety::hostileConfig_givesNothingRemembered_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("over 1 MiB") << QStringLiteral("large");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
}

void TstFileSafety::hostileConfig_givesNothingRemembered() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    Folders folders(dir.path());
    QVERIFY(QDir().mkpath(folders.appSupportDir()));
    const ConfigService config(folders);
    const QString file = config.configFilePath();
    if (kind == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == QStringLiteral("large")) {
        QByteArray bytes = R"({"databasePath":"/x.qbxdb","pad":")";
        bytes += QByteArray(kMaxConfigBytes, 'x') + "\"}";
        QVERIFY(writeBytes(file, bytes));
    } else {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    }
    std::optional<QString> path = QStringLiteral("unset");
    QVERIFY(finishesWithin(2000, kind == QStringLiteral("fifo") ? file : QString(),
                           [&] { path = config.loadDatabasePath(); }));
    QVERIFY(!path);
}

void TstFileSafety::linkedWorkspace_savesReachTheTargetAndTheLinkStays_data() {
    QTest::addColumn<QByteArray>("target"); // null: no target file yet
    QTest::addColumn<QString>("keptAside"); // file expected beside the target
    QTest::newRow("link to a workspace")
        << QByteArray(R"({"projects":[]})") << QStringLiteral("real.qbxdb.bak");
    QTest::newRow("link to an unreadable file")
        << QByteArray("QBXDB1:AAAA:damaged") << QStringLiteral("real.qbxdb.unreadable-");
    QTest::newRow("link to a file not made yet") << QByteArray() << QString();
}

// The link lives in one folder and points (relatively) into another: every file a save
// makes or renames is beside the target, and the link is still a link to the saved file.
void TstFileSafety::linkedWorkspace_savesReachTheTargetAndTheLinkStays() {
    QFETCH(QByteArray, target);
    QFETCH(QString, keptAside);
    QTemporaryDir dir;
    const QString links = dir.filePath(QStringLiteral("links"));
    const QString real = dir.filePath(QStringLiteral("real"));
    QVERIFY(QDir().mkpath(links) && QDir().mkpath(real));
    const QString link = links + QStringLiteral("/work.qbxdb");
    const QString targetPath = real + QStringLiteral("/real.qbxdb");
    if (!target.isNull()) {
        QVERIFY(writeBytes(targetPath, target));
    }
    QCOMPARE(::symlink("../real/real.qbxdb", QFile::encodeName(link).constData()), 0);

    LocalStorageService storage(link);
    try {
        storage.loadWorkspaceSync();
    } catch (const std::exception&) {
    }
    storage.saveSync(oneTask("first"));
    storage.saveSync(oneTask("second"));

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).canonicalFilePath(), QFileInfo(targetPath).canonicalFilePath());
    const auto root = LocalStorageService(targetPath).readRoot();
    QVERIFY(root);
    QCOMPARE((*root)["projects"][0]["tasks"][0]["title"].get<std::string>(), "second");
    QCOMPARE(entriesOf(links), QStringList{QStringLiteral("work.qbxdb")});
    const QStringList besideTarget = entriesOf(real);
    QCOMPARE(besideTarget.size(), keptAside.isEmpty() ? 1 : 2);
    if (!keptAside.isEmpty()) {
        QVERIFY2(besideTarget.filter(keptAside).size() == 1, qPrintable(besideTarget.join(' ')));
        QCOMPARE(readBytes(real + QLatin1Char('/') + besideTarget.filter(keptAside).first()),
                 target);
    }
}

QTEST_GUILESS_MAIN(TstFileSafety)
#include "tst_file_safety.moc"
