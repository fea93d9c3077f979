/*
 * Checks how tasks, projects and notes are read from JSON, copied and written back, and how ids
 * are made, told apart and renewed. The table-driven tests get their rows from a partner slot
 * ending in _data, parse the JSON text, hand it to a fromJson and compare fields or the dumped
 * bytes; malformed records must end in RecordError. UTF-8 repair, a very deep task tree and id
 * renewal over whole projects have tests of their own. No state is shared between tests, so they
 * can run singly or in any order.
 */
#include "core/records/note_model.h"
#include "core/records/project_model.h"
#include "core/records/record_error.h"
#include "core/records/task_model.h"
#include "core/records/utf8.h"
#include "core/records/uuid.h"

#include <QtTest>

#include <limits>
#include <set>
#include <string>

using namespace quillbox;

namespace {

// The two ends of the signed 64-bit range, used as the expected result for indent levels too large
// or too small to store.
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();

// QString holds UTF-16, so the text goes through UTF-8 first. Malformed JSON throws here, before a
// fromJson runs, so the rows must be well-formed JSON even where the record they describe is bad.
Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}

// Dumps without indentation or spaces. Expected strings are compared byte for byte, so they must
// be just as compact and have their keys in the written order.
QByteArray dump(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// Accepts only the 36-character lower-case form, 8-4-4-4-12 hex digits with dashes between.
// Upper-case hex fails.
bool looksLikeV4Id(const std::string& id) {
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Index 14 opens the third group and holds the version digit, 4. Index 19 opens the fourth
    // group, where the two variant bits leave only 8, 9, a or b.
    return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
}

} // namespace

// Qt Test pairs each slot with its rows purely by name: foo_data() runs before foo(). Rename one
// and the other must follow, or the test runs without its rows. As Q_OBJECT sits in a .cpp, the
// generated .moc has to be included at the end.
class TstRecords : public QObject {
    Q_OBJECT

private slots:
    void taskFromJson_followsReadRules_data();
    void taskFromJson_followsReadRules();
    void projectFromJson_followsReadRules_data();
    void projectFromJson_followsReadRules();
    void noteFromJson_followsReadRules_data();
    void noteFromJson_followsReadRules();
    void toJson_writesKeysInOrder();
    void collapsed_readAsTrueOnlyFromTrue_writtenOnlyWhenTrue_data();
    void collapsed_readAsTrueOnlyFromTrue_writtenOnlyWhenTrue();
    void noteCopyWith_replacesOnlyGivenFields();
    void newId_isRandomV4Text();
    void newTask_isEmptyOpenTopLevel();
    void utf8_validatesAndSanitizes_data();
    void utf8_validatesAndSanitizes();
    void deepTask_readCopyWriteDestroy();
    void renewRepeatedTaskIds_keepsFirstRenewsLater_data();
    void renewRepeatedTaskIds_keepsFirstRenewsLater();
};

