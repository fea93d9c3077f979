/*
 * Tests the three-way merge of a base document with two changed copies, ours and theirs. doc()
 * builds documents from a short notation and text() turns results into stored text for comparison.
 * Fixed rows pin down single rules, asStored() is checked against two ways of reading its text
 * back, and 300 seeded rounds of random edits check general properties: unique ids, no lost
 * additions, removals honoured. In those rounds randomBase() makes the common start and one Editor
 * per side changes its own copy before the merge.
 */
#include "core/storage/document_merge.h"
#include "core/storage/fast_reader.h"

#include <QtTest>

#include <random>
#include <set>
#include <string>

using namespace quillbox;
using documentmerge::Document;

namespace {

// "p1 Home: a=Buy b=>Bread* | p2 Work:" — projects split by '|', each "<id> <name>:" then
// tasks "<id>=<title>", one '>' per level, '*' when completed, then '+' when folded ('_'
// stands for a space).
// `rest` holds the other root members.
Document doc(const QString& projects, const char* rest = "{}") {
    Document document;
    document.rest = Json::parse(rest);
    document.rest["projects"] = Json();
    for (const QString& written : projects.split('|', Qt::SkipEmptyParts)) {
        // For "p1 Home: a=Buy" the head is "p1 Home": the id runs to the first space, and what
        // follows, further spaces included, is the name.
        const QString head = written.section(':', 0, 0).trimmed();
        Project project(head.section(' ', 0, 0).toStdString(), head.section(' ', 1).toStdString());
        for (QString token : written.section(':', 1).split(' ', Qt::SkipEmptyParts)) {
            Task task(token.section('=', 0, 0).toStdString());
            QString title = token.section('=', 1);
            while (title.startsWith('>')) {
                ++task.indentLevel;
                title.remove(0, 1);
            }
            // Markers come off the end in a fixed order, '+' before '*'. In "c=>>C*+" the two '>'
            // give level 2, then both marks go and "C" is left; written as "+*", the '+' would
            // stay in the title.
            task.collapsed = title.endsWith('+');
            title.chop(task.collapsed ? 1 : 0);
            task.completed = title.endsWith('*');
            title.chop(task.completed ? 1 : 0);
            task.title = title.replace('_', ' ').toStdString();
            project.tasks.push_back(task);
        }
        document.projects.push_back(project);
    }
    return document;
}

// Comparing stored text lets a failed QCOMPARE print both documents. Levels that differ in memory
// but are stored alike count as equal here.
QString text(const Document& document) {
    return QString::fromStdString(documentmerge::toText(document));
}

// ---- random edits, for the property test ---------------------------------------------------

struct Editor {
    Editor(std::mt19937& random, std::string name) : rng(random), side(std::move(name)) {}
    std::mt19937& rng;
    // Prefix for new ids and texts. "o1" and "t1" cannot meet, nor do they match base ids such as
    // "p0", "t0_3" or "n0".
    std::string side;
    int counter = 0;
    // An id stays here when the same side removes the record later, so the test looks in that
    // side's own document before it expects the id in the merge.
    std::set<std::string> added; // ids of records this side added

    // Uniform from 0 to n - 1. n must be at least 1, so callers pass a size plus one or rule out
    // an empty list first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    std::string freshId() { return side + std::to_string(++counter); }

