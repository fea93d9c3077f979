// What start-up reads before the whole workspace is: the theme from the file's end, and the
// load made ahead for the main screen to take.

#include "core/storage/envelope.h"
#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/theme_peek.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <random>
#include <string>

using namespace quillbox;

namespace {

// Fills the string with printable ASCII, from 32 (space) to 126, since the remainder is at most
// 94. The same seed gives the same text, so a failing size can be run again on the same bytes.
std::string randomText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, ' ');
    for (char& c : text) {
        c = static_cast<char>(' ' + random() % 95);
    }
    return text;
}

// Replaces whatever the file held. A failed check here returns only from this helper; the test
// that called it goes on, already marked as failed.
void writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
             static_cast<qint64>(bytes.size()));
}

// Builds one project, the task count deciding how large the saved file gets. With std::nullopt the
// request carries no theme, which is how the tests make a file that has none.
SaveRequest requestWith(int tasks, std::optional<ThemeMode> theme) {
    TaskList outline;
    for (int i = 0; i < tasks; ++i) {
        outline.push_back(
            Task("t" + std::to_string(i),
                 "a task with a title long enough to fill the file " + std::to_string(i),
                 i % 3 == 0, i % 4));
    }
    SaveRequest request;
    request.projects = {Project("p", "Projeto", std::move(outline))};
    request.themeMode = theme;
    return request;
}

} // namespace

class TestStartRead : public QObject {
    Q_OBJECT
private slots:
    void decryptEnd_isTheEndOfThePlaintext();
    void decryptEnd_refusesWhatDoesNotOpen();
    void themeModeAtEnd_data();
    void themeModeAtEnd();
    void peek_readsOnlyTheEndOfARealFile();
    void loadAhead_isTakenOnlyWhileTheFileIsThatVersion();
    void themeAfterLoad_followsAChangeByAnotherWriter();
};

void TestStartRead::decryptEnd_isTheEndOfThePlaintext() {
    const envelope::Key key = envelope::deriveKey("end test");
    // Lengths on either side of a multiple of 16, where the padding changes, next to an empty text
    // and two long ones. The length is also the seed.
    for (const std::size_t size : {0, 1, 15, 16, 17, 47, 48, 1000, 70001}) {
        const std::string plain = randomText(size, static_cast<unsigned>(size));
        const std::string text = envelope::encrypt(plain, key);
        const std::string_view head = std::string_view(text).substr(0, 64);
        for (const std::size_t endSize :
             {std::size_t{1}, std::size_t{5}, std::size_t{30}, std::size_t{45}, std::size_t{64},
              std::size_t{99}, std::size_t{1001}, text.size() - 40, text.size()}) {
            // Also drops text.size() - 40 should that wrap round for a short text. Without the
            // check, substr() below would get a start past the text and throw.
            if (endSize > text.size()) {
                continue;
            }
            const std::string_view end = std::string_view(text).substr(text.size() - endSize);
            const auto opened = envelope::decryptEnd(head, end, text.size(), key);
            const QByteArray row = QByteArray::number(qulonglong(size)) + "/" +
                                   QByteArray::number(qulonglong(endSize));
            // The whole text as its own end has nothing cut off, so it must open to exactly the
            // plaintext. For length 0 that is a result which is present but empty.
            if (endSize == text.size()) {
                QVERIFY2(opened && *opened == plain, row.constData());
                continue;
            }
            // Too short an end may give nothing; whatever it gives is the plaintext's end.
            if (opened) {
                QVERIFY2(plain.ends_with(*opened), row.constData());
            }
            // At most a group of four characters, a partial block, the block before the first
            // one decrypted and the padding are lost.
            if (endSize >= 64 && size > 64) {
                QVERIFY2(opened && opened->size() + 16 >= endSize * 3 / 4 - 3 - 32,
                         row.constData());
            }
        }
    }
}

void TestStartRead::decryptEnd_refusesWhatDoesNotOpen() {
    const envelope::Key key = envelope::deriveKey("end test");
    const std::string text = envelope::encrypt(randomText(5000, 7), key);
    // The same end serves all three calls below; each call spoils one other argument: the key, the
    // head or the size.
    const std::string_view end = std::string_view(text).substr(text.size() - 400);
    QVERIFY(!envelope::decryptEnd(text, end, text.size(), envelope::deriveKey("another")));
    QVERIFY(!envelope::decryptEnd("{\"projects\":[]}", end, text.size(), key));
    // A size that does not fit the text's layout.
    QVERIFY(!envelope::decryptEnd(text, end, text.size() + 1, key));
}

