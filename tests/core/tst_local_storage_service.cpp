// Over 600 lines: the storage service is one unit and this its one test program; its load,
// save, theme and unreadable-file cases share the helpers below.

#include "awaited.h"
#include "test_files.h"

#include "core/records/record_error.h"
#include "core/storage/envelope.h"
#include "core/storage/file_thread.h"
#include "core/storage/json_writer.h"
#include "core/storage/atomic_file.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/task_tree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

using FileState = LocalStorageService::FileState;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The length is passed along, so zero bytes inside the text do not cut it short.
QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The document as stored, whether enveloped or plain.
Json storedDocument(const QString& path) {
    return Json::parse(envelope::decrypt(readBytes(path).toStdString()));
}

// What the file holds now, read as the service reads it and taken apart member by member.
std::vector<Project> storedProjects(const LocalStorageService& service) {
    // Reads the file again at each call, so a test sees what the last save left there. A missing
    // or unreadable file gives no root; the null pointer then stands for "no document" and yields
    // an empty list. Members of the wrong form throw RecordError, which passes through to the
    // test.
    const auto root = service.readRoot();
    return rootdocument::projectsOf(root ? &*root : nullptr);
}

// Notes come back as raw JSON values, so a test can also look at elements that are no notes.
NotesRaw storedNotes(const LocalStorageService& service) {
    const auto root = service.readRoot();
    return rootdocument::notesRawOf(root ? &*root : nullptr);
}

std::optional<std::string> storedWorkspaceName(const LocalStorageService& service) {
    const auto root = service.readRoot();
    return rootdocument::workspaceNameOf(root ? &*root : nullptr);
}

// Saves the light theme as the editor does; whether anything was written.
bool lightThemeWritten(const LocalStorageService& service) {
    // The mode is handed over as a function because the service asks for it only when the save
    // runs. The answer is false where the service leaves the file alone, as with unreadable
    // content or records that fail to read.
    return awaited<SaveResult>(service.filePath(),
                               [&](QObject* context, auto done) {
                                   service.saveThemeMode([] { return ThemeMode::Light; }, context,
                                                         std::move(done));
                               })
        .written;
}

// The order is the one in which the object is walked. The tests on member order rely on Json
// keeping members as they were read or added rather than sorting them.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys << q(it.key());
    }
    return keys;
}

// Hidden entries are included, so a temporary file left behind by a save would show up. Sorting by
// name lets two listings be compared as lists.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList setAsideFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files, QDir::Name);
}

// One line per task: "id:title:completed:level:children".
QString describe(const TaskList& tasks) {
    QStringList rows;
    for (const Task& task : tasks) {
        // The later arg calls fill the next free marker wherever it stands, so an id or title in
        // these tests must not contain one such as "%3". The last number shows whether a loaded
        // list is flat: it is 0 for each task then.
        rows << QStringLiteral("%1:%2:%3:%4:%5")
                    .arg(q(task.id), q(task.title))
                    .arg(task.completed ? 1 : 0)
                    .arg(task.indentLevel)
                    .arg(task.children.size());
    }
    return rows.join(QLatin1Char('|'));
}

Task task(const char* id, std::int64_t level, const char* title = "") {
    return Task(id, title, false, level);
}

// Sets the projects and nothing else; members left unset are kept as the file has them.
SaveRequest requestWith(std::vector<Project> projects) {
    SaveRequest request;
    request.projects = std::move(projects);
    return request;
}

// A root whose "key" holds arrays nested `depth` levels deep.
std::string deeplyNested(int depth) {
    // A depth of 3 gives "[[[]]]".
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Restores the working folder when a test that changes it ends, also on failure.
class CurrentFolderGuard {
public:
    CurrentFolderGuard() : m_previous(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(m_previous); }
    // A copy would put the folder back when it ends, perhaps while the test still needs the other
    // one.
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
    QString m_previous;
};

// Shared by the tests on loading, on a full save and on a theme save, so that each kind of
// unreadable content goes through all three.
void addUnreadableRows() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("json array") << QByteArray("[]");
    // The 19 bytes are two control bytes, 15 characters of text, 0xff and the literal's closing
    // zero.
    QTest::newRow("garbage") << QByteArray("\x01\x02not json at all\xff", 19);
    // The JSON is complete but for one thing: the byte 0xff never occurs in UTF-8.
    QTest::newRow("invalid utf-8 in json") << QByteArray("{\"projects\":[],\"x\":\"\xff\"}");
    // A proper envelope around a proper document, which the service still cannot open because its
    // own key is a different one.
    QTest::newRow("envelope under another key") << bytesOf(envelope::encrypt(
        R"({"projects":[],"workspaceName":"W"})", envelope::deriveKey("other phrase")));
    // The prefix alone does not make an envelope; what follows it must be readable too.
    QTest::newRow("broken envelope") << QByteArray("QBXDB1:!!!!:????");
}

} // namespace

