// The fast paths of the workspace file: the outline writer and the simdjson reader must give
// exactly what the general encoder and reader give, and a save must notice a file changed
// behind its back.

#include "core/storage/envelope.h"
#include "core/storage/fast_reader.h"
#include "core/storage/json_reader.h"
#include "core/storage/json_writer.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/outline_writer.h"
#include "core/storage/task_tree.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <random>
#include <string>
#include <vector>

using namespace quillbox;

namespace {

// Text that exercises escaping: quotes, backslashes, control characters, non-ASCII, and
// (when `valid` is false) malformed UTF-8, which the writer replaces by U+FFFD.
std::string randomText(std::mt19937& rng, bool valid) {
    // The NUL piece is built with a count because the literal "\0" would convert to an empty
    // std::string. The last piece is U+FFFD already well encoded, so a replacement character in
    // the input is tested apart from one the writer puts in.
    static const std::vector<std::string> kPieces = {
        "a",    "Tarefa ", "\"", "\\",   "\n", "\t", std::string(1, '\0'),
        "\x1f", "\x7f",    "ç",  "日本", "🚀",  "/",  "\xEF\xBF\xBD"};
    // In order: a lead byte with nothing after it, a byte that no UTF-8 text holds, an encoded
    // surrogate, and a stray continuation byte. Pieces are joined blindly, so "\xC3" followed by
    // "\x80" happens to form one valid character.
    static const std::vector<std::string> kBroken = {"\xC3", "\xFF", "\xED\xA0\x80", "\x80"};
    std::string text;
    // Zero to seven pieces, so empty ids' suffixes and empty titles occur too.
    for (std::size_t i = rng() % 8; i > 0; --i) {
        text += (!valid && rng() % 4 == 0) ? kBroken[rng() % kBroken.size()]
                                           : kPieces[rng() % kPieces.size()];
    }
    return text;
}

// Flat outlines of every shape the writer must agree on: steps down and up, jumps of two
// and more levels, negative levels and levels past the stored maximum.
std::vector<Task> randomOutline(std::mt19937& rng, std::size_t count, bool validText) {
    // Values on both sides of the range: 999 and 1000 sit at its upper edge, and the two extremes
    // would overflow any careless arithmetic on levels.
    static const std::int64_t kOdd[] = {-5, 999, 1000, 5000, INT64_MAX, INT64_MIN};
    std::vector<Task> flat;
    std::int64_t level = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Out of ten rolls, four step one level down, two restart at 0 to 3, one jumps by 2 to 4,
        // one takes an odd value, and the last two keep the level, which makes siblings.
        const unsigned roll = rng() % 10;
        if (roll < 4) {
            ++level;
        } else if (roll < 6) {
            level = static_cast<std::int64_t>(rng() % 4);
        } else if (roll < 7) {
            level += 2 + static_cast<std::int64_t>(rng() % 3);
        } else if (roll < 8) {
            level = kOdd[rng() % std::size(kOdd)];
        }
        // No text piece contains a digit, so the number ends where the random text begins and ids
        // stay distinct within one outline: "t1..." can never equal "t12...".
        std::string id = "t";
        id += std::to_string(i);
        id += randomText(rng, validText);
        // The order in which the arguments draw from rng is up to the compiler, so a seed may give
        // another outline elsewhere. That does no harm, as both sides of a comparison start from
        // the same list.
        flat.emplace_back(std::move(id), randomText(rng, validText), rng() % 3 == 0, level)
            .collapsed = i % 5 == 1;
        // The odd level is already stored in its task; the running level must restart, since
        // ++level after INT64_MAX would be signed overflow. 1000 itself is kept, so the next task
        // may get 1001 to 1004 before the reset.
        if (level < 0 || level > 1000) {
            level = 0;
        }
    }
    return flat;
}

// The slow route to the same bytes: flat list to tree, tree to a JSON document, and its "tasks"
// member through the general writer. The outline writer gets the flat list directly and must
// arrive at the same string.
std::string referenceOutline(const std::vector<Task>& flat) {
    return jsonwriter::dumpCompact(
        Project("p", "n", tasktree::buildTreeFromFlat(flat)).toJson()["tasks"]);
}

