// The real program started several times for one user: later starts hand their argument to
// the running one and exit.

#include "core/storage/config_service.h"
#include "core/storage/local_storage_service.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace quillbox;

namespace {

class ProfileFolders final : public KnownFolders {
public:
    explicit ProfileFolders(QString root) : m_root(std::move(root)) {}
    QString appSupportDir() const override { return m_root + QStringLiteral("/data/quillbox"); }
    QString documentsDir() const override { return m_root + QStringLiteral("/Documents"); }

private:
    QString m_root;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;

    // One user profile, all of it inside the temporary folder.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_root.path());
        env.insert("XDG_DATA_HOME", m_root.filePath("data"));
        env.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", m_root.filePath("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setWorkingDirectory(m_root.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QUILLBOX_BINARY, arguments);
        return process;
    }

    bool listening() const {
        return !QDir(m_root.filePath("run"))
                    .entryList({"quillbox-*.socket"}, QDir::System | QDir::Files)
                    .isEmpty();
    }

    QString rememberedPath() const {
        return ConfigService(ProfileFolders(m_root.path())).loadDatabasePath().value_or(QString());
    }

    static void stop(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(10'000));
        QCOMPARE(process.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir().mkpath(m_root.filePath("run")));
        QFile::setPermissions(m_root.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(LocalStorageService::createEmptyDatabase(m_root.filePath("a.qbxdb")));
        QVERIFY(LocalStorageService::createEmptyDatabase(m_root.filePath("b.qbxdb")));
    }

    void laterStartsHandOverAndExit() {
        auto first = start({m_root.filePath("a.qbxdb")});
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 10'000);
        // It listens first, then remembers the database it opens (a start that hands over
        // must leave the remembered one alone).
        QTRY_COMPARE_WITH_TIMEOUT(rememberedPath(), m_root.filePath("a.qbxdb"), 10'000);

        // Without an argument: the running window is raised, its database stays.
        auto plain = start({});
        QVERIFY(plain->waitForFinished(10'000));
        QCOMPARE(plain->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        // A relative name is taken in the second start's folder and opened by the first.
        auto other = start({"b.qbxdb"});
        QVERIFY(other->waitForFinished(10'000));
        QCOMPARE(other->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rememberedPath(), m_root.filePath("b.qbxdb"), 10'000);
        QCOMPARE(first->state(), QProcess::Running);

        stop(*first);
    }

    // A Quillbox that was killed leaves its socket behind; the next start takes over.
    void aStaleSocketDoesNotHoldTheNextStart() {
        auto killed = start({m_root.filePath("a.qbxdb")});
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 10'000);
        killed->kill();
        QVERIFY(killed->waitForFinished(10'000));
        QVERIFY(listening());

        auto next = start({m_root.filePath("a.qbxdb")});
        QVERIFY(next->waitForStarted());
        QTest::qWait(1500);
        QCOMPARE(next->state(), QProcess::Running);
        auto handedOver = start({m_root.filePath("b.qbxdb")});
        QVERIFY(handedOver->waitForFinished(10'000));
        QCOMPARE(handedOver->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rememberedPath(), m_root.filePath("b.qbxdb"), 10'000);
        stop(*next);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