// Tests the service against real files. Each test works at dbPath() in a folder of its own; what a
// save left there is read back either through the service or, with storedDocument(), as the JSON
// inside the envelope. Asynchronous calls need a context object and a running event loop to
// deliver their results, while FileThread lets a test hold up or wait for the queue of a file.
class TestLocalStorageService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The new folder also gives a
    // path this process has not saved to yet, which matters because the service makes a backup
    // only at a file's first save in a run. The new folder is made before the old one is deleted,
    // so the two cannot share a name.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    // The limit holds for the whole program, so it is lifted after each test, also one that failed
    // halfway. A negative value means no limit.
    void cleanup() { setAtomicWriteLimitForTesting(-1); }

    void missingFile_loadersGiveDefaultsAndSaveCreatesIt();
    void plainDocument_loadsThenSaveWritesEnvelope();
    void unreadableFile_readsAsNoDocument_data() { addUnreadableRows(); }
    void unreadableFile_readsAsNoDocument();
    void projectsMember_readRules_data();
    void projectsMember_readRules();
    void storedLevels_flatClampedTreeFlattened_data();
    void storedLevels_flatClampedTreeFlattened();
    void duplicateTaskIds_laterOnesGetFreshIds();
    void notesByProject_keepsEveryElementOfArrays();
    void workspaceName_readRules_data();
    void workspaceName_readRules();
    void themeMode_exactNamesOnly_data();
    void themeMode_exactNamesOnly();

    void save_memberOrderKeptAndAddedMembersAppended_data();
    void save_memberOrderKeptAndAddedMembersAppended();
    void save_unknownMembersSurviveRepeatedSaves();
    void save_onlyGivenMembersReplaced();
    void save_leavesGivenProjectsUnchanged();
    void save_createsMissingFolder();
    void save_backupOnFirstSaveOfRunOnly();
    void failedSave_throwsAndLeavesOldFile_data();
    void failedSave_throwsAndLeavesOldFile();
    void failedCreateEmpty_givesFalseAndLeavesOldFile_data();
    void failedCreateEmpty_givesFalseAndLeavesOldFile();
    void saveOverUnreadable_setsItAsideAndWritesNew_data() { addUnreadableRows(); }
    void saveOverUnreadable_setsItAsideAndWritesNew();
    void setAsideExisting_keepsEveryOldVersion();
    void themeSaveOverUnreadable_writesNothing_data() { addUnreadableRows(); }
    void themeSaveOverUnreadable_writesNothing();
    void themeSave_takesModeWhenItRuns();

    void async_resultsArriveOnContextThread();
    void async_goneContextDropsCallbackButSaveRuns();
    void sameFileByTwoPaths_sharesOneQueue();
    void foreignFile_isUnreadableFromItsFirstBytes_data();
    void foreignFile_isUnreadableFromItsFirstBytes();
    void hostileNesting_loadsAndSurvivesSave();
    void deepStoredTree_loadsAsFlatList();

private:
    // Differs from test to test, as init() replaces the folder.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("work.qbxdb")); }
    QString folder() const { return m_dir->path(); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLocalStorageService::missingFile_loadersGiveDefaultsAndSaveCreatesIt() {
    LocalStorageService service(dbPath());
    QCOMPARE(service.fileState(), FileState::Missing);
    QVERIFY(storedProjects(service).empty());
    QVERIFY(storedNotes(service).empty());
    QVERIFY(!storedWorkspaceName(service));
    QCOMPARE(service.loadThemeModeSync(), ThemeMode::Dark);

    // The same service object goes on to report Document, so the state must come from the disk and
    // not from what the first call saw.
    service.saveSync(requestWith({Project("p", "P")}));
    QCOMPARE(service.fileState(), FileState::Document);
    QCOMPARE(storedProjects(service).size(), 1u);
}

void TestLocalStorageService::plainDocument_loadsThenSaveWritesEnvelope() {
    QVERIFY(writeBytes(dbPath(), R"({"projects":[]})"));
    LocalStorageService service(dbPath());
    QCOMPARE(service.fileState(), FileState::Document);
    QVERIFY(storedProjects(service).empty());

    // The plain JSON is replaced by an envelope at the first save; the accented title shows that
    // UTF-8 text comes through unharmed.
    service.saveSync(requestWith({Project("p", "P", {task("a", 0, "Comprar pão")})}));
    const QByteArray stored = readBytes(dbPath());
    QVERIFY(stored.startsWith("QBXDB1:"));
    QVERIFY(!stored.contains('\n'));
    const auto projects = storedProjects(service);
    QCOMPARE(projects.size(), 1u);
    QCOMPARE(describe(projects[0].tasks), QStringLiteral("a:Comprar pão:0:0:0"));
}

void TestLocalStorageService::unreadableFile_readsAsNoDocument() {
    QFETCH(QByteArray, content);
    QVERIFY(writeBytes(dbPath(), content));
    LocalStorageService service(dbPath());

    QCOMPARE(service.fileState(), FileState::Unreadable);
    QVERIFY(!service.readRoot());
    // Unreadable content gives an empty workspace and no exception. That differs from a readable
    // document with bad records, for which the same call throws; see projectsMember_readRules().
    const LoadedWorkspace workspace = service.loadWorkspaceSync();
    QVERIFY(workspace.projects.empty());
    QVERIFY(workspace.notesRaw.empty());
    QVERIFY(!workspace.workspaceName);
    QCOMPARE(service.loadThemeModeSync(), ThemeMode::Dark);
}

// A "projects" member that is no array counts as no projects. Once it is an array, one bad element
// fails the whole read: a caller gets either all the projects or an error, never a shortened list
// that a later save would write back.
void TestLocalStorageService::projectsMember_readRules_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("projectCount"); // -1: the read fails
    QTest::newRow("absent") << QByteArray("{}") << 0;
    QTest::newRow("object") << QByteArray(R"({"projects":{}})") << 0;
    QTest::newRow("string") << QByteArray(R"({"projects":"x"})") << 0;
    QTest::newRow("number element") << QByteArray(R"({"projects":[1]})") << -1;
    QTest::newRow("id not a string") << QByteArray(R"({"projects":[{"id":5}]})") << -1;
    // "completed" is a number instead of true or false. An error this deep still fails the read of
    // the whole member.
    QTest::newRow("bad task inside")
        << QByteArray(R"({"projects":[{"id":"p","tasks":[{"id":"t","completed":1}]}]})") << -1;
    QTest::newRow("two projects") << QByteArray(R"({"projects":[{"id":"p"},{"id":"q"}]})") << 2;
}

void TestLocalStorageService::projectsMember_readRules() {
    QFETCH(QByteArray, document);
    QFETCH(int, projectCount);
    QVERIFY(writeBytes(dbPath(), document));
    LocalStorageService service(dbPath());

    if (projectCount < 0) {
        // Both ways of reading must fail alike: the members taken one by one and the workspace as
        // a whole.
        QVERIFY_THROWS_EXCEPTION(RecordError, storedProjects(service));
        QVERIFY_THROWS_EXCEPTION(RecordError, service.loadWorkspaceSync());
        // The theme mode is still readable from such a file.
        QCOMPARE(service.loadThemeModeSync(), ThemeMode::Dark);
    } else {
        QCOMPARE(storedProjects(service).size(), std::size_t(projectCount));
    }
}