// QVERIFY needs a function that returns nothing, so a bad document ends the whole run through
// qFatal instead of failing one row.
Json parsed(const std::string& text) {
    auto json = jsonreader::parse(text);
    if (!json) {
        qFatal("test document does not parse: %s", text.c_str());
    }
    return *json;
}

// The general reader's view of a document, as loading held it before the fast reader.
struct GeneralView {
    std::vector<Project> projects;
    NotesRaw notes;
    std::optional<std::string> name;
};

GeneralView generalRead(const std::string& text) {
    const Json root = parsed(text);
    return {rootdocument::projectsOf(&root), rootdocument::notesRawOf(&root),
            rootdocument::workspaceNameOf(&root)};
}

// Sizes are compared before any indexing, and a failed QCOMPARE returns at once, so the loops
// never run past the shorter list. The return leaves this helper alone: the row is marked failed,
// but the calling test carries on.
void compareProjects(const std::vector<Project>& fast, const std::vector<Project>& general) {
    QCOMPARE(fast.size(), general.size());
    for (std::size_t p = 0; p < fast.size(); ++p) {
        QCOMPARE(fast[p].id, general[p].id);
        QCOMPARE(fast[p].name, general[p].name);
        QCOMPARE(fast[p].tasks.size(), general[p].tasks.size());
        for (std::size_t t = 0; t < fast[p].tasks.size(); ++t) {
            const Task& a = fast[p].tasks[t];
            const Task& b = general[p].tasks[t];
            QCOMPARE(a.id, b.id);
            QCOMPARE(a.title, b.title);
            QCOMPARE(a.completed, b.completed);
            QCOMPARE(a.indentLevel, b.indentLevel);
            QCOMPARE(a.collapsed, b.collapsed);
        }
    }
}

void writeText(const QString& path, const std::string& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Pointer and length are passed explicitly so that a NUL inside the text does not cut it
    // short. The file is flushed and closed when the helper returns, before the caller loads it.
    QCOMPARE(file.write(text.data(), static_cast<qint64>(text.size())),
             static_cast<qint64>(text.size()));
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills the table of
// rows for the slot named before the suffix. A test with such a table is run once per row.
class TestFastStorage : public QObject {
    Q_OBJECT
private slots:
    void storedOutline_matchesReferenceEncoder_data();
    void storedOutline_matchesReferenceEncoder();
    void dumpCompactWith_matchesWholeDocument();
    void fastRead_matchesGeneralReader_data();
    void fastRead_matchesGeneralReader();
    void fastRead_declinesWhatItDoesNotTake_data();
    void fastRead_declinesWhatItDoesNotTake();
    void fastRead_largeDocument_matchesGeneralReader_data();
    void fastRead_largeDocument_matchesGeneralReader();
    void saveAfterLoad_keepsUnknownMembers_andSeesOutsideChanges();
    void savesInARow_keepDeeplyNestedMember();
};

void TestFastStorage::storedOutline_matchesReferenceEncoder_data() {
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("validText");
    QTest::newRow("empty") << 1 << 0 << true;
    QTest::newRow("one task") << 2 << 1 << true;
    // The outline grows with the seed, from 21 tasks at seed 3 to 273 at seed 39. Seeds divisible
    // by three carry malformed UTF-8, so seed 3 has it and seed 4 does not.
    for (int seed = 3; seed < 40; ++seed) {
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(seed)))
            << seed << seed * 7 << (seed % 3 != 0);
    }
}