void TestStartRead::themeModeAtEnd_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected"); // -1: not settled by the end

    const auto row = [](const char* name, const char* text, int expected) {
        QTest::newRow(name) << QByteArray(text) << expected;
    };
    const int light = int(ThemeMode::Light);
    const int dark = int(ThemeMode::Dark);
    const int system = int(ThemeMode::System);
    row("last member", R"({"projects":[],"themeMode":"light"})", light);
    row("before the name", R"({"projects":[],"themeMode":"system","workspaceName":"W"})", system);
    // The closing brackets at the front have no partner in the text, as when the cut falls inside
    // the projects. They must not hide the root member after them.
    row("end starts inside a string", R"(tle"}]}],"themeMode":"light","n":"x"})", light);
    row("space after the root", "{\"themeMode\":\"light\"}\n", light);
    row("brackets in a later string", R"({"themeMode":"light","w":"}]{["})", light);
    // A string that is no known theme name settles the theme as dark, rather than leaving it open
    // as -1.
    row("not one of the names", R"({"themeMode":"Light"})", dark);
    row("inside a note", R"({"notesByProject":{"p":[{"themeMode":"light"}]}})", -1);
    row("inside a note after the member",
        R"({"themeMode":"light","notesByProject":{"p":[{"themeMode":"dark"}]}})", light);
    row("only in a string", R"({"a":"\"themeMode\":\"light\"}"})", -1);
    row("escaped value", R"({"themeMode":"l\u0069ght"})", -1);
    row("text after the root", R"({"themeMode":"light"}x)", -1);
    row("root not closed", R"({"themeMode":"light","p":[)", -1);
    row("missing", R"({"projects":[],"workspaceName":"W"})", -1);
}

void TestStartRead::themeModeAtEnd() {
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    const std::optional<ThemeMode> mode =
        quillbox::themeModeAtEnd(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(mode ? int(*mode) : -1, expected);
}

void TestStartRead::peek_readsOnlyTheEndOfARealFile() {
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.qbxdb"));
    QVERIFY(LocalStorageService(large).saveSync(requestWith(20000, ThemeMode::Light)).ok);
    QVERIFY(QFileInfo(large).size() > (qint64(1) << 20));
    ThemePeek peek = peekThemeMode(large);
    QVERIFY(!peek.wholeFile);
    QCOMPARE(peek.mode, std::optional(ThemeMode::Light));

    const QString small = dir.filePath(QStringLiteral("small.qbxdb"));
    QVERIFY(LocalStorageService(small).saveSync(requestWith(3, std::nullopt)).ok);
    peek = peekThemeMode(small);
    // The whole file read and no mode found means that the file has no theme, which is different
    // from an end that did not settle it.
    QVERIFY(peek.wholeFile);
    QVERIFY(!peek.mode);

    // Plain JSON is looked at as it stands; a file that is neither gives nothing.
    const QString plain = dir.filePath(QStringLiteral("plain.qbxdb"));
    writeFile(plain, R"({"projects":[],"themeMode":"system"})");
    QCOMPARE(peekThemeMode(plain).mode, std::optional(ThemeMode::System));
    writeFile(plain, randomText(3000, 3));
    QVERIFY(!peekThemeMode(plain).mode);
    QVERIFY(!peekThemeMode(dir.filePath(QStringLiteral("missing.qbxdb"))).mode);
    QVERIFY(!peekThemeMode(dir.path()).mode);
}

void TestStartRead::loadAhead_isTakenOnlyWhileTheFileIsThatVersion() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    const LocalStorageService service(path);
    QVERIFY(service.saveSync(requestWith(5, std::nullopt)).ok);
    service.loadAhead();
    // Lets the load ahead finish on the path's file thread, so that the load that follows finds it
    // done and not still running.
    FileThread(path).wait();
    LoadedWorkspace loaded = service.loadWorkspaceSync();
    QCOMPARE(loaded.projects.size(), std::size_t{1});
    QCOMPARE(loaded.projects.front().tasks.size(), std::size_t{5});

    // Another writer replaces the file after the load ahead: the load reads it again.
    service.loadAhead();
    FileThread(path).wait();
    const QString other = dir.filePath(QStringLiteral("other.qbxdb"));
    QVERIFY(LocalStorageService(other).saveSync(requestWith(9, std::nullopt)).ok);
    // QFile::rename() does not overwrite an existing file, so the old one has to go first. The new
    // one holds 9 tasks against 5, so the count tells which version was loaded.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(other, path));
    loaded = service.loadWorkspaceSync();
    QCOMPARE(loaded.projects.front().tasks.size(), std::size_t{9});
}

void TestStartRead::themeAfterLoad_followsAChangeByAnotherWriter() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    const LocalStorageService service(path);
    QVERIFY(service.saveSync(requestWith(2, ThemeMode::Light)).ok);
    service.loadWorkspaceSync();
    QCOMPARE(service.loadThemeModeSync(), ThemeMode::Light);
    // Written around the service, which has just loaded the file and reported Light. An answer
    // kept from that load would show up as Light again.
    writeFile(path, envelope::encrypt(R"({"projects":[],"themeMode":"system"})"));
    QCOMPARE(service.loadThemeModeSync(), ThemeMode::System);
}

QTEST_GUILESS_MAIN(TestStartRead)
#include "tst_start_read.moc"