void TestLocalStorageService::storedLevels_flatClampedTreeFlattened_data() {
    QTest::addColumn<QByteArray>("tasks");
    QTest::addColumn<QString>("expected");
    // Flat levels are held between 0 and 999, so 1200 becomes 999 and -3 becomes 0. The jump from
    // 0 to 5 stays on loading; only a save puts such a task at the top.
    QTest::newRow("flat levels clamped")
        << QByteArray(R"([{"id":"a"},{"id":"b","indentLevel":5},{"id":"c","indentLevel":1200},)"
                      R"({"id":"d","indentLevel":-3}])")
        << QStringLiteral("a::0:0:0|b::0:5:0|c::0:999:0|d::0:0:0");
    // One task with children makes the whole list a tree, and stored levels no longer count: "a"
    // goes from 4 to 0, and "c" from 7 to 1 because it lies inside "b".
    QTest::newRow("tree found on a later task, levels from nesting")
        << QByteArray(R"([{"id":"a","indentLevel":4},{"id":"b","children":[)"
                      R"({"id":"c","indentLevel":7,"completed":true,"children":[{"id":"d"}]}]}])")
        << QStringLiteral("a::0:0:0|b::0:0:0|c::1:1:0|d::0:2:0");
    // An empty "children" does not make the list a tree, so the stored level 2 stands.
    QTest::newRow("empty children is still flat")
        << QByteArray(R"([{"id":"a","indentLevel":2,"children":[]}])")
        << QStringLiteral("a::0:2:0");
}

void TestLocalStorageService::storedLevels_flatClampedTreeFlattened() {
    QFETCH(QByteArray, tasks);
    QFETCH(QString, expected);
    QVERIFY(writeBytes(dbPath(), R"({"projects":[{"id":"p","tasks":)" + tasks + "}]}"));

    const auto projects = storedProjects(LocalStorageService(dbPath()));
    QCOMPARE(projects.size(), 1u);
    QCOMPARE(describe(projects[0].tasks), expected);
}

// The first task with an id keeps it, in the order of the document. Here "x" comes back within the
// project and "y" inside a tree of the second project, so ids must be unique over all projects and
// not just within one.
void TestLocalStorageService::duplicateTaskIds_laterOnesGetFreshIds() {
    QVERIFY(writeBytes(dbPath(), R"({"projects":[)"
                                 R"({"id":"p","tasks":[{"id":"x"},{"id":"y"},{"id":"x"}]},)"
                                 R"({"id":"q","tasks":[{"id":"z","children":[{"id":"y"}]}]}]})"));
    const auto projects = storedProjects(LocalStorageService(dbPath()));
    QCOMPARE(projects.size(), 2u);
    const auto& first = projects[0].tasks;
    const auto& second = projects[1].tasks;
    QCOMPARE(q(first[0].id), QStringLiteral("x"));
    QCOMPARE(q(first[1].id), QStringLiteral("y"));
    QCOMPARE(q(second[0].id), QStringLiteral("z"));
    // The repeats, within a project and across projects (inside a tree), are renamed.
    for (const Task* repeat : {&first[2], &second[1]}) {
        // The new ids are UUID text of 36 characters, so they cannot be confused with the short
        // ids in the file.
        QCOMPARE(repeat->id.size(), 36u);
        QVERIFY(repeat->id != "x" && repeat->id != "y");
    }
    QVERIFY(first[2].id != second[1].id);
    // Only the id is replaced; the task keeps its place as a child of "z".
    QCOMPARE(second[1].indentLevel, std::int64_t(1));
}

void TestLocalStorageService::notesByProject_keepsEveryElementOfArrays() {
    QVERIFY(writeBytes(dbPath(), R"({"notesByProject":{"a":[{"id":"n1"},7,"x"],"b":3,"c":[]}})"));
    const NotesRaw notes = storedNotes(LocalStorageService(dbPath()));
    // "b" is dropped because its value is no array, while "c" stays with an empty one: two entries
    // out of three.
    QCOMPARE(notes.size(), 2u);
    QCOMPARE(q(notes[0].first), QStringLiteral("a"));
    // Elements that are no notes too: the editor keeps them as they are.
    QCOMPARE(notes[0].second.size(), 3u);
    QCOMPARE(q(notes[0].second[0].dump()), QStringLiteral(R"({"id":"n1"})"));
    QCOMPARE(q(notes[0].second[1].dump()), QStringLiteral("7"));
    QCOMPARE(q(notes[0].second[2].dump()), QStringLiteral(R"("x")"));
    QCOMPARE(q(notes[1].first), QStringLiteral("c"));
    QVERIFY(notes[1].second.empty());

    // When the member itself is an array instead of an object, there are no notes and no error.
    QVERIFY(writeBytes(dbPath(), R"({"notesByProject":[["a"]]})"));
    QVERIFY(storedNotes(LocalStorageService(dbPath())).empty());
}

void TestLocalStorageService::workspaceName_readRules_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected"); // null: none
    QTest::newRow("string") << QByteArray(R"({"workspaceName":"Casa"})") << false
                            << QStringLiteral("Casa");
    // An empty name is a name. QStringLiteral("") is empty but not null, which sets it apart from
    // the QString() of the rows that expect none.
    QTest::newRow("empty string") << QByteArray(R"({"workspaceName":""})") << false
                                  << QStringLiteral("");
    // Null counts as absent, while a number or an object below is an error: a save must not take a
    // name it could not read for one that was never given.
    QTest::newRow("null") << QByteArray(R"({"workspaceName":null})") << false << QString();
    QTest::newRow("absent") << QByteArray("{}") << false << QString();
    QTest::newRow("number") << QByteArray(R"({"workspaceName":12})") << true << QString();
    QTest::newRow("object") << QByteArray(R"({"workspaceName":{}})") << true << QString();
}

void TestLocalStorageService::workspaceName_readRules() {
    QFETCH(QByteArray, document);
    QFETCH(bool, fails);
    QFETCH(QString, expected);
    QVERIFY(writeBytes(dbPath(), document));
    LocalStorageService service(dbPath());

    if (fails) {
        QVERIFY_THROWS_EXCEPTION(RecordError, storedWorkspaceName(service));
        return;
    }
    const auto name = storedWorkspaceName(service);
    // Tests whether there is a name apart from what it is, so an empty name cannot pass for none.
    QCOMPARE(name.has_value(), !expected.isNull());
    if (name) {
        QCOMPARE(q(*name), expected);
    }
}