void TstRecords::taskFromJson_followsReadRules_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<qint64>("indentLevel");
    QTest::addColumn<int>("childCount");

    // The typed parameters matter: Qt Test checks each streamed value against its column's type,
    // so the level has to arrive as qint64 and the child count as int. A plain const char* is
    // stored as a QString.
    auto good = [](const char* name, const char* json, const char* title, bool completed,
                   qint64 level, int children) {
        QTest::newRow(name) << json << true << title << completed << level << children;
    };
    // The values after false only fill the columns; the test returns before it fetches them.
    auto bad = [](const char* name, const char* json) {
        QTest::newRow(name) << json << false << "" << false << qint64(0) << 0;
    };

    good("only id", R"({"id":"a"})", "", false, 0, 0);
    good("all members",
         R"({"id":"a","title":"x","completed":true,"indentLevel":3,)"
         R"("children":[{"id":"b"},{"id":"c"}]})",
         "x", true, 3, 2);
    // Null counts as absent for the optional members, each of which falls back to its default. The
    // id has no such fallback, see "id null" below.
    good("nulls", R"({"id":"a","title":null,"completed":null,"indentLevel":null,"children":null})",
         "", false, 0, 0);
    good("unknown keys ignored", R"({"id":"a","colour":{"x":1},"tags":[1]})", "", false, 0, 0);
    // The id must be present and be text, but it may be empty.
    good("empty id", R"({"id":""})", "", false, 0, 0);
    // Fractions are cut toward zero, not rounded or floored: 2.9 gives 2 and -1.5 gives -1, where
    // flooring would give -2.
    good("level 2.9", R"({"id":"a","indentLevel":2.9})", "", false, 2, 0);
    good("level -1.5", R"({"id":"a","indentLevel":-1.5})", "", false, -1, 0);
    good("level -7", R"({"id":"a","indentLevel":-7})", "", false, -7, 0);
    // Levels outside the 64-bit range are clamped to the nearer end. Converting such a double
    // straight to an integer is undefined behaviour in C++, so the range has to be checked before
    // the cast.
    good("level 1e300", R"({"id":"a","indentLevel":1e300})", "", false, kInt64Max, 0);
    good("level -1e308", R"({"id":"a","indentLevel":-1e308})", "", false, kInt64Min, 0);
    // This number fits an unsigned 64-bit integer but not a signed one. Reinterpreting its bits
    // would give -1; the expected result is the upper limit.
    good("level uint64 max", R"({"id":"a","indentLevel":18446744073709551615})", "", false,
         kInt64Max, 0);
    good("level int64 min", R"({"id":"a","indentLevel":-9223372036854775808})", "", false,
         kInt64Min, 0);

    bad("not an object", R"(["a"])");
    bad("id missing", R"({"title":"x"})");
    bad("id null", R"({"id":null})");
    bad("id number", R"({"id":5})");
    bad("title number", R"({"id":"a","title":5})");
    // No coercion between types: 1 and "true" are not booleans, and further down "1" and true are
    // not numbers.
    bad("completed 1", R"({"id":"a","completed":1})");
    bad("completed text", R"({"id":"a","completed":"true"})");
    bad("level text", R"({"id":"a","indentLevel":"1"})");
    bad("level bool", R"({"id":"a","indentLevel":true})");
    bad("children object", R"({"id":"a","children":{}})");
    bad("child string", R"({"id":"a","children":["b"]})");
    // An error two levels down rejects the whole tree; no partial task is returned.
    bad("grandchild bad",
        R"({"id":"a","children":[{"id":"b","children":[{"id":"c","title":1}]}]})");
}

void TstRecords::taskFromJson_followsReadRules() {
    QFETCH(QString, json);
    QFETCH(bool, ok);
    const Json parsed = parse(json);
    if (!ok) {
        // Parsing is already done at this point, so a RecordError can only come from the reading
        // rules and not from JSON syntax.
        QVERIFY_THROWS_EXCEPTION(RecordError, Task::fromJson(parsed));
        return;
    }
    QFETCH(QString, title);
    QFETCH(bool, completed);
    QFETCH(qint64, indentLevel);
    QFETCH(int, childCount);
    const Task task = Task::fromJson(parsed);
    QCOMPARE(task.id, parsed["id"].get<std::string>());
    QCOMPARE(QString::fromStdString(task.title), title);
    QCOMPARE(task.completed, completed);
    QCOMPARE(task.indentLevel, indentLevel);
    QCOMPARE(int(task.children.size()), childCount);
}

void TstRecords::projectFromJson_followsReadRules_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taskIds");

    // A missing or null name becomes "Sem nome", while an empty name is a real value and stays
    // empty.
    QTest::newRow("only id") << R"({"id":"p"})" << true << "Sem nome" << QStringList{};
    QTest::newRow("null name") << R"({"id":"p","name":null,"tasks":null})" << true << "Sem nome"
                               << QStringList{};
    QTest::newRow("empty name kept") << R"({"id":"p","name":""})" << true << "" << QStringList{};
    // Only top-level ids are expected. The child "c" stays inside t2 and must not be lifted into
    // the project's list.
    QTest::newRow("tasks in order")
        << R"({"id":"p","name":"Casa","tasks":[{"id":"t1"},{"id":"t2","children":[{"id":"c"}]}]})"
        << true << "Casa" << QStringList{"t1", "t2"};

    QTest::newRow("id missing") << R"({"name":"x"})" << false << "" << QStringList{};
    QTest::newRow("name number") << R"({"id":"p","name":5})" << false << "" << QStringList{};
    QTest::newRow("tasks object") << R"({"id":"p","tasks":{}})" << false << "" << QStringList{};
    QTest::newRow("task not object") << R"({"id":"p","tasks":[1]})" << false << "" << QStringList{};
    QTest::newRow("task without id")
        << R"({"id":"p","tasks":[{"title":"x"}]})" << false << "" << QStringList{};
}