    // Draws one change. Kinds 5 and 6 add a task and 7 to 11 work on an existing one. A kind that
    // cannot apply becomes an addition: a project when none is left, a task when the chosen
    // project has none or when kind 1 would remove the last project.
    void edit(Document& d) {
        const int kind = pick(12);
        if (d.projects.empty() || kind == 0) {
            Project project(freshId(), "new project");
            added.insert(project.id);
            d.projects.insert(d.projects.begin() + pick(int(d.projects.size()) + 1), project);
            return;
        }
        const int p = pick(int(d.projects.size()));
        Project& project = d.projects[p];
        auto& tasks = project.tasks;
        if (kind == 1 && d.projects.size() > 1) {
            d.projects.erase(d.projects.begin() + p);
        } else if (kind == 2) {
            // The suffix differs by side, so when both rename one project the names clash and the
            // merge meets a real conflict.
            project.name += side;
        } else if (kind == 3) {
            d.rest["workspaceName"] = side + std::to_string(++counter);
        } else if (kind == 4) {
            Json& notes = d.rest["notesByProject"];
            // If the member was missing, operator[] has just created it as null; it becomes an
            // object here, and the list below an array in the same way.
            if (!notes.is_object()) {
                notes = Json::object();
            }
            Json& list = notes[project.id];
            if (!list.is_array()) {
                list = Json::array();
            }
            if (!list.empty() && pick(2) == 0) {
                list[std::size_t(pick(int(list.size())))]["text"] = side + "edited";
            } else {
                const std::string id = freshId();
                added.insert(id);
                list.push_back(Json{{"id", id}, {"text", "note"}, {"color", nullptr}});
            }
        } else if (tasks.empty() || kind <= 6) {
            Task task(freshId(), "typed in " + side);
            // Level 0 to 2 without regard to the neighbours, so outlines with jumps in level reach
            // the merge too.
            task.indentLevel = pick(3);
            added.insert(task.id);
            tasks.insert(tasks.begin() + pick(int(tasks.size()) + 1), task);
        } else {
            const int t = pick(int(tasks.size()));
            Task& task = tasks.mutableAt(static_cast<std::size_t>(t));
            if (kind == 7) {
                tasks.erase(tasks.begin() + t);
            } else if (kind == 8) {
                task.title += side;
            } else if (kind == 9) {
                task.completed = !task.completed;
            } else if (kind == 10) {
                task.indentLevel = std::max<std::int64_t>(0, task.indentLevel + (pick(2) ? 1 : -1));
            } else {
                // Copied first, because task refers into the list and the erase would leave it
                // dangling. The new place is drawn from the shortened list and can be the old one
                // again.
                Task moving = task;
                tasks.erase(tasks.begin() + t);
                tasks.insert(tasks.begin() + pick(int(tasks.size()) + 1), moving);
            }
        }
    }
};

Document randomBase(std::mt19937& rng) {
    Document base = doc("", R"({"workspaceName":"W","themeMode":"dark","extra":[1,2]})");
    base.rest["notesByProject"] = Json::object();
    for (int p = 0; p < 3; ++p) {
        Project project("p" + std::to_string(p), "Project " + std::to_string(p));
        for (int t = 0; t < 8; ++t) {
            project.tasks.emplace_back("t" + std::to_string(p) + "_" + std::to_string(t), "task",
                                       false, std::int64_t(rng() % 2));
        }
        base.rest["notesByProject"][project.id] =
            Json::array({Json{{"id", "n" + std::to_string(p)}, {"text", "x"}, {"color", 1}}});
        base.projects.push_back(project);
    }
    // Random levels can be ones that a load does not give, such as a first task at level 1. Going
    // through text and back settles them, so the merge does not take that difference for an edit.
    return documentmerge::fromRoot(Json::parse(documentmerge::toText(base)));
}

// A multiset, so an id that occurs twice is counted twice and the uniqueness check can see it.
// Project, task and note ids share one pool.
std::multiset<std::string> allIds(const Document& d) {
    std::multiset<std::string> ids;
    for (const Project& project : d.projects) {
        ids.insert(project.id);
        for (const Task& task : project.tasks) {
            ids.insert(task.id);
        }
    }
    if (const auto notes = d.rest.find("notesByProject"); notes != d.rest.end()) {
        for (const Json& list : *notes) {
            for (const Json& note : list) {
                ids.insert(note["id"].get<std::string>());
            }
        }
    }
    return ids;
}

} // namespace

class TestDocumentMerge : public QObject {
    Q_OBJECT

private slots:
    // The rows follow a few rules. A value changed on one side is taken from that side; one
    // changed differently on both comes from ours and sets the conflict flag; a removal holds just
    // when the other side did not edit the record.
    void conflictRules_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("conflicted");