void TestFastStorage::storedOutline_matchesReferenceEncoder() {
    QFETCH(int, seed);
    QFETCH(int, count);
    QFETCH(bool, validText);
    std::mt19937 rng(static_cast<unsigned>(seed));
    const std::vector<Task> flat = randomOutline(rng, static_cast<std::size_t>(count), validText);

    const std::string fast = outlinewriter::storedOutline(flat);
    QCOMPARE(fast, referenceOutline(flat));
    // The quotes in the id make appendProject escape the id as well as the name; a writer that
    // copied the id raw would differ from the reference below.
    const Project project("id \"1\"", randomText(rng, validText),
                          tasktree::buildTreeFromFlat(flat));
    std::string wrapped;
    outlinewriter::appendProject(wrapped, project.id, project.name, fast);
    QCOMPARE(wrapped, jsonwriter::dumpCompact(project.toJson()));
    // dump() throws on malformed UTF-8 by default, so rows with broken text stop at the comparison
    // with the project's own general writer.
    if (validText) {
        // And nlohmann's own encoder, where it accepts the text.
        QCOMPARE(wrapped, project.toJson().dump());
    }
}

void TestFastStorage::dumpCompactWith_matchesWholeDocument() {
    std::mt19937 rng(7);
    const std::vector<Task> flat = randomOutline(rng, 50, true);
    // "projects" is present but null and stands between other members, so the splice has to find
    // its place, put the callback's text there instead of the null, and still get the commas right
    // on both sides.
    Json root =
        parsed(R"({"x-first":[1,{"a":null}],"projects":null,"themeMode":"light","z":-0.5})");
    const std::string outline = outlinewriter::storedOutline(flat);
    std::string projects = "[";
    outlinewriter::appendProject(projects, "p", "P", outline);
    projects += ']';
    const std::string spliced =
        jsonwriter::dumpCompactWith(root, "projects", [&](std::string& out) { out += projects; });

    // Assigning to a member that exists leaves its position alone, so both documents list their
    // members in the same order and can be compared as text.
    root["projects"] = Json::array({Project("p", "P", tasktree::buildTreeFromFlat(flat)).toJson()});
    QCOMPARE(spliced, jsonwriter::dumpCompact(root));
}