// Anything but one of the three exact names gives Dark. Unlike the workspace name, a value of the
// wrong type is no error, and neither are bad projects next to it, as the last row shows.
void TestLocalStorageService::themeMode_exactNamesOnly_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<ThemeMode>("expected");
    QTest::newRow("light") << QByteArray(R"({"themeMode":"light"})") << ThemeMode::Light;
    QTest::newRow("system") << QByteArray(R"({"themeMode":"system"})") << ThemeMode::System;
    QTest::newRow("dark") << QByteArray(R"({"themeMode":"dark"})") << ThemeMode::Dark;
    QTest::newRow("capitalised") << QByteArray(R"({"themeMode":"Light"})") << ThemeMode::Dark;
    QTest::newRow("number") << QByteArray(R"({"themeMode":1})") << ThemeMode::Dark;
    QTest::newRow("absent") << QByteArray(R"({"projects":[1]})") << ThemeMode::Dark;
}

void TestLocalStorageService::themeMode_exactNamesOnly() {
    QFETCH(QByteArray, document);
    QFETCH(ThemeMode, expected);
    QVERIFY(writeBytes(dbPath(), document));
    QCOMPARE(LocalStorageService(dbPath()).loadThemeModeSync(), expected);
}

void TestLocalStorageService::save_memberOrderKeptAndAddedMembersAppended_data() {
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::addColumn<bool>("giveTheme");
    QTest::addColumn<QStringList>("keys");
    // Every save names its version and its writer last (see lineage).
    const QStringList all{"projects",  "notesByProject", "themeMode", "workspaceName",
                          "revision", "ancestors",      "writtenBy"};
    QTest::newRow("new file, all given") << QByteArray() << true << all;
    QTest::newRow("new file, no theme given")
        << QByteArray() << false
        << QStringList{"projects", "notesByProject", "workspaceName", "revision", "ancestors",
                       "writtenBy"};
    // "extra", "workspaceName" and "projects" keep their places although two of them get new
    // values. The five others follow in the usual order.
    QTest::newRow("read order kept, rest appended")
        << QByteArray(R"({"extra":{"k":1},"workspaceName":"old","projects":[]})") << true
        << QStringList{"extra",     "workspaceName", "projects",  "notesByProject",
                       "themeMode", "revision",      "ancestors", "writtenBy"};
    // Without a mode in the request the stored one stays, at its old place in front.
    QTest::newRow("stored theme kept when none given")
        << QByteArray(R"({"themeMode":"light"})") << false
        << QStringList{"themeMode", "projects",  "notesByProject", "workspaceName",
                       "revision",  "ancestors", "writtenBy"};
    // The revision gets no new place at the end; only "writtenBy" is still to be added.
    QTest::newRow("a version's name stays where it is")
        << QByteArray(
               R"({"revision":"00000000-0000-4000-8000-000000000000","ancestors":[],"projects":[]})")
        << false
        << QStringList{"revision", "ancestors", "projects", "notesByProject", "workspaceName",
                       "writtenBy"};
}

void TestLocalStorageService::save_memberOrderKeptAndAddedMembersAppended() {
    QFETCH(QByteArray, before);
    QFETCH(bool, giveTheme);
    QFETCH(QStringList, keys);
    if (!before.isEmpty()) {
        QVERIFY(writeBytes(dbPath(), before));
    }
    SaveRequest request = requestWith({Project("p", "P")});
    // Held by a shared pointer to const, so copying the request does not copy the notes.
    request.notesByProject = std::make_shared<const Json>(Json::parse(R"({"p":[]})"));
    request.workspaceName = "W";
    if (giveTheme) {
        request.themeMode = ThemeMode::System;
    }
    LocalStorageService(dbPath()).saveSync(request);
    QCOMPARE(keysOf(storedDocument(dbPath())), keys);
}

void TestLocalStorageService::save_unknownMembersSurviveRepeatedSaves() {
    QVERIFY(writeBytes(dbPath(), R"({"extra":{"k":1},"projects":[],"tail":[true,null,1.5]})"));
    LocalStorageService service(dbPath());
    // Full and theme saves take turns, since each reads the whole document and writes it back.
    // Three rounds show that nothing is lost, doubled or moved by doing this again.
    for (int i = 0; i < 3; ++i) {
        SaveRequest request = requestWith({Project("p", "P")});
        request.workspaceName = "W" + std::to_string(i);
        service.saveSync(request);
        QVERIFY(lightThemeWritten(service));
    }
    const Json stored = storedDocument(dbPath());
    // "themeMode" comes last here: the first full save had already appended its members before the
    // first theme save added the mode. In later rounds each member has its place.
    QCOMPARE(keysOf(stored), (QStringList{"extra", "projects", "tail", "workspaceName", "revision",
                                          "ancestors", "writtenBy", "themeMode"}));
    QCOMPARE(q(stored["extra"].dump()), QStringLiteral(R"({"k":1})"));
    QCOMPARE(q(stored["tail"].dump()), QStringLiteral("[true,null,1.5]"));
}

// The request names projects and a theme only. The notes stay as stored, even those of project
// "old", which is no longer there: a save does not clear away notes without a project.
void TestLocalStorageService::save_onlyGivenMembersReplaced() {
    QVERIFY(writeBytes(dbPath(),
                       R"({"projects":[{"id":"old"}],"notesByProject":{"old":[{"id":"n"}]},)"
                       R"("workspaceName":"Casa","themeMode":"dark"})"));
    LocalStorageService service(dbPath());
    SaveRequest request = requestWith({Project("new", "Novo")});
    request.themeMode = ThemeMode::Light;
    service.saveSync(request);

    const LoadedWorkspace workspace = service.loadWorkspaceSync();
    QCOMPARE(workspace.projects.size(), 1u);
    QCOMPARE(q(workspace.projects[0].id), QStringLiteral("new"));
    QCOMPARE(workspace.notesRaw.size(), 1u);
    QCOMPARE(q(workspace.notesRaw[0].first), QStringLiteral("old"));
    QCOMPARE(q(workspace.workspaceName.value_or("-")), QStringLiteral("Casa"));
    QCOMPARE(service.loadThemeModeSync(), ThemeMode::Light);
}