void TstRecords::projectFromJson_followsReadRules() {
    QFETCH(QString, json);
    QFETCH(bool, ok);
    const Json parsed = parse(json);
    if (!ok) {
        QVERIFY_THROWS_EXCEPTION(RecordError, Project::fromJson(parsed));
        return;
    }
    QFETCH(QString, name);
    QFETCH(QStringList, taskIds);
    const Project project = Project::fromJson(parsed);
    QCOMPARE(project.id, "p");
    QCOMPARE(QString::fromStdString(project.name), name);
    QStringList ids;
    for (const Task& task : project.tasks) {
        ids << QString::fromStdString(task.id);
    }
    QCOMPARE(ids, taskIds);
}

void TstRecords::noteFromJson_followsReadRules_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    // A bare literal would be stored as a QString and clash with this column's type, so the rows
    // wrap their expected bytes in QByteArray.
    QTest::addColumn<QByteArray>("written"); // toJson of what was read

    QTest::newRow("colour absent")
        << R"({"id":"n"})" << true << QByteArray(R"({"id":"n","text":"","color":null})");
    QTest::newRow("colour null") << R"({"id":"n","text":"hi","color":null})" << true
                                 << QByteArray(R"({"id":"n","text":"hi","color":null})");
    QTest::newRow("opaque white") << R"({"id":"n","color":4294967295})" << true
                                  << QByteArray(R"({"id":"n","text":"","color":4294967295})");
    // Only the low 32 bits of an integer colour are kept: -1 is all ones, so it becomes
    // 0xFFFFFFFF, or 4294967295.
    QTest::newRow("-1 is opaque white") << R"({"id":"n","color":-1})" << true
                                        << QByteArray(R"({"id":"n","text":"","color":4294967295})");
    QTest::newRow("grey") << R"({"id":"n","color":4280624421})" << true
                          << QByteArray(R"({"id":"n","text":"","color":4280624421})");
    // 2^40 + 5 has nothing but the 5 in its low 32 bits. In the next row -2^32 leaves 0, which is
    // written as a number and not as null: zero is a colour, null is the lack of one.
    QTest::newRow("low 32 bits of 2^40+5") << R"({"id":"n","color":1099511627781})" << true
                                           << QByteArray(R"({"id":"n","text":"","color":5})");
    QTest::newRow("low 32 bits of negative") << R"({"id":"n","color":-4294967296})" << true
                                             << QByteArray(R"({"id":"n","text":"","color":0})");

    // A colour must be a JSON integer; even a whole-valued 1.0 is refused, unlike indentLevel,
    // which takes fractions.
    QTest::newRow("colour 1.0") << R"({"id":"n","color":1.0})" << false << QByteArray();
    QTest::newRow("colour text") << R"({"id":"n","color":"#fff"})" << false << QByteArray();
    QTest::newRow("text number") << R"({"id":"n","text":5})" << false << QByteArray();
    QTest::newRow("id missing") << R"({"text":"x"})" << false << QByteArray();
    QTest::newRow("not an object") << R"("n")" << false << QByteArray();
}

void TstRecords::noteFromJson_followsReadRules() {
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(QByteArray, written);
    const Json parsed = parse(json);
    if (!ok) {
        QVERIFY_THROWS_EXCEPTION(RecordError, Note::fromJson(parsed));
        return;
    }
    QCOMPARE(dump(Note::fromJson(parsed).toJson()), written);
}