void TestFastStorage::fastRead_matchesGeneralReader_data() {
    QTest::addColumn<QByteArray>("text");
    const auto row = [](const char* name, const std::string& text) {
        QTest::newRow(name) << QByteArray::fromStdString(text);
    };
    // Trees written by the program itself.
    for (int seed = 0; seed < 6; ++seed) {
        std::mt19937 rng(static_cast<unsigned>(100 + seed));
        std::string projects = "[";
        for (int p = 0; p < 3; ++p) {
            if (p > 0) {
                projects += ',';
            }
            std::vector<Task> outline = randomOutline(rng, 60, true);
            // Every outline numbers its tasks from t0 again. '@' is not among the text pieces, so
            // the suffix keeps even equal ids apart, as in "t0@0" and "t0@1".
            for (Task& task : outline) {
                task.id += '@';
                task.id += std::to_string(p); // unique across the projects
            }
            outlinewriter::appendProject(projects, std::to_string(p), randomText(rng, true),
                                         outlinewriter::storedOutline(outline));
        }
        projects += ']';
        const std::string name = "written " + std::to_string(seed);
        row(name.c_str(), R"({"projects":)" + projects + R"(,"workspaceName":"W"})");
    }
    // Hand-written records at the edges of the read rules.
    row("flat list, levels clamped and of every number type",
        R"({"projects":[{"id":"p","tasks":[{"id":"a","indentLevel":-3},{"id":"b","indentLevel":2.9},)"
        R"({"id":"c","indentLevel":18446744073709551615},{"id":"d","indentLevel":1e300},)"
        R"({"id":"e","indentLevel":-2.5e300},{"id":"f","indentLevel":null,"title":null}]}]})");
    // Counted by depth, the levels of a, b, c and d are 0, 1, 2 and 0. The stored 7 on a and 0 on
    // c contradict that, so a reader that used them would show.
    row("tree levels are depths, stored levels ignored",
        R"({"projects":[{"id":"p","tasks":[{"id":"a","indentLevel":7,"children":[{"id":"b",)"
        R"("children":[{"id":"c","indentLevel":0}]}]},{"id":"d","children":[]}]}]})");
    // Repeats inside records are accepted here, whereas a repeated name at the top level makes the
    // fast reader decline.
    row("repeated names take their last value",
        R"({"projects":[{"id":"x","id":"p","name":"A","name":"B","tasks":[{"id":"a","title":"1",)"
        R"("title":"2","completed":true,"completed":false}]}],"notesByProject":{"p":[{"id":"n",)"
        R"("text":"t","id":"m"}]}})");
    row("absent and null members",
        R"({"projects":[{"id":"p","name":null,"tasks":null},{"id":"q"}],)"
        R"("workspaceName":null})");
    // The test picks its branch by the start of this row's name, "repeated ids"; renaming the row
    // would send it down the ordinary comparison.
    row("repeated ids across projects get new ones",
        R"({"projects":[{"id":"p","tasks":[{"id":"a"},{"id":"a"}]},{"id":"q","tasks":[{"id":"a"}]}]})");
    // The colors lie at 2^32 - 1 and below zero, "q" holds an object where a list belongs, and no
    // project exists for any of the keys.
    row("notes: non-arrays and non-objects skipped",
        R"({"notesByProject":{"p":[{"id":"n","color":4294967295},3,"x",{"id":"o","color":-1}],)"
        R"("q":{"id":"z"},"r":[]},"projects":[]})");
    // A "collapsed" of the wrong type is read as unfolded, unlike "completed", where the number 1
    // makes the fast reader decline the document.
    row("folds of every JSON type: only true folds",
        R"({"projects":[{"id":"p","tasks":[{"id":"a","collapsed":true,"children":[{"id":"b",)"
        R"("collapsed":false}]},{"id":"c","collapsed":1},{"id":"d","collapsed":"true"},)"
        R"({"id":"e","collapsed":null},{"id":"f","collapsed":{"x":[]}}]}]})");
    // With no "projects" in the input, the kept root must not gain one either, not even as null.
    row("no projects member", R"({"workspaceName":"Só notas","x":{"deep":[[[]]]}})");
    row("escapes and non-ASCII",
        R"({"projects":[{"id":"p\u00e7","name":"\ud83d\ude80 \"q\" \\ \/","tasks":[{"id":"\u0000",)"
        R"("title":"a\tb\nc\u001f"}]}]})");
}

void TestFastStorage::fastRead_matchesGeneralReader() {
    QFETCH(QByteArray, text);
    const std::string document = text.toStdString();
    const auto fast = fastreader::read(document);
    QVERIFY2(fast.has_value(), "the fast reader declined a well-formed document");
    const GeneralView general = generalRead(document);

    // Ids are made unique by the loader after either reader; compare before that step,
    // except for the row that is about it.
    if (QByteArray(QTest::currentDataTag()).startsWith("repeated ids")) {
        // New ids are given while loading, so this row goes through a real file. The first "a"
        // keeps its id; the later two must differ from it and from each other.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
        writeText(path, document);
        const LoadedWorkspace loaded = LocalStorageService(path).loadWorkspaceSync();
        QCOMPARE(loaded.projects[0].tasks[0].id, std::string("a"));
        QVERIFY(loaded.projects[0].tasks[1].id != "a");
        QVERIFY(loaded.projects[1].tasks[0].id != "a");
        QVERIFY(loaded.projects[1].tasks[0].id != loaded.projects[0].tasks[1].id);
        return;
    }
    compareProjects(fast->projects, general.projects);
    QCOMPARE(fast->workspaceName, general.name);
    QCOMPARE(fast->notesRaw.size(), general.notes.size());
    for (std::size_t i = 0; i < general.notes.size(); ++i) {
        // Notes are matched by position, so the order of the projects' entries has to agree as
        // well as their contents.
        QCOMPARE(fast->notesRaw[i].first, general.notes[i].first);
        QCOMPARE(Json(fast->notesRaw[i].second).dump(), Json(general.notes[i].second).dump());
    }
    // Everything but the projects comes back exactly, for the next save to write.
    Json expected = parsed(document);
    // The fast reader leaves a null where the projects stood, the same form of root that
    // dumpCompactWith fills in above. Without that member the expected root stays as parsed.
    if (expected.contains("projects")) {
        expected["projects"] = nullptr;
    }
    QCOMPARE(jsonwriter::dumpCompact(fast->rootWithoutProjects), jsonwriter::dumpCompact(expected));
}

void TestFastStorage::fastRead_declinesWhatItDoesNotTake_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("not JSON") << QByteArray("{\"projects\":[");
    QTest::newRow("not an object") << QByteArray("[1,2]");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"projects\":[]}");
    QTest::newRow("task without id")
        << QByteArray(R"({"projects":[{"id":"p","tasks":[{"title":"x"}]}]})");
    QTest::newRow("completed not a boolean")
        << QByteArray(R"({"projects":[{"id":"p","tasks":[{"id":"a","completed":1}]}]})");
    QTest::newRow("level not a number")
        << QByteArray(R"({"projects":[{"id":"p","tasks":[{"id":"a","indentLevel":"2"}]}]})");
    QTest::newRow("child not an object")
        << QByteArray(R"({"projects":[{"id":"p","tasks":[{"id":"a","children":[1]}]}]})");
    QTest::newRow("name not a string") << QByteArray(R"({"projects":[],"workspaceName":3})");
    QTest::newRow("repeated top-level name") << QByteArray(R"({"projects":[],"projects":[]})");
    // 1e999 is beyond a double, whose largest value is about 1.8e308; the 1e300 in the matching
    // rows still fits and is read.
    QTest::newRow("number out of range")
        << QByteArray(R"({"projects":[{"id":"p","tasks":[{"id":"a","indentLevel":1e999}]}]})");
    // The brackets balance, so depth is the sole reason to decline this otherwise valid document.
    QTest::newRow("nesting past 1024")
        << QByteArray(("{\"x\":" + std::string(2000, '[') + std::string(2000, ']') + "}").c_str());
}