void TestLocalStorageService::save_leavesGivenProjectsUnchanged() {
    // "e" jumps from level 1 to 5 and "f" is below 0, so the save has two levels to put right on
    // the way to the file. That must happen on data of its own: a caller goes on using the
    // projects it passed.
    const std::vector<Task> tasks{task("a", 0, "A"), task("b", 1), task("c", 2),
                                  task("d", 1),      task("e", 5), task("f", -2)};
    SaveRequest request = requestWith({Project("p", "P", tasks)});
    LocalStorageService service(dbPath());
    service.saveSync(request);

    QCOMPARE(describe(request.projects[0].tasks), describe(tasks));
    // Stored as a tree: the jump to 5 and the negative level become top-level tasks.
    const auto loaded = storedProjects(service);
    QCOMPARE(describe(loaded[0].tasks),
             QStringLiteral("a:A:0:0:0|b::0:1:0|c::0:2:0|d::0:1:0|e::0:0:0|f::0:0:0"));
    // The three top-level entries are "a", which holds "b" (with "c") and "d", then "e" and "f".
    QCOMPARE(storedDocument(dbPath())["projects"][0]["tasks"].size(), 3u);
}

void TestLocalStorageService::save_createsMissingFolder() {
    // None of the three folders exists yet; the save has to make the whole chain.
    const QString path = m_dir->filePath(QStringLiteral("a/b/c/work.qbxdb"));
    LocalStorageService service(path);
    service.saveSync(requestWith({Project("p", "P")}));
    QCOMPARE(storedProjects(service).size(), 1u);
}

void TestLocalStorageService::save_backupOnFirstSaveOfRunOnly() {
    const QByteArray original = R"({"projects":[{"id":"orig"}]})";
    QVERIFY(writeBytes(dbPath(), original));
    LocalStorageService service(dbPath());
    const QString backup = dbPath() + QStringLiteral(".bak");

    service.saveSync(requestWith({Project("one", "1")}));
    // The backup is the old file byte for byte, still plain JSON and not put into an envelope.
    QCOMPARE(readBytes(backup), original);
    const QByteArray afterFirst = readBytes(dbPath());

    // A second service object on the same path. It makes no new backup, so the record of what was
    // saved in this run belongs to the file and not to the object. Otherwise the original would be
    // overwritten by the first save's result.
    LocalStorageService(dbPath()).saveSync(requestWith({Project("two", "2")}));
    QCOMPARE(readBytes(backup), original);
    // Shows that the second save did write; without that an unchanged backup would prove nothing.
    QVERIFY(readBytes(dbPath()) != afterFirst);
    // Nothing else is left in the folder: no temporary files.
    QCOMPARE(entriesOf(folder()), (QStringList{"work.qbxdb", "work.qbxdb.bak"}));

    // A file created by this run gets no backup later in the run.
    const QString fresh = m_dir->filePath(QStringLiteral("fresh.qbxdb"));
    // The second save finds an existing file but still makes no backup, because what it replaces
    // was written by this run.
    LocalStorageService(fresh).saveSync(requestWith({}));
    LocalStorageService(fresh).saveSync(requestWith({}));
    QVERIFY(!QFileInfo::exists(fresh + QStringLiteral(".bak")));
}

void TestLocalStorageService::failedSave_throwsAndLeavesOldFile_data() {
    // The first row's name has 246 letters and a suffix of 6, 252 characters in all. That fits the
    // usual limit of 255, but a temporary name that adds more than three to it does not.
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QByteArray>("oldContent"); // written at relativePath unless empty
    // These fail for root as well, where folder permissions would not stop the write.
    // The temporary file's name exceeds the file system's name limit while the file's fits.
    QTest::newRow("no room for a temporary file")
        << QString(246, QLatin1Char('n')) + QStringLiteral(".qbxdb")
        << QByteArray(R"({"projects":[{"id":"keep"}],"x":1})");
    QTest::newRow("path is a folder") << QStringLiteral("folder.qbxdb") << QByteArray();
    QTest::newRow("parent is a file") << QStringLiteral("plain/work.qbxdb") << QByteArray();
}

void TestLocalStorageService::failedSave_throwsAndLeavesOldFile() {
    QFETCH(QString, relativePath);
    QFETCH(QByteArray, oldContent);
    const QString path = m_dir->filePath(relativePath);
    if (!oldContent.isEmpty()) {
        QVERIFY(writeBytes(path, oldContent));
    }
    // The folder and the plain file are made for each row, also where the row's path does not use
    // them, so the checks after the save are the same for all rows.
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("folder.qbxdb")));
    QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("folder.qbxdb/inside")), "kept"));
    QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("plain")), "a file"));
    // Taken after the setup and before the save, so anything the failed save leaves behind makes
    // the lists differ.
    const QStringList before = entriesOf(folder());

    LocalStorageService service(path);
    QVERIFY_THROWS_EXCEPTION(StorageError, service.saveSync(requestWith({})));
    // A folder reads as an unreadable file: the theme save skips it rather than failing.
    QVERIFY(!lightThemeWritten(service));

    QCOMPARE(entriesOf(folder()), before);
    // The file inside shows that the folder was not replaced or emptied to make way for the save.
    QCOMPARE(readBytes(m_dir->filePath(QStringLiteral("folder.qbxdb/inside"))), QByteArray("kept"));
    if (!oldContent.isEmpty()) {
        QCOMPARE(readBytes(path), oldContent);
    }

    // The asynchronous form reports the failure instead of throwing.
    QObject context;
    std::optional<SaveResult> result;
    // Nothing is thrown to this caller, as the work is done later. The result comes through the
    // event loop, which QTRY_VERIFY keeps running while it waits, and must hold a text for the
    // user along with the failure.
    service.saveProjects(requestWith({}), &context, [&](SaveResult r) { result = r; });
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->ok);
    QVERIFY(!result->error.isEmpty());
}

void TestLocalStorageService::failedCreateEmpty_givesFalseAndLeavesOldFile_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QByteArray>("oldContent"); // written at relativePath unless empty
    // The number of bytes after which writing fails; 4 acts as a disk that is full almost at once,
    // -1 sets no limit.
    QTest::addColumn<qint64>("writeLimit");
    QTest::newRow("parent is a file")
        << QStringLiteral("plain/new.qbxdb") << QByteArray() << qint64(-1);
    QTest::newRow("disk full over an existing file")
        << QStringLiteral("work.qbxdb") << QByteArray(R"({"projects":[{"id":"keep"}]})")
        << qint64(4);
}

