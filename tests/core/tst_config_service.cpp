/*
 * Tests how the path of the database is remembered in a small JSON file: what loading accepts,
 * which bytes saving writes, and how resolveOrCreateDefault() chooses between the remembered path
 * and a default in the documents folder. FakeFolders stands in for the system folders; init()
 * points it into a new temporary directory before each row and creates the documents folder but
 * not the application one. Tests that need other folders change m_folders first and then build
 * their ConfigService on it.
 */
#include "test_files.h"

#include "core/storage/atomic_file.h"
#include "core/storage/config_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Points both folders into a temporary folder; neither is created up front.
class FakeFolders final : public KnownFolders {
public:
    QString appSupport;
    QString documents;
    // False makes documentsDir() throw, which lets a test show whether that folder was asked for
    // at all.
    bool documentsKnown = true;

    QString appSupportDir() const override { return appSupport; }
    QString documentsDir() const override {
        if (!documentsKnown) {
            throw std::runtime_error("no documents folder");
        }
        return documents;
    }
};

} // namespace

class TestConfigService : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Runs after failed tests too, so the write limit set in
    // save_failedWrite_throwsAndKeepsOldFile() cannot reach the tests that follow.
    void cleanup() { setAtomicWriteLimitForTesting(-1); }

    void load_readsOnlyAStringPath_data();
    void load_readsOnlyAStringPath();
    void save_writesOnlyThePathCompactly_data();
    void save_writesOnlyThePathCompactly();
    void save_createsMissingFolderAndLeavesNoTemporaryFile();
    void save_unwritableFolder_throws();
    void save_failedWrite_throwsAndKeepsOldFile();
    void resolve_choosesRememberedOrDefault_data();
    void resolve_choosesRememberedOrDefault();
    void resolve_folderFailureReachesCaller();

private:
    QString docs(const char* name) const { return m_folders.documents + QLatin1Char('/') + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeFolders m_folders;
};

void TestConfigService::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A fresh value also sets documentsKnown back to true after a test that cleared it.
    m_folders = FakeFolders();
    m_folders.appSupport = m_dir->filePath(QStringLiteral("roaming/Quillbox"));
    m_folders.documents = m_dir->filePath(QStringLiteral("Documents"));
    QVERIFY(QDir().mkpath(m_folders.documents));
}

void TestConfigService::load_readsOnlyAStringPath_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("expected");   // null: none
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("path") << QByteArray(R"({"databasePath":"/d/w.qbxdb"})")
                          << QStringLiteral("/d/w.qbxdb");
    QTest::newRow("other member ignored")
        << QByteArray(R"({"databasePath":"x","other":1})") << QStringLiteral("x");
    // The raw string puts doubled backslashes in the file; the expected literal, after C++
    // escaping, has single ones.
    QTest::newRow("escaped backslashes")
        << QByteArray(R"({"databasePath":"C:\\Users\\Ana"})") << QStringLiteral("C:\\Users\\Ana");
    QTest::newRow("array") << QByteArray("[1,2]") << QString();
    QTest::newRow("number path") << QByteArray(R"({"databasePath":5})") << QString();
    QTest::newRow("null path") << QByteArray(R"({"databasePath":null})") << QString();
    QTest::newRow("no path") << QByteArray("{}") << QString();
    // Empty but not null, so a file of zero bytes is written, unlike in the first row.
    QTest::newRow("empty file") << QByteArray("") << QString();
    QTest::newRow("not json") << QByteArray("databasePath=/d/w.qbxdb") << QString();
    // A reader that recurses once per level or caps the nesting depth would fail on 100000 open
    // brackets before it got to the path behind them.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    QTest::newRow("deeply nested member first")
        << QByteArray(R"({"junk":)" + deep + R"(,"databasePath":"/d/w.qbxdb"})")
        << QStringLiteral("/d/w.qbxdb");
    // The byte 0xff never occurs in UTF-8. The file must count as having no path instead of giving
    // one with a replacement character. The dot after it also ends the hex escape.
    QTest::newRow("invalid utf-8")
        << QByteArray("{\"databasePath\":\"/d/\xff.qbxdb\"}") << QString();
}