void TestFastStorage::fastRead_declinesWhatItDoesNotTake() {
    QFETCH(QByteArray, text);
    QVERIFY(!fastreader::read(text.toStdString()).has_value());
}

void TestFastStorage::fastRead_largeDocument_matchesGeneralReader_data() {
    QTest::addColumn<QByteArray>("broken"); // what one late project's task becomes, or ""
    QTest::newRow("every project read") << QByteArray();
    QTest::newRow("a task without id") << QByteArray(R"({"title":"x"})");
    QTest::newRow("completed not a boolean") << QByteArray(R"({"id":"z","completed":1})");
}

// Past a megabyte the projects are read on several threads: the result must be the one read
// in turn, outlines of every length around a block's run included, and one project that
// declines declines the whole document.
void TestFastStorage::fastRead_largeDocument_matchesGeneralReader() {
    QFETCH(QByteArray, broken);
    std::mt19937 rng(29);
    // The lengths step over the run size from one below to one above, with an empty and a
    // single-task outline first. The two long ones at the end supply most of the bytes.
    const std::size_t sizes[] = {0,
                                 1,
                                 TaskList::kRunSize - 1,
                                 TaskList::kRunSize,
                                 TaskList::kRunSize + 1,
                                 2 * TaskList::kRunSize + 10,
                                 9000,
                                 9000};
    std::string text = R"({"workspaceName":"W","projects":[)";
    for (std::size_t p = 0; p < std::size(sizes); ++p) {
        // Ids unique across projects: the general reader renews repeated ones.
        std::vector<Task> flat = randomOutline(rng, sizes[p], true);
        for (std::size_t t = 0; t < flat.size(); ++t) {
            flat[t].id = std::to_string(p) + "-" + std::to_string(t);
        }
        const Json tasks = Project("p", "n", tasktree::buildTreeFromFlat(flat)).toJson()["tasks"];
        std::string outline = jsonwriter::dumpCompact(tasks);
        // The project before the last is the one broken, index 6 of 0 to 7, so others surround it.
        // Inserting at 1 puts the task right after the '[', and the added comma is valid because
        // this outline is not empty.
        if (p == std::size(sizes) - 2 && !broken.isEmpty()) {
            outline.insert(1, broken.toStdString() + ",");
        }
        text += (p > 0 ? "," : "") + std::string(R"({"id":"p)") + std::to_string(p) +
                R"(","name":"P","tasks":)" + outline + "}";
    }
    text += "]}";
    // Guards the test itself: a document of 1 MiB or less might be read in turn, and the threaded
    // path would go untested without any failure.
    QVERIFY(text.size() > (std::size_t{1} << 20));

    const auto fast = fastreader::read(text);
    if (!broken.isEmpty()) {
        QVERIFY(!fast.has_value());
        return;
    }
    QVERIFY(fast.has_value());
    compareProjects(fast->projects, generalRead(text).projects);
    // Comparing tasks says nothing of how they are divided into blocks, so the layout is checked
    // apart: no empty block, and none above the maximum.
    for (const Project& project : fast->projects) {
        for (const std::size_t size : project.tasks.blockSizes()) {
            QVERIFY(size > 0 && size <= TaskList::kMaxBlock);
        }
    }
}