void TestLocalStorageService::failedCreateEmpty_givesFalseAndLeavesOldFile() {
    QFETCH(QString, relativePath);
    QFETCH(QByteArray, oldContent);
    QFETCH(qint64, writeLimit);
    const QString path = m_dir->filePath(relativePath);
    QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("plain")), "a file"));
    if (!oldContent.isEmpty()) {
        QVERIFY(writeBytes(path, oldContent));
    }
    const QStringList before = entriesOf(folder());

    // Set last, after the files of the test are in place, and lifted again by cleanup().
    setAtomicWriteLimitForTesting(writeLimit);
    // This function reports failure by its return value, where saveSync() throws.
    QVERIFY(!LocalStorageService::createEmptyDatabase(path));
    QCOMPARE(entriesOf(folder()), before);
    QCOMPARE(readBytes(m_dir->filePath(QStringLiteral("plain"))), QByteArray("a file"));
    if (!oldContent.isEmpty()) {
        QCOMPARE(readBytes(path), oldContent);
    }
}

void TestLocalStorageService::saveOverUnreadable_setsItAsideAndWritesNew() {
    QFETCH(QByteArray, content);
    QVERIFY(writeBytes(dbPath(), content));
    LocalStorageService service(dbPath());
    service.saveSync(requestWith({Project("p", "P")}));

    const QStringList aside = setAsideFiles(folder());
    QCOMPARE(aside.size(), 1);
    // The old name, ".unreadable-", eight digits, a hyphen and six digits, with nothing behind
    // them. The folder held no other set-aside file, so the plain form of the name was free.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^work\.qbxdb\.unreadable-\d{8}-\d{6}$)"))
                .match(aside[0])
                .hasMatch());
    // The content is kept byte for byte, so nothing is lost by saving over a file the service
    // could not read.
    QCOMPARE(readBytes(m_dir->filePath(aside[0])), content);
    QCOMPARE(service.fileState(), FileState::Document);
    QCOMPARE(q(storedProjects(service).at(0).id), QStringLiteral("p"));
    // The set-aside file is the copy of the old content; no backup duplicates it.
    QVERIFY(!QFileInfo::exists(dbPath() + QStringLiteral(".bak")));
}

void TestLocalStorageService::setAsideExisting_keepsEveryOldVersion() {
    // Readable as a document but not as records, because the title is a number. Without
    // setAsideExisting such a file would not count as unreadable.
    const QByteArray first = R"({"projects":[{"id":"p","tasks":[{"id":"t","title":5}]}]})";
    QVERIFY(writeBytes(dbPath(), first));
    LocalStorageService service(dbPath());
    SaveRequest request = requestWith({Project("new", "N")});
    request.setAsideExisting = true;

    service.saveSync(request);
    // By now the file holds a valid envelope. The second save must put this one aside as well,
    // since the flag asks for it whatever the state of the file.
    const QByteArray second = readBytes(dbPath());
    service.saveSync(request); // most likely within the same second: needs a new name

    QStringList kept;
    for (const QString& name : setAsideFiles(folder())) {
        // Latin-1 turns each byte into one character, so the contents can be compared without loss
        // even where they are not text.
        kept << QString::fromLatin1(readBytes(m_dir->filePath(name)));
    }
    // Sorted by content, because the names of two files set aside within one second need not sort
    // in the order they were made.
    kept.sort();
    QStringList expected{QString::fromLatin1(first), QString::fromLatin1(second)};
    expected.sort();
    QCOMPARE(kept, expected);
    QCOMPARE(q(storedProjects(service).at(0).id), QStringLiteral("new"));
}

void TestLocalStorageService::themeSaveOverUnreadable_writesNothing() {
    QFETCH(QByteArray, content);
    QVERIFY(writeBytes(dbPath(), content));
    LocalStorageService service(dbPath());

    // Only a full save may replace unreadable content. A theme save brings no projects, so what it
    // wrote would be a document without the user's tasks.
    QVERIFY(!lightThemeWritten(service));
    // Not even a backup or a set-aside copy may appear.
    QCOMPARE(entriesOf(folder()), QStringList{"work.qbxdb"});
    QCOMPARE(readBytes(dbPath()), content);

    // Records that fail to read are not overwritten either.
    const QByteArray badRecords = R"({"projects":[1],"themeMode":"dark"})";
    QVERIFY(writeBytes(dbPath(), badRecords));
    QVERIFY(!lightThemeWritten(service));
    QCOMPARE(readBytes(dbPath()), badRecords);
}

void TestLocalStorageService::themeSave_takesModeWhenItRuns() {
    QVERIFY(writeBytes(dbPath(), R"({"projects":[{"id":"p","tasks":[{"id":"a","indentLevel":1}]}],)"
                                 R"("workspaceName":"Casa"})"));
    LocalStorageService service(dbPath());

    // Hold the file's queue so the mode changes between the request and the save.
    std::promise<void> release;
    // A shared future can be copied into the job, which a plain one cannot.
    std::shared_future<void> released = release.get_future().share();
    // Goes into the same queue the service uses for this path, so the save asked for below has to
    // wait behind it.
    FileThread(dbPath()).post([released] { released.wait(); });
    ThemeMode mode = ThemeMode::Dark;
    QObject context;
    std::optional<SaveResult> result;
    // Passes a function that reads the variable, not the value it has now.
    service.saveThemeMode([&mode] { return mode; }, &context, [&](SaveResult r) { result = r; });
    // Must come before the release: once the queue is free the save may ask for the mode at any
    // moment.
    mode = ThemeMode::Light;
    release.set_value();

    QTRY_VERIFY(result.has_value());
    QVERIFY(result->ok);
    QVERIFY(result->written);
    QCOMPARE(service.loadThemeModeSync(), ThemeMode::Light);
    const LoadedWorkspace workspace = service.loadWorkspaceSync();
    // The task was stored at level 1 with nothing above it. It comes back at 0 because a theme
    // save stores the tasks anew and by the same rules as a full save.
    QCOMPARE(describe(workspace.projects.at(0).tasks), QStringLiteral("a::0:0:0"));
    QCOMPARE(q(workspace.workspaceName.value_or("-")), QStringLiteral("Casa"));
}