void TstRecords::toJson_writesKeysInOrder() {
    Task task("a", "Comprar pão", true, 2);
    task.children.emplace_back("b");
    const QByteArray child =
        R"({"id":"b","title":"","completed":false,"indentLevel":0,"children":[]})";
    QCOMPARE(dump(task.toJson()),
             R"({"id":"a","title":"Comprar pão","completed":true,"indentLevel":2,"children":[)" +
                 child + "]}");

    const Project project("p", "Casa", {Task("b")});
    QCOMPARE(dump(project.toJson()), R"({"id":"p","name":"Casa","tasks":[)" + child + "]}");

    // 0xFF252525 is 4280624421 in decimal, the same value as the "grey" row of the note reading
    // test.
    QCOMPARE(dump(Note("n", "x", 0xFF252525u).toJson()),
             QByteArray(R"({"id":"n","text":"x","color":4280624421})"));
}

void TstRecords::collapsed_readAsTrueOnlyFromTrue_writtenOnlyWhenTrue_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<QString>("written");
    const QString plain =
        QStringLiteral(R"({"id":"a","title":"","completed":false,"indentLevel":0,"children":[]})");
    QTest::newRow("absent") << R"({"id":"a"})" << false << plain;
    // When written, collapsed stands between indentLevel and children.
    QTest::newRow("true") << R"({"id":"a","collapsed":true})" << true
                          << QStringLiteral(R"({"id":"a","title":"","completed":false,)"
                                            R"("indentLevel":0,"collapsed":true,"children":[]})");
    QTest::newRow("false") << R"({"id":"a","collapsed":false})" << false << plain;
    QTest::newRow("null") << R"({"id":"a","collapsed":null})" << false << plain;
    // Unlike completed, a collapsed value of the wrong type is no error; anything but true reads
    // as false and the key then vanishes on writing.
    QTest::newRow("number") << R"({"id":"a","collapsed":1})" << false << plain;
    QTest::newRow("text") << R"({"id":"a","collapsed":"true"})" << false << plain;
    QTest::newRow("object") << R"({"id":"a","collapsed":{}})" << false << plain;
}

void TstRecords::collapsed_readAsTrueOnlyFromTrue_writtenOnlyWhenTrue() {
    QFETCH(QString, json);
    QFETCH(bool, collapsed);
    QFETCH(QString, written);
    const Task task = Task::fromJson(parse(json));
    QCOMPARE(task.collapsed, collapsed);
    QCOMPARE(QString::fromStdString(task.toJson().dump()), written);
    // Copies the task as well, since a copy that dropped the flag would still pass the two checks
    // above.
    QCOMPARE(Task(task).collapsed, collapsed);
}

void TstRecords::noteCopyWith_replacesOnlyGivenFields() {
    const Note note("n", "old", 0xFFFF0000u);

    const Note newText = note.copyWith(std::string("new"));
    QCOMPARE(newText.id, "n");
    QCOMPARE(newText.text, "new");
    QCOMPARE(newText.color, std::optional<Argb>(0xFFFF0000u));

    // nullopt in the first place means "keep the text", so the colour can be replaced alone.
    const Note newColour = note.copyWith(std::nullopt, 0xFF00FF00u);
    QCOMPARE(newColour.id, "n");
    QCOMPARE(newColour.text, "old");
    QCOMPARE(newColour.color, std::optional<Argb>(0xFF00FF00u));

    // Leaving the colour out keeps it; there is no way to clear it through copyWith.
    QCOMPARE(note.copyWith().color, note.color);
    QCOMPARE(note.text, "old");
}

void TstRecords::newId_isRandomV4Text() {
    std::set<std::string> seen;
    for (int i = 0; i < 5000; ++i) {
        const std::string id = newId();
        QVERIFY2(looksLikeV4Id(id), id.c_str());
        // insert() reports false in second when the id is already in the set. Version 4 ids carry
        // 122 random bits, so a clash within 5000 is practically impossible unless the generator
        // repeats itself.
        QVERIFY2(seen.insert(id).second, "duplicate id");
    }
}

void TstRecords::newTask_isEmptyOpenTopLevel() {
    const Task task = newTask();
    QVERIFY(looksLikeV4Id(task.id));
    QVERIFY(task.title.empty());
    QVERIFY(!task.completed);
    QCOMPARE(task.indentLevel, 0);
    QVERIFY(task.children.empty());
    // A second call must draw its own id rather than hand out a fixed one.
    QVERIFY(newTask().id != task.id);
}