void TestFastStorage::saveAfterLoad_keepsUnknownMembers_andSeesOutsideChanges() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    writeText(path, envelope::encrypt(R"({"sync":{"rev":1},"projects":[{"id":"p","name":"P"}]})"));
    const LocalStorageService service(path);
    LoadedWorkspace loaded = service.loadWorkspaceSync();

    SaveRequest request;
    request.projects = loaded.projects;
    request.projects[0].tasks = {Task("a", "A")};
    const std::vector<StoredOutline> outlines = service.saveSync(request).storedOutlines;
    QCOMPARE(outlines.size(), 1u);
    QCOMPARE(*outlines[0], outlinewriter::storedOutline(request.projects[0].tasks));
    // Reads the file afresh and decrypts it here, so the checks see what is on disk and not what
    // the service holds in memory.
    auto stored = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return parsed(envelope::decrypt(file.readAll().toStdString()));
    };
    // The request carries no "sync" member, so the value can only have been kept from the loaded
    // file.
    QCOMPARE(stored()["sync"]["rev"].get<int>(), 1);

    // Another program rewrites the file: the next save reads it again and keeps what that
    // program wrote.
    writeText(
        path,
        envelope::encrypt(
            R"({"sync":{"rev":2},"projects":[{"id":"p","name":"P","tasks":[{"id":"a","title":"A elsewhere"}]}]})"));
    // A stored outline from the last save stands in for the tasks.
    SaveRequest again;
    // The project has no tasks of its own and the outline passed with it still says "A", so the
    // title "A elsewhere" expected below can come only from the rewritten file.
    again.projects = {Project("p", "P")};
    again.storedOutlines = outlines;
    service.saveSync(again);
    const Json root = stored();
    QCOMPARE(root["sync"]["rev"].get<int>(), 2);
    QCOMPARE(root["projects"][0]["tasks"][0]["title"].get<std::string>(),
             std::string("A elsewhere"));
}

void TestFastStorage::savesInARow_keepDeeplyNestedMember() {
    // Deeper than the fast reader takes: the general reader loads it, and the saves that
    // follow keep it from memory; nothing on the way may recurse on its depth.
    constexpr std::size_t kDepth = 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    std::string document = R"({"deep":)";
    document.append(kDepth, '[').append(kDepth, ']');
    // Copied before the document is closed with an empty project list: this is how the saved file
    // must begin once project "p" is in it, with the deep member still first and unchanged.
    const std::string head = document + R"(,"projects":[{"id":"p")";
    document += R"(,"projects":[]})";
    writeText(path, document);
    const LocalStorageService service(path);
    QVERIFY(service.loadWorkspaceSync().projects.empty());
    SaveRequest request;
    request.projects = {Project("p", "P", {Task("a", "A")})};
    // The first save follows the load, the later ones follow a save, so the member has to survive
    // both situations.
    for (int i = 0; i < 3; ++i) {
        service.saveSync(request);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared as plain text, since the start of the file already proves that all 100000 levels
    // were written back.
    QVERIFY(envelope::decrypt(file.readAll().toStdString()).starts_with(head));
}

QTEST_GUILESS_MAIN(TestFastStorage)
#include "tst_fast_storage.moc"