        QTest::newRow("both add, at different places") << "p A: a=A b=B"
                                                       << "p A: a=A o=O b=B"
                                                       << "p A: a=A b=B t=T"
                                                       << "p A: a=A o=O b=B t=T" << false;
        // Both additions hang on the same neighbour a. Ours takes the place directly behind it and
        // theirs follows, which gives a, o, t.
        QTest::newRow("both add after the same task: theirs first, ours right after a")
            << "p A: a=A"
            << "p A: a=A o=O"
            << "p A: a=A t=T"
            << "p A: a=A o=O t=T" << false;
        QTest::newRow("removed here, untouched there: removed") << "p A: a=A b=B"
                                                                << "p A: a=A"
                                                                << "p A: a=A b=B"
                                                                << "p A: a=A" << false;
        QTest::newRow("removed here, edited there: kept with the edit") << "p A: a=A b=B"
                                                                        << "p A: a=A"
                                                                        << "p A: a=A b=B2"
                                                                        << "p A: a=A b=B2" << false;
        QTest::newRow("removed there, toggled here: kept") << "p A: a=A b=B"
                                                           << "p A: a=A b=B*"
                                                           << "p A: a=A"
                                                           << "p A: a=A b=B*" << false;
        QTest::newRow("different fields of one task") << "p A: a=A"
                                                      << "p A: a=A2"
                                                      << "p A: a=A*"
                                                      << "p A: a=A2*" << false;
        QTest::newRow("folded there, renamed here: both kept") << "p A: a=A b=>B"
                                                               << "p A: a=A2 b=>B"
                                                               << "p A: a=A+ b=>B"
                                                               << "p A: a=A2+ b=>B" << false;
        // The folded state is a field of its own: theirs still has the base value, so the change
        // made by ours counts, and c is added independently.
        QTest::newRow("unfolded here, folded state otherwise untouched there")
            << "p A: a=A+ b=>B"
            << "p A: a=A b=>B"
            << "p A: a=A+ b=>B c=C"
            << "p A: a=A b=>B c=C" << false;
        QTest::newRow("same edit on both sides") << "p A: a=A"
                                                 << "p A: a=Same"
                                                 << "p A: a=Same"
                                                 << "p A: a=Same" << false;
        QTest::newRow("title changed on both: ours, conflict") << "p A: a=A"
                                                               << "p A: a=Ours"
                                                               << "p A: a=Theirs"
                                                               << "p A: a=Ours" << true;
        QTest::newRow("different tasks indented on each side") << "p A: a=A b=B c=C"
                                                               << "p A: a=A b=>B c=C"
                                                               << "p A: a=A b=B c=>C"
                                                               << "p A: a=A b=>B c=>C" << false;
        QTest::newRow("project renamed on both: ours, conflict") << "p A:"
                                                                 << "p Ours:"
                                                                 << "p Theirs:"
                                                                 << "p Ours:" << true;
        QTest::newRow("project added there appears") << "p A: a=A"
                                                     << "p A: a=A o=O"
                                                     << "p A: a=A | q Remote: r=R"
                                                     << "p A: a=A o=O | q Remote: r=R" << false;
        // Adding y counts as a change to project q, so the removal does not hold and the untouched
        // x comes back with it.
        QTest::newRow("project removed here, tasks added there: kept")
            << "p A: a=A | q Q: x=X"
            << "p A: a=A"
            << "p A: a=A | q Q: x=X y=Y"
            << "p A: a=A | q Q: x=X y=Y" << false;
        QTest::newRow("project removed here, untouched there: removed") << "p A: | q Q: x=X"
                                                                        << "p A:"
                                                                        << "p A: | q Q: x=X"
                                                                        << "p A:" << false;
        // Ours moves a behind c. The new x belongs under a, so it follows a to the new place
        // instead of staying in front of c.
        QTest::newRow("subtree moved here keeps the child added there")
            << "p A: a=A c=C d=D"
            << "p A: c=C a=A d=D"
            << "p A: a=A x=>X c=C d=D"
            << "p A: c=C a=A x=>X d=D" << false;
        QTest::newRow("moved here, edited there") << "p A: a=A b=B c=C"
                                                  << "p A: c=C a=A b=B"
                                                  << "p A: a=A b=B2 c=C"
                                                  << "p A: c=C a=A b=B2" << false;
        // Ours edits b, so b stays, but its parent a is gone. As the first task it cannot keep
        // level 1 and drops to 0.
        QTest::newRow("child whose parent was removed there is re-levelled")
            << "p A: a=A b=>B"
            << "p A: a=A b=>B2"
            << "p A: b=>B"
            << "p A: b=B2" << false;
        // Without b, c would stand at level 2 directly below a at level 0. It moves up to level 1
        // and becomes a sibling of d, which keeps its level.
        QTest::newRow("subtree whose parent was removed there keeps its shape")
            << "p A: a=A b=>B c=>>C d=>D"
            << "p A: a=A b=>B c=>>C2 d=>D"
            << "p A: a=A c=>>C d=>D"
            << "p A: a=A c=>C2 d=>D" << false;
    }

    // Each row: the merged document, and whether theirs must be kept as a conflict copy.
    void conflictRules() {
        QFETCH(QString, base);
        QFETCH(QString, ours);
        QFETCH(QString, theirs);
        QFETCH(QString, expected);
        QFETCH(bool, conflicted);
        const auto outcome = documentmerge::merge(doc(base), doc(ours), doc(theirs));
        QCOMPARE(text(outcome.document), text(doc(expected)));
        QCOMPARE(outcome.conflicted, conflicted);
    }

    // Root members and notes merge like task fields. themeMode comes from theirs and workspaceName
    // from ours, x goes because theirs dropped it, and y arrives. Note n is merged field by field
    // to text t2 and colour 5, and note m is added.
    void rootMembers_followTheFieldRule() {
        const Document base = doc("p A:", R"({"themeMode":"dark","workspaceName":"W","x":1,
            "notesByProject":{"p":[{"id":"n","text":"t","color":null}]}})");
        const Document ours = doc("p A:", R"({"themeMode":"dark","workspaceName":"Mine","x":1,
            "notesByProject":{"p":[{"id":"n","text":"t","color":5},{"id":"m","text":"o","color":null}]}})");
        const Document theirs = doc("p A:", R"({"themeMode":"light","workspaceName":"W","y":2,
            "notesByProject":{"p":[{"id":"n","text":"t2","color":null}]}})");
        const auto outcome = documentmerge::merge(base, ours, theirs);
        QCOMPARE(text(outcome.document),
                 text(doc("p A:", R"({"themeMode":"light","workspaceName":"Mine","y":2,
            "notesByProject":{"p":[{"id":"n","text":"t2","color":5},{"id":"m","text":"o","color":null}]}})")));
        QVERIFY(!outcome.conflicted);

        // themeMode is missing from the base and added with different values, workspaceName is
        // changed on both sides: ours wins both times, and the conflict is reported.
        const Document clash = doc("p A:", R"({"themeMode":"system","workspaceName":"Theirs"})");
        const Document mine = doc("p A:", R"({"themeMode":"dark","workspaceName":"Mine"})");
        const auto both =
            documentmerge::merge(doc("p A:", R"({"workspaceName":"W"})"), mine, clash);
        QCOMPARE(text(both.document), text(mine));
        QVERIFY(both.conflicted);
    }

    // What a save keeps to merge against later must be what reading its text back gives, or a
    // merge takes an unchanged task for one changed on this side.
    void asStored_isWhatReadingTheTextBackGives_data() {
        QTest::addColumn<QString>("projects");
        // Whether the levels written in the row are already those a load gives, so that storing
        // changes nothing.
        QTest::addColumn<bool>("asHeld");
        QTest::newRow("levels as a load gives them")
            << "p A: a=A b=>B+ c=>>C* d=D | q B:" << true;
        QTest::newRow("a jump of two levels") << "p A: a=A b=>>>B c=>C d=>>D" << false;
        QTest::newRow("first task indented") << "p A: a=>>A b=>B" << false;
        QTest::newRow("all on one deeper level") << "p A: a=>A b=>B | q B: c=C" << false;
    }

    void asStored_isWhatReadingTheTextBackGives() {
        QFETCH(QString, projects);
        QFETCH(bool, asHeld);
        // Each case with whether the block of its last task is still shared.
        std::vector<std::pair<Document, bool>> cases{
            {doc(projects, R"({"themeMode":"light","x":[1,2.5,null]})"), asHeld}};
        // Levels outside what a file stores, and a long outline where one block changes.
        Document outOfRange = cases.front().first;
        // One level below zero and one far too deep both need correcting, so the block that holds
        // these tasks cannot stay shared.
        outOfRange.projects.front().tasks.mutableAt(0).indentLevel = -3;
        outOfRange.projects.front().tasks.mutableAt(1).indentLevel = 5000;
        cases.emplace_back(outOfRange, false);
        Document longOne = cases.front().first;
        // The added tasks are at level 0 and need no correction, so the last block stays shared
        // even in rows where the first tasks change.
        for (int i = 0; i < 1000; ++i) {
            longOne.projects.front().tasks.push_back(Task("n" + std::to_string(i), "N"));
        }
        cases.emplace_back(longOne, true);

        for (const auto& [held, keepsLastBlock] : cases) {
            const Document stored = documentmerge::asStored(held.projects, held.rest);
            const std::string written = documentmerge::toText(held);
            const auto fast = fastreader::read(written);
            QVERIFY(fast);
            QVERIFY(documentmerge::sameContent(
                stored, Document{fast->projects, fast->rootWithoutProjects}));
            QVERIFY(documentmerge::sameContent(stored, documentmerge::fromRoot(Json::parse(written))));
            QCOMPARE(documentmerge::toText(stored), written);
            const TaskList& before = held.projects.front().tasks;
            const TaskList& after = stored.projects.front().tasks;
            QCOMPARE(after.sharesBlockWith(before, after.size() - 1, before.size() - 1),
                     keepsLastBlock);
        }
        // For rows with levels to correct this must come out false. It also shows that
        // sameContent() can tell two documents apart, on which the checks in the loop rest.
        QCOMPARE(documentmerge::sameContent(
                     documentmerge::asStored(cases.front().first.projects, cases.front().first.rest),
                     cases.front().first),
                 asHeld);
    }

    // Random edit sequences on two copies of one base.
    void randomEdits_keepEveryAdditionAndHonourRemovals() {
        for (unsigned seed = 1; seed <= 300; ++seed) {
            // The seed fixes the whole round, so the number in a failure message is enough to
            // repeat it with the same standard library.
            std::mt19937 rng(seed);
            const Document base = randomBase(rng);
            Editor oursEditor{rng, "o"};
            Editor theirsEditor{rng, "t"};
            Document ours = base;
            Document theirs = base;
            for (int i = 0, n = 1 + int(rng() % 12); i < n; ++i) {
                oursEditor.edit(ours);
            }
            for (int i = 0, n = 1 + int(rng() % 12); i < n; ++i) {
                theirsEditor.edit(theirs);
            }
            const auto outcome = documentmerge::merge(base, ours, theirs);
            const auto ids = allIds(outcome.document);
            const QByteArray where = "seed " + QByteArray::number(seed);
            for (const auto& id : ids) {
                QVERIFY2(ids.count(id) == 1, where + " duplicate " + id.c_str());
            }
            const auto oursIds = allIds(ours);
            const auto theirsIds = allIds(theirs);
            for (const Editor* editor : {&oursEditor, &theirsEditor}) {
                for (const auto& id : editor->added) {
                    // False when the side removed its own addition again, alone or with its
                    // project; then nothing is expected of the merge.
                    const bool survives =
                        editor == &oursEditor ? oursIds.contains(id) : theirsIds.contains(id);
                    // An addition inside a project the other side removed travels with it.
                    QVERIFY2(!survives || ids.contains(id), where + " lost " + id.c_str());
                }
            }
            // A base task removed on one side is gone unless the other side changed it (in a
            // project both sides kept).
            const auto taskIn = [](const Document& d, const std::string& id) -> const Task* {
                for (const Project& project : d.projects) {
                    for (const Task& task : project.tasks) {
                        if (task.id == id) {
                            return &task;
                        }
                    }
                }
                return nullptr;
            };
            const auto projectIn = [](const Document& d, const std::string& id) {
                return std::any_of(d.projects.begin(), d.projects.end(),
                                   [&](const Project& p) { return p.id == id; });
            };
            for (const Project& project : base.projects) {
                // A project missing on one side follows the rule for whole projects, where a
                // change elsewhere in it can bring an untouched task back, so the check below
                // would not hold.
                if (!projectIn(ours, project.id) || !projectIn(theirs, project.id)) {
                    continue;
                }
                for (const Task& task : project.tasks) {
                    const Task* mine = taskIn(ours, task.id);
                    const Task* other = taskIn(theirs, task.id);
                    // Null counts as unchanged. Position is left out, so a task merely moved on
                    // one side and removed on the other is expected to go. The folded state is not
                    // compared because Editor never alters it.
                    const auto changed = [&](const Task* t) {
                        return t && (t->title != task.title || t->completed != task.completed ||
                                     t->indentLevel != task.indentLevel);
                    };
                    // Exactly one side still has the task. The missing one gives false in
                    // changed(), so the remaining side decides: a new title there keeps the task,
                    // an untouched copy does not.
                    if ((!mine && other) || (mine && !other)) {
                        QVERIFY2(ids.contains(task.id) == (changed(mine) || changed(other)),
                                 where + " removal of " + task.id.c_str());
                    }
                }
            }
            QCOMPARE(text(documentmerge::merge(base, ours, theirs).document),
                     text(outcome.document));
            // With one side equal to the base, the merge must give back the other side as it is,
            // without a conflict.
            QCOMPARE(text(documentmerge::merge(base, ours, base).document), text(ours));
            QCOMPARE(text(documentmerge::merge(base, base, theirs).document), text(theirs));
            QVERIFY(!documentmerge::merge(base, ours, base).conflicted);
        }
    }
};

QTEST_APPLESS_MAIN(TestDocumentMerge)
#include "tst_document_merge.moc"