void TestLocalStorageService::async_resultsArriveOnContextThread() {
    QVERIFY(writeBytes(dbPath(), R"({"projects":[{"id":"p"}],"themeMode":"system"})"));
    LocalStorageService service(dbPath());
    QObject context;
    std::optional<LoadResult> loaded;
    std::optional<ThemeMode> mode;
    bool onContextThread = true;
    service.loadWorkspace(&context, [&](LoadResult r) {
        // Once false, the flag stays false, so one callback on a wrong thread is enough to fail
        // the test. The callbacks write to plain local variables, which is sound only on the
        // test's own thread.
        onContextThread = onContextThread && QThread::currentThread() == context.thread();
        loaded = std::move(r);
    });
    service.loadThemeMode(&context, [&](ThemeMode m) {
        onContextThread = onContextThread && QThread::currentThread() == context.thread();
        mode = m;
    });
    // Runs the event loop until both callbacks have come, in whichever order.
    QTRY_VERIFY(loaded.has_value() && mode.has_value());
    QVERIFY(onContextThread);
    QVERIFY(loaded->workspace.has_value());
    QCOMPARE(loaded->workspace->projects.size(), 1u);
    QCOMPARE(*mode, ThemeMode::System);

    // A record failure comes back as an error, not as an empty workspace.
    QVERIFY(writeBytes(dbPath(), R"({"projects":[{"id":"p"}],"workspaceName":3})"));
    // Without this the wait below would be over at once, with the first result still in place.
    loaded.reset();
    service.loadWorkspace(&context, [&](LoadResult r) { loaded = std::move(r); });
    QTRY_VERIFY(loaded.has_value());
    QVERIFY(!loaded->workspace.has_value());
    QVERIFY(!loaded->error.empty());
}

void TestLocalStorageService::async_goneContextDropsCallbackButSaveRuns() {
    LocalStorageService service(dbPath());
    bool called = false;
    {
        // Lives only to the end of the block. No event loop runs in between, so the result cannot
        // be delivered before the context is gone.
        QObject context;
        SaveRequest request = requestWith({Project("p", "P")});
        service.saveProjects(std::move(request), &context, [&](SaveResult) { called = true; });
    }
    // Waits until the save is through, as nothing else tells the test that it has ended.
    FileThread(service.filePath()).wait();
    // Gives a callback that is still pending its chance to run; without this the next check would
    // hold even if the callback had not been dropped.
    QCoreApplication::processEvents();
    QVERIFY(!called);
    QCOMPARE(storedProjects(service).size(), 1u);
}

void TestLocalStorageService::foreignFile_isUnreadableFromItsFirstBytes_data() {
    QTest::addColumn<QByteArray>("head");
    // Whether the first bytes look like a workspace. None of the rows holds a whole one.
    QTest::addColumn<bool>("workspace");
    // The length is given because the last of the six bytes is zero, where a plain literal would
    // end.
    QTest::newRow("zip archive") << QByteArray("PK\x03\x04\x14\x00", 6) << false;
    QTest::newRow("random bytes") << QByteArray("\x8f\x11\xfe\x02\x7c", 5) << false;
    // Valid JSON, yet a workspace is an object, so "[" already rules the file out.
    QTest::newRow("JSON array") << QByteArray(R"([{"projects":[]}])") << false;
    // Leading blanks are skipped and the first letter decides. The next row skips white space as
    // well but then meets "{".
    QTest::newRow("text") << QByteArray("  Tarefas de casa") << false;
    // Only the first bytes decide; these go on to be read whole (and then fail on the rest).
    QTest::newRow("JSON object after white space") << QByteArray("\r\n\t {") << true;
    QTest::newRow("envelope") << QByteArray("QBXDB1:AAAA") << true;
}

void TestLocalStorageService::foreignFile_isUnreadableFromItsFirstBytes() {
    QFETCH(QByteArray, head);
    QFETCH(bool, workspace);
    // Sparse; the foreign ones large: a whole read of them would take a second or more.
    const qint64 size = workspace ? qint64(1) << 20 : qint64(900) << 20;
    QFile file(dbPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(head), head.size());
    // Extends the file with bytes that read as zero, without writing them. This is also why the
    // two workspace rows fail later: zeros do not complete a document or an envelope.
    QVERIFY(file.resize(size));
    file.close();

    const LocalStorageService service(dbPath());
    QElapsedTimer timer;
    timer.start();
    const LoadedWorkspace loaded = service.loadWorkspaceSync();
    const qint64 elapsed = timer.elapsed();
    QVERIFY(!loaded.unreadable.isEmpty());
    if (!workspace) {
        // The exact text is tested only where the first bytes decide. The other rows are read
        // further and may give another reason.
        QCOMPARE(loaded.unreadable, QStringLiteral("não contém um workspace legível"));
        // Far less time than reading 900 MiB should need, so a load that reads the whole file
        // again is caught here.
        QVERIFY2(elapsed < 250, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }
    // A save keeps it aside whole and writes the workspace in its place.
    SaveRequest request;
    request.projects.emplace_back("p", "Casa");
    QVERIFY(service.saveSync(request).ok);
    QCOMPARE(service.fileState(), LocalStorageService::FileState::Document);
    const QStringList kept = QDir(folder()).entryList({QStringLiteral("*.unreadable-*")});
    QCOMPARE(kept.size(), 1);
    // Comparing the size is enough to see that the file was moved whole and not cut to what had
    // been read.
    QCOMPARE(QFileInfo(QDir(folder()).filePath(kept.first())).size(), size);
}

void TestLocalStorageService::sameFileByTwoPaths_sharesOneQueue() {
    // The folder has to exist for "sub/../work.qbxdb" to lead to the file.
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("sub")));
    // Made before the folder is changed, so it remembers the old one. It also leaves the temporary
    // folder before that is deleted; some systems refuse to delete the current folder.
    const CurrentFolderGuard guard;
    QVERIFY(QDir::setCurrent(folder())); // the relative service reads and writes from here
    const LocalStorageService relative(QStringLiteral("work.qbxdb"));
    const LocalStorageService absolute(m_dir->filePath(QStringLiteral("sub/../work.qbxdb")));
    {
        // A job by one path waits behind a job by the other.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        FileThread(relative.filePath()).post([released] { released.wait(); });
        // Written on the file's thread and read on this one, hence atomic.
        std::atomic<bool> ran = false;
        FileThread(absolute.filePath()).post([&ran] { ran = true; });
        // Time enough for the second job to run if it had a queue of its own; in a shared one it
        // cannot start before the release.
        QTest::qWait(50);
        QVERIFY(!ran);
        release.set_value();
        // Waits by the other path than the one that blocked, which works only if both names lead
        // to one queue.
        FileThread(absolute.filePath()).wait();
        QVERIFY(ran);
    }

    constexpr int kSaves = 200;
    QObject context;
    std::vector<int> finished;
    bool allOk = true;
    for (int i = 0; i < kSaves; ++i) {
        // Each save carries its number in two places, so the end result shows which one came last
        // and whether it was written whole.
        SaveRequest request = requestWith({Project("p", "name " + std::to_string(i))});
        request.workspaceName = "save " + std::to_string(i);
        // The last save has i = 199, which leaves 1 when divided by 3, so System is expected at
        // the end.
        request.themeMode = i % 3 == 0 ? ThemeMode::Light : ThemeMode::System;
        // Taking turns makes each save follow one made by the other path. With two queues, saves
        // would overtake each other or read a file while it is being replaced.
        const LocalStorageService& service = i % 2 == 0 ? relative : absolute;
        // The number is captured by value, because the loop variable is long gone when the
        // callback runs.
        service.saveProjects(std::move(request), &context, [&, i](SaveResult r) {
            finished.push_back(i);
            allOk = allOk && r.ok;
        });
    }
    // Waits for the writing only. The callbacks still have to be delivered by the event loop,
    // which the next line runs.
    FileThread(relative.filePath()).wait();
    QTRY_COMPARE(int(finished.size()), kSaves);

    std::vector<int> inOrder(kSaves);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    // The results must come in the order of the requests, 0 to 199, and not merely all arrive.
    QVERIFY(finished == inOrder);
    QVERIFY(allOk);
    const LoadedWorkspace last = absolute.loadWorkspaceSync();
    QCOMPARE(q(last.workspaceName.value_or("-")), QStringLiteral("save 199"));
    QCOMPARE(q(last.projects.at(0).name), QStringLiteral("name 199"));
    QCOMPARE(absolute.loadThemeModeSync(), ThemeMode::System);
}