void TstRecords::utf8_validatesAndSanitizes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("sanitized");

    // One U+FFFD per maximal subpart (the WHATWG count): a truncated sequence is one
    // replacement, a byte that can never start or continue a sequence is one each.
    const QByteArray r = "\xEF\xBF\xBD";
    // Characters of two, three and four bytes, ending with U+10FFFF, the highest code point; valid
    // input must come back unchanged.
    const QByteArray multi = "\xC3\xA9"
                             "\xE2\x82\xAC"
                             "\xF0\x9F\x98\x80"
                             "\xF4\x8F\xBF\xBF";

    QTest::newRow("empty") << QByteArray() << true << QByteArray();
    QTest::newRow("ascii") << QByteArray("abc") << true << QByteArray("abc");
    QTest::newRow("multi-byte up to U+10FFFF") << multi << true << multi;
    // The literal is split because a hex escape swallows every hex digit after it: "\x80b" would
    // be read as one escape.
    QTest::newRow("lone continuation") << QByteArray("a\x80"
                                                     "b")
                                       << false << "a" + r + "b";
    QTest::newRow("overlong 2-byte") << QByteArray("\xC0\xAF") << false << r + r;
    // After E0 only A0 to BF may follow, so 80 ends the sequence at once: E0, 80 and AF each
    // become one replacement, three in all. The surrogate and past-U+10FFFF rows break at their
    // second byte in the same way.
    QTest::newRow("overlong 3-byte") << QByteArray("\xE0\x80\xAF") << false << r + r + r;
    QTest::newRow("overlong 4-byte") << QByteArray("\xF0\x8F\xBF\xBF") << false << r + r + r + r;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false << r + r + r;
    QTest::newRow("truncated 3-byte") << QByteArray("a\xE2\x82"
                                                    "z")
                                      << false << "a" + r + "z";
    // F0 9F 98 is a correct start of a four-byte character, so the three bytes together yield a
    // single replacement.
    QTest::newRow("truncated at end") << QByteArray("\xF0\x9F\x98") << false << r;
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << r + r + r + r;
    QTest::newRow("F5 lead") << QByteArray("\xF5\x80") << false << r + r;
    QTest::newRow("FF byte") << QByteArray("x\xFF") << false << "x" + r;
}

void TstRecords::utf8_validatesAndSanitizes() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QByteArray, sanitized);
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    QCOMPARE(utf8::isValid(view), valid);
    const std::string out = utf8::sanitize(view);
    QCOMPARE(QByteArray::fromStdString(out), sanitized);
    // Whatever went in, the repaired text must itself pass validation.
    QVERIFY(utf8::isValid(out));
}

// Guards against handling that recurses once per level: at 100,000 levels that can exhaust the
// stack, in reading, copying, assigning, writing or destroying alike.
void TstRecords::deepTask_readCopyWriteDestroy() {
    constexpr int kDepth = 100000;
    std::string text;
    text.reserve(std::size_t(kDepth) * 30);
    for (int i = 0; i < kDepth; ++i) {
        // Each level records its own depth as indentLevel, so the root has 0 and its child 1,
        // which later shows which node was moved.
        text += R"({"id":"a","title":"t","indentLevel":)" + std::to_string(i) + R"(,"children":[)";
    }
    text += R"({"id":"leaf"})";
    for (int i = 0; i < kDepth; ++i) {
        text += "]}";
    }

    // Walks down in a loop, so the check itself uses no stack per level. It counts the steps to
    // the leaf and returns -1 if a node has more than one child.
    auto depthAndLeaf = [](const Task& root) {
        int depth = 0;
        const Task* task = &root;
        while (!task->children.empty()) {
            if (task->children.size() != 1) {
                return std::make_pair(-1, std::string("branch"));
            }
            task = &task->children.front();
            ++depth;
        }
        return std::make_pair(depth, task->id);
    };

    // Held in an optional so that the tree can be destroyed at a chosen moment by reset(). The
    // inner scope also ends the parsed JSON before the task is looked at.
    std::optional<Task> read;
    {
        const Json parsed = Json::parse(text);
        read = Task::fromJson(parsed);
    }
    QCOMPARE(depthAndLeaf(*read), std::make_pair(kDepth, std::string("leaf")));

    Task copy(*read);
    Task assigned("x");
    assigned = copy;
    // Destroys the source before the copies are walked, so a copy that still leaned on the
    // original's nodes would be exposed.
    read.reset();
    QCOMPARE(depthAndLeaf(copy), std::make_pair(kDepth, std::string("leaf")));
    QCOMPARE(depthAndLeaf(assigned), std::make_pair(kDepth, std::string("leaf")));

    // Taking over one's own child must not free it before it has been read.
    assigned = std::move(assigned.children.front());
    // The old root is gone, leaving 99,999 steps to the leaf, and the new root is the node written
    // with indentLevel 1.
    QCOMPARE(depthAndLeaf(assigned), std::make_pair(kDepth - 1, std::string("leaf")));
    QCOMPARE(assigned.indentLevel, 1);

    {
        const Json written = copy.toJson();
        const Json* node = &written;
        int depth = 0;
        // Looks nodes up by key instead of dumping, as a dump would recurse through every level.
        // The leaf must carry an empty children array too, because reading a missing key from a
        // const object is not allowed.
        while (!(*node)["children"].empty()) {
            node = &(*node)["children"][0];
            ++depth;
        }
        QCOMPARE(depth, kDepth);
        QCOMPARE((*node)["id"].get<std::string>(), "leaf");
        // With sorted keys "children" would come first, so this shows that insertion order is
        // kept.
        QCOMPARE(written.begin().key(), "id");
    }
}