void TestConfigService::load_readsOnlyAStringPath() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const ConfigService config(m_folders);
    if (!content.isNull()) {
        QVERIFY(writeBytes(config.configFilePath(), content));
    }
    const auto path = config.loadDatabasePath();
    // A null expected string stands for no value, so presence is compared first and the text just
    // when there is one.
    QCOMPARE(path.has_value(), !expected.isNull());
    if (path) {
        QCOMPARE(*path, expected);
    }
}

void TestConfigService::save_writesOnlyThePathCompactly_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QStringLiteral("/home/ana/Documents/quillbox.qbxdb")
                           << QByteArray(
                                  R"({"databasePath":"/home/ana/Documents/quillbox.qbxdb"})");
    QTest::newRow("backslashes doubled")
        << QStringLiteral("C:\\Users\\Ana\\trabalho.qbxdb")
        << QByteArray(R"({"databasePath":"C:\\Users\\Ana\\trabalho.qbxdb"})");
    QTest::newRow("quote escaped, non-ascii as itself")
        << QStringLiteral("/d/\"Área\".qbxdb")
        << QByteArray(R"({"databasePath":"/d/\"Área\".qbxdb"})");
}

void TestConfigService::save_writesOnlyThePathCompactly() {
    QFETCH(QString, path);
    QFETCH(QByteArray, written);
    const ConfigService config(m_folders);
    // An older file with a second member shows that saving replaces the content instead of merging
    // into it.
    QVERIFY(writeBytes(config.configFilePath(), R"({"databasePath":"x","other":1})"));

    config.saveDatabasePath(path);
    QCOMPARE(readBytes(config.configFilePath()), written);
    QCOMPARE(config.loadDatabasePath().value_or(QString()), path);
}

void TestConfigService::save_createsMissingFolderAndLeavesNoTemporaryFile() {
    const ConfigService config(m_folders);
    QCOMPARE(config.configFilePath(),
             m_folders.appSupport + QStringLiteral("/quillbox_config.json"));
    // Building the service and asking for its path must not create the folder; the first save
    // does.
    QVERIFY(!QFileInfo::exists(m_folders.appSupport));

    // The first save creates the file and the second replaces it, so a temporary file left behind
    // by either would show up in the listing, which includes hidden names.
    config.saveDatabasePath(QStringLiteral("/a.qbxdb"));
    config.saveDatabasePath(QStringLiteral("/b.qbxdb"));
    QCOMPARE(QDir(m_folders.appSupport)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"quillbox_config.json"});
    QCOMPARE(config.loadDatabasePath().value_or(QString()), QStringLiteral("/b.qbxdb"));
}

void TestConfigService::save_unwritableFolder_throws() {
    // A regular file where the folder should be stops the write, also for root.
    QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("blocker")), "file"));
    m_folders.appSupport = m_dir->filePath(QStringLiteral("blocker/Quillbox"));
    const ConfigService config(m_folders);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             config.saveDatabasePath(QStringLiteral("/a.qbxdb")));
    // Nothing is remembered, so this call has to store its default path and fails on the same
    // blocked folder.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, config.resolveOrCreateDefault());
    QCOMPARE(readBytes(m_dir->filePath(QStringLiteral("blocker"))), QByteArray("file"));
}

void TestConfigService::save_failedWrite_throwsAndKeepsOldFile() {
    const ConfigService config(m_folders);
    config.saveDatabasePath(QStringLiteral("/a.qbxdb"));
    const QByteArray before = readBytes(config.configFilePath());

    // The new text would take 27 bytes, so the write cannot be completed under this limit.
    setAtomicWriteLimitForTesting(4); // the disk fills up partway through the write
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             config.saveDatabasePath(QStringLiteral("/b.qbxdb")));
    QCOMPARE(readBytes(config.configFilePath()), before);
    // The unfinished file must be removed as well, not just kept from replacing the old one.
    QCOMPARE(QDir(m_folders.appSupport)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"quillbox_config.json"});
}

