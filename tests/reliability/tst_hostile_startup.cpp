// The real program started on a remembered path (or a configuration file) that is not a
// workspace: it must paint its loaded window within 2 s and leave the thing alone.

#include "test_files.h"

#include "core/storage/regular_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// type, size and modification time, and the link's target for a link.
QString fingerprint(const QString& path) {
    // lstat looks at a link itself instead of following it, and nothing here opens the path:
    // opening a FIFO could block, and reading a device might never end.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("gone");
    }
    // The mode goes out in octal with its type bits, so an empty FIFO made with 0600 starts "10600
    // 0". Nanoseconds let a rewrite within the same second show, where the file system records
    // them.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(info.st_mode, 0, 8)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec)
        .arg(S_ISLNK(info.st_mode) ? QFileInfo(path).symLinkTarget() : QString());
}

} // namespace

class TstHostileStartup : public QObject {
    Q_OBJECT

private slots:
    void hostileRememberedPath_windowPaintsWithinTwoSeconds_data();
    void hostileRememberedPath_windowPaintsWithinTwoSeconds();
};

void TstHostileStartup::hostileRememberedPath_windowPaintsWithinTwoSeconds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opened"); // the hostile path itself is the workspace shown
    QTest::newRow("FIFO") << QStringLiteral("fifo") << false;
    QTest::newRow("/dev/zero") << QStringLiteral("zero") << false;
    QTest::newRow("link to /dev/urandom") << QStringLiteral("urandom") << false;
    QTest::newRow("folder") << QStringLiteral("folder") << false;
    // This row and the next are regular files: they stay the remembered workspace although their
    // content cannot be loaded. In the other rows the program must fall back to its default file
    // under Documents.
    QTest::newRow("file over the limit") << QStringLiteral("large") << true;
    QTest::newRow("unreadable file") << QStringLiteral("damaged") << true;
    QTest::newRow("configuration file is a FIFO") << QStringLiteral("config fifo") << false;
}

void TstHostileStartup::hostileRememberedPath_windowPaintsWithinTwoSeconds() {
    QFETCH(QString, kind);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString data = home + QStringLiteral("/.local/share");
    const QString appData = data + QStringLiteral("/quillbox");
    QVERIFY(QDir().mkpath(appData) && QDir().mkpath(home + QStringLiteral("/Documents")));
    const QString config = appData + QStringLiteral("/quillbox_config.json");

    QString path = dir.filePath(QStringLiteral("work.qbxdb"));
    const QByteArray encoded = QFile::encodeName(path);
    if (kind == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    } else if (kind == QStringLiteral("zero")) {
        path = QStringLiteral("/dev/zero");
    } else if (kind == QStringLiteral("urandom")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), path));
    } else if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QStringLiteral("large")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(kMaxWorkspaceBytes + 1));
    } else if (kind == QStringLiteral("damaged")) {
        QVERIFY(writeBytes(path, "QBXDB1:AAAA:damaged"));
    }
    // None of the branches above matches this row, so work.qbxdb does not exist. The FIFO takes
    // the place of the configuration file itself, and no remembered path is written.
    if (kind == QStringLiteral("config fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(config).constData(), 0600), 0);
        path = config;
    } else {
        // The path is pasted in without JSON escaping, so it must hold no quote or backslash. The
        // /dev/zero row gives {"databasePath":"/dev/zero"}.
        QVERIFY(writeBytes(config, QByteArray(R"({"databasePath":")") + path.toUtf8() + "\"}"));
    }
    const QString before = fingerprint(path);

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These three variables point the child at folders inside the temporary directory.
    // XDG_DATA_HOME must match the folder the configuration was put in, or the program would start
    // without seeing it.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    // Exits once the outline has painted its first frame, which it does once loaded.
    probe.start(QStringLiteral(QUILLBOX_STARTUP_PROBE), {});
    const bool painted = probe.waitForFinished(2000);
    const qint64 elapsed = clock.elapsed();
    // QVERIFY2 returns from the function on failure, so a hung child is killed and reaped first.
    // waitForFinished also gives false when the program could not be started; the time in the
    // message is then usually far below 2000 ms.
    if (!painted) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    QVERIFY2(painted, qPrintable(QStringLiteral("no first frame within 2 s (%1 ms)").arg(elapsed)));
    // A crash ends the process too, so finishing in time counts as a painted frame only together
    // with a normal exit and code 0.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    qInfo("first frame after %lld ms", static_cast<long long>(elapsed));

    const QByteArray remembered = readBytes(config);
    if (kind == QStringLiteral("config fifo")) {
        // The program's own file: a FIFO in its place is replaced, never read.
        QVERIFY(QFileInfo(config).isFile());
    } else {
        QCOMPARE(fingerprint(path), before);
        // The path must still be in the configuration when opened is true, and must be gone from
        // it otherwise.
        QCOMPARE(remembered.contains(path.toUtf8()), opened);
    }
    if (!opened) {
        QVERIFY(remembered.contains("/Documents/quillbox.qbxdb"));
    }
}

QTEST_GUILESS_MAIN(TstHostileStartup)
#include "tst_hostile_startup.moc"