// Enough ids that the table's probing wraps and collides; every third id repeats one seen
// earlier, in the same project or another, and an empty id counts like any other. The
// larger workspace is looked through on several threads, each taking a share of the ids.
void TstRecords::renewRepeatedTaskIds_keepsFirstRenewsLater_data() {
    QTest::addColumn<int>("perProject");
    // Three projects make 9,000 ids in this row and 120,000 in the next. Keep the two far apart
    // when changing them, so that both ways of searching stay covered.
    QTest::newRow("one table") << 3000;
    QTest::newRow("tables side by side") << 40000;
}

void TstRecords::renewRepeatedTaskIds_keepsFirstRenewsLater() {
    QFETCH(const int, perProject);
    constexpr int kProjects = 3;
    std::vector<Project> projects;
    std::vector<std::string> expected; // the original id where it must stay, else ""
    for (int p = 0; p < kProjects; ++p) {
        std::vector<Task> tasks;
        for (int i = 0; i < perProject; ++i) {
            // Numbers the tasks across all projects, which lets a later project repeat an id from
            // an earlier one.
            const int n = p * perProject + i;
            const bool repeat = n % 3 == 2;
            const std::string id =
                n == 1 ? std::string() : "t" + std::to_string(repeat ? n / 2 / 3 * 3 : n);
            tasks.emplace_back(id, "title");
            expected.push_back(repeat ? std::string() : id);
        }
        projects.emplace_back("p" + std::to_string(p), "P", std::move(tasks));
    }
    // Task 1 of the first project holds the empty id already, so this later one must be renewed.
    // No repeat points at the id overwritten here, as repeats only reach back to the first half of
    // the numbering.
    projects[2].tasks.mutableAt(0).id = std::string(); // the empty id again
    expected[2 * perProject] = std::string();

    renewRepeatedTaskIds(projects);
    std::set<std::string> seen;
    for (int p = 0; p < kProjects; ++p) {
        for (int i = 0; i < perProject; ++i) {
            const std::string& id = projects[std::size_t(p)].tasks[std::size_t(i)].id;
            // Ids must be unique across all projects together, so one set serves the whole loop.
            QVERIFY2(seen.insert(id).second, id.c_str());
            const std::string& before = expected[std::size_t(p * perProject + i)];
            // A blank in expected normally means "renewed", but the second task of the first
            // project is blank because its original id is empty and, being the first such id, has
            // to stay.
            if (!before.empty() || (p == 0 && i == 1)) {
                QCOMPARE(id, before);
            } else {
                // The ids made above are far shorter than 36 characters, so the length alone tells
                // a fresh id from an original.
                QCOMPARE(id.size(), std::size_t(36)); // a fresh id
            }
        }
    }
}

// Creates no application object, so tests added here cannot rely on an event loop or on
// QCoreApplication.
QTEST_APPLESS_MAIN(TstRecords)
#include "tst_records.moc"