void TestLocalStorageService::hostileNesting_loadsAndSurvivesSave() {
    // Deep enough to use up the stack of a thread if reading, writing or freeing a value called
    // itself once a level. The rules for members the service does not know hold for these values
    // too.
    constexpr int kDepth = 100000;
    const std::string deep = deeplyNested(kDepth);
    QVERIFY(writeBytes(dbPath(),
                       bytesOf(R"({"extra":)" + deep + R"(,"notesByProject":{"p":[{"id":"n","x":)" +
                               deep + R"(}]},"projects":[]})")));
    LocalStorageService service(dbPath());

    NotesRaw notes = storedNotes(service);
    QCOMPARE(notes.size(), 1u);
    // The note object around the nested arrays adds one level, so 100,001 is expected.
    QCOMPARE(jsonwriter::depthOf(notes[0].second.at(0)), std::size_t(kDepth + 1));

    // Handed back as the controller would; moved, since copying nests as deep as the value.
    SaveRequest request = requestWith({Project("p", "P")});
    Json byProject = Json::object();
    byProject["p"] = Json::array();
    byProject["p"].push_back(std::move(notes[0].second[0]));
    // Moved for the same reason as the note itself: a copy would go through all the levels.
    request.notesByProject = std::make_shared<const Json>(std::move(byProject));
    service.saveSync(request);

    const auto root = service.readRoot();
    QVERIFY(root.has_value());
    // Equal to the text it was built from: 100,000 opening and as many closing brackets.
    QVERIFY(jsonwriter::dumpCompact((*root)["extra"]) == deep);
    // Three more levels than the arrays have: the object by project, the list of "p" and the note
    // itself.
    QCOMPARE(jsonwriter::depthOf((*root)["notesByProject"]), std::size_t(kDepth + 3));
}

void TestLocalStorageService::deepStoredTree_loadsAsFlatList() {
    constexpr int kDepth = 100000;
    std::string text = R"({"projects":[{"id":"p","tasks":[)";
    // Each pass opens a task inside the children of the one before, and the next loop closes them
    // all. Two passes would give {"id":"t0","children":[{"id":"t1","children":[]}]}.
    for (int i = 0; i < kDepth; ++i) {
        text += R"({"id":"t)" + std::to_string(i) + R"(","children":[)";
    }
    for (int i = 0; i < kDepth; ++i) {
        text += "]}";
    }
    // Closes, in this order, the tasks, the project, the list of projects and the root.
    text += "]}]}";
    QVERIFY(writeBytes(dbPath(), bytesOf(text)));
    LocalStorageService service(dbPath());

    const auto projects = storedProjects(service);
    QCOMPARE(projects.size(), 1u);
    const auto& tasks = projects[0].tasks;
    QCOMPARE(tasks.size(), std::size_t(kDepth));
    // Looks at 11 tasks, from 0 to 99,730, instead of all of them. In a tree the level is the
    // depth of nesting and is not held to the bound that applies to flat levels, so task i is at
    // level i.
    for (int i = 0; i < kDepth; i += 9973) {
        QCOMPARE(q(tasks[i].id), QStringLiteral("t%1").arg(i));
        QCOMPARE(tasks[i].indentLevel, std::int64_t(i));
        QVERIFY(tasks[i].children.empty());
    }
    // A later save stores it within the level bound and keeps every task in order.
    QVERIFY(lightThemeWritten(service));
    // Loading gave levels far above what a save may store. The save must bring them within the
    // bound without losing, merging or reordering tasks, so the count and the last id are checked
    // along with its level.
    const auto reloaded = storedProjects(service);
    QCOMPARE(reloaded.at(0).tasks.size(), std::size_t(kDepth));
    QCOMPARE(q(reloaded[0].tasks.back().id), QStringLiteral("t%1").arg(kDepth - 1));
    QCOMPARE(reloaded[0].tasks.back().indentLevel, tasktree::kMaxStoredLevel);
}

// The QCoreApplication made here has the event loop that the asynchronous results and the QTRY
// macros need, and no display is required.
QTEST_GUILESS_MAIN(TestLocalStorageService)
#include "tst_local_storage_service.moc"