void TestConfigService::resolve_choosesRememberedOrDefault_data() {
    QTest::addColumn<QString>("remembered"); // "" none; a name in the temp folder otherwise
    QTest::addColumn<bool>("rememberedExists");
    QTest::addColumn<bool>("jsonInDocuments");
    QTest::addColumn<QString>("expected"); // "remembered", or a file name in Documents
    QTest::newRow("nothing remembered, no documents file")
        << QString() << false << false << QStringLiteral("quillbox.qbxdb");
    QTest::newRow("nothing remembered, quillbox.json present")
        << QString() << false << true << QStringLiteral("quillbox.json");
    // The path is saved but no file is created for it, so the default takes over.
    QTest::newRow("remembered file deleted")
        << QStringLiteral("gone.qbxdb") << false << false << QStringLiteral("quillbox.qbxdb");
    // quillbox.json is there too, and a remembered file that exists still goes first.
    QTest::newRow("remembered file exists")
        << QStringLiteral("mine.qbxdb") << true << true << QStringLiteral("remembered");
    QTest::newRow("remembered file of any extension")
        << QStringLiteral("notes.txt") << true << false << QStringLiteral("remembered");
}

void TestConfigService::resolve_choosesRememberedOrDefault() {
    QFETCH(QString, remembered);
    QFETCH(bool, rememberedExists);
    QFETCH(bool, jsonInDocuments);
    QFETCH(QString, expected);
    const ConfigService config(m_folders);
    const QString rememberedPath = m_dir->filePath(remembered);
    if (!remembered.isEmpty()) {
        config.saveDatabasePath(rememberedPath);
        if (rememberedExists) {
            QVERIFY(writeBytes(rememberedPath, "{}"));
        }
    }
    if (jsonInDocuments) {
        QVERIFY(writeBytes(docs("quillbox.json"), R"({"projects":[]})"));
    }
    // Back-date the configuration file, so that any rewrite shows in its time.
    const QDateTime past(QDate(2020, 1, 2), QTime(3, 4, 5));
    QByteArray bytesBefore;
    // The file exists just in the rows that saved a path. QFile sets times on an open file, so one
    // handle serves for that and for reading the content.
    if (QFile configFile(config.configFilePath()); configFile.exists()) {
        QVERIFY(configFile.open(QIODevice::ReadWrite));
        QVERIFY(configFile.setFileTime(past, QFileDevice::FileModificationTime));
        bytesBefore = configFile.readAll();
    }

    const QString resolved = config.resolveOrCreateDefault();

    const QFileInfo stored(config.configFilePath());
    // Using a remembered path causes no write, so time and bytes stay as they were. Falling back
    // to a default stores the chosen path, so the time must differ.
    if (expected == QLatin1String("remembered")) {
        QCOMPARE(resolved, rememberedPath);
        QCOMPARE(stored.lastModified(), past);
        QCOMPARE(readBytes(config.configFilePath()), bytesBefore);
    } else {
        QCOMPARE(resolved, docs(expected.toUtf8().constData()));
        QCOMPARE(config.loadDatabasePath().value_or(QString()), resolved);
        QVERIFY(stored.lastModified() != past);
        // The database itself is created by its first save, not here.
        QCOMPARE(QFileInfo::exists(resolved), jsonInDocuments);
    }
}

void TestConfigService::resolve_folderFailureReachesCaller() {
    m_folders.documentsKnown = false;
    const ConfigService config(m_folders);
    // Nothing is remembered yet, so the default is needed, and the exception from documentsDir()
    // must come through.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, config.resolveOrCreateDefault());

    // A usable remembered path needs no documents folder.
    const QString existing = m_dir->filePath(QStringLiteral("w.qbxdb"));
    QVERIFY(writeBytes(existing, "{}"));
    config.saveDatabasePath(existing);
    QCOMPARE(config.resolveOrCreateDefault(), existing);
}

QTEST_APPLESS_MAIN(TestConfigService)
#include "tst_config_service.moc"
