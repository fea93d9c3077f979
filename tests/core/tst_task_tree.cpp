/*
 * Checks the two conversions between a flat list of tasks with levels and a tree of nested tasks,
 * and the lifting that removes level jumps from a flat list. Inputs are mostly written as lists of
 * levels, and levelsOf and shapeOf turn results back into short strings to compare.
 * buildTreeFromFlat goes by the stored levels, while flattenTree and normalize go by the nesting
 * alone and write the levels anew. The last test joins both halves: a lifted list must come back
 * with the same levels from building and flattening.
 */
#include "core/storage/task_tree.h"

#include "core/records/outline_shape.h"

#include <QtTest>

#include <random>
#include <string>

using namespace quillbox;
using namespace quillbox::tasktree;

namespace {

// Tasks titled A, B, C, ... with the given levels.
std::vector<Task> flatFromLevels(const QString& levels) {
    std::vector<Task> flat;
    const QStringList parts = levels.split(',', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        flat.emplace_back("id" + std::to_string(i), std::string(1, char('A' + i)), i % 2 == 1,
                          parts[i].toLongLong());
    }
    return flat;
}

QString levelsOf(const std::vector<Task>& flat) {
    QStringList parts;
    for (const Task& task : flat) {
        parts << QString::number(task.indentLevel);
    }
    return parts.join(',');
}

// "A(B(C),D),E"; a task whose stored level differs from its depth is marked with "!".
QString shapeOf(const std::vector<Task>& tasks, qint64 depth = 0) {
    // Recurses once per nesting level, so it suits only shallow trees. A child B stored at level 0
    // under A gives A(B!).
    QStringList parts;
    for (const Task& task : tasks) {
        QString part = QString::fromStdString(task.title);
        if (task.indentLevel != depth) {
            part += '!';
        }
        if (!task.children.empty()) {
            part += '(' + shapeOf(task.children, depth + 1) + ')';
        }
        parts << part;
    }
    return parts.join(',');
}

// Level and children are left out, because the conversions are meant to change them.
bool sameRecord(const Task& a, const Task& b) {
    return a.id == b.id && a.title == b.title && a.completed == b.completed;
}

} // namespace

class TstTaskTree : public QObject {
    Q_OBJECT

private slots:
    void buildThenFlatten_placesTasksByLevel_data();
    void buildThenFlatten_placesTasksByLevel();
    void buildTree_clampsLevelsToBounds();
    void flattenTree_usesNestingNotStoredLevels();
    void conversions_keepRecordsAndLeaveInputUntouched();
    void deepTree_flattensWithoutRecursion();
    void lifts_mendJumpsKeepingTheirShape_data();
    void lifts_mendJumpsKeepingTheirShape();
    void lifts_giveWhatASaveAndLoadGivesBack();
};

void TstTaskTree::buildThenFlatten_placesTasksByLevel_data() {
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("flattened");

    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("0,1,2,1,0") << "0,1,2,1,0"
                               << "A(B(C),D),E"
                               << "0,1,2,1,0";
    // Level 2 needs a parent at depth 1 and there is none, so B goes to the top, not under A.
    QTest::newRow("jump of two") << "0,2"
                                 << "A,B"
                                 << "0,0";
    QTest::newRow("first task indented") << "1,1"
                                         << "A(B)"
                                         << "0,1";
    // A was placed at depth 0, and it is that depth which counts for B, not A's stored 1.
    QTest::newRow("first indented then jump") << "1,2"
                                              << "A,B"
                                              << "0,0";
    // C goes to the top for want of a parent at depth 2, and later tasks then hang under it: D at
    // level 1 becomes its child, not A's.
    QTest::newRow("jump then back") << "0,1,3,1"
                                    << "A(B),C(D)"
                                    << "0,1,0,1";
    // B stands at depth 1, but C has come after it at the top and closed that branch, so D finds
    // no parent.
    QTest::newRow("jump then one less") << "0,1,3,2"
                                        << "A(B),C,D"
                                        << "0,1,0,0";
    QTest::newRow("nearest earlier parent") << "0,1,2,3,1,2"
                                            << "A(B(C(D)),E(F))"
                                            << "0,1,2,3,1,2";
    QTest::newRow("flat stored levels") << "0,5,1200"
                                        << "A,B,C"
                                        << "0,0,0";
    QTest::newRow("negative is top level") << "-4,1"
                                           << "A(B)"
                                           << "0,1";
}

void TstTaskTree::buildThenFlatten_placesTasksByLevel() {
    QFETCH(QString, levels);
    QFETCH(QString, shape);
    QFETCH(QString, flattened);
    const std::vector<Task> tree = buildTreeFromFlat(flatFromLevels(levels));
    // A shape without a mark also shows that the stored levels were set to the depth in the tree.
    QCOMPARE(shapeOf(tree), shape);
    QCOMPARE(levelsOf(flattenTree(tree)), flattened);
}

void TstTaskTree::buildTree_clampsLevelsToBounds() {
    // A chain 0..998 lets the deepest bound be reached: 1200 and 5000 then act as 999.
    QStringList levels;
    // Without this chain 1200 would find no parent and land at the top, as in the row 0,5,1200.
    for (int level = 0; level <= 998; ++level) {
        levels << QString::number(level);
    }
    levels << "1200"
           << "5000"
           << "-4";
    const std::vector<Task> flat = flatFromLevels(levels.join(','));

    const std::vector<Task> result = flattenTree(buildTreeFromFlat(flat));
    QCOMPARE(result.size(), flat.size());
    QCOMPARE(result[998].indentLevel, 998);
    QCOMPARE(result[999].indentLevel, 999);
    QCOMPARE(result[1000].indentLevel, 999);
    QCOMPARE(result[1001].indentLevel, 0);
}

void TstTaskTree::flattenTree_usesNestingNotStoredLevels() {
    // The stored levels contradict the nesting on purpose. Children are added before their parent
    // is passed on, since push_back and the initializer list take copies.
    Task a("a", "A", false, 7);
    Task b("b", "B", false, -3);
    b.children.emplace_back("c", "C", false, 1500);
    a.children.push_back(b);
    a.children.emplace_back("d", "D", false, 0);
    const std::vector<Task> tree{a, Task("e", "E", false, 4)};

    const std::vector<Task> flat = flattenTree(tree);
    QCOMPARE(levelsOf(flat), "0,1,2,1,0");
    for (const Task& task : flat) {
        QVERIFY(task.children.empty());
    }

    std::vector<Task> normalized = tree;
    normalize(normalized);
    QCOMPARE(shapeOf(normalized), "A(B(C),D),E");
}

void TstTaskTree::conversions_keepRecordsAndLeaveInputUntouched() {
    // Level 9 has no parent at depth 8, so D starts again at the top and takes E; -2 counts as 0.
    const std::vector<Task> flat = flatFromLevels("0,1,2,9,1,0,-2");
    const std::vector<Task> flatBefore = flat;

    const std::vector<Task> tree = buildTreeFromFlat(flat);
    const std::vector<Task> treeBefore = tree;
    const std::vector<Task> back = flattenTree(tree);

    QCOMPARE(back.size(), flat.size());
    for (std::size_t i = 0; i < flat.size(); ++i) {
        QVERIFY(sameRecord(back[i], flat[i]));
        QCOMPARE(flat[i].indentLevel, flatBefore[i].indentLevel);
        QVERIFY(sameRecord(flat[i], flatBefore[i]));
        QVERIFY(flat[i].children.empty());
    }
    QCOMPARE(shapeOf(tree), shapeOf(treeBefore));
    QCOMPARE(shapeOf(tree), "A(B(C)),D(E),F,G");
}

void TstTaskTree::deepTree_flattensWithoutRecursion() {
    constexpr int kDepth = 100000;
    Task chain("id" + std::to_string(kDepth - 1));
    // Built from the deepest task outwards, each step wrapping the chain in a new parent. The
    // moves matter: copying would duplicate the whole chain at every step.
    for (int i = kDepth - 2; i >= 0; --i) {
        Task parent("id" + std::to_string(i), {}, false, 999);
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    std::vector<Task> tree;
    tree.push_back(std::move(chain));

    const std::vector<Task> flat = flattenTree(tree);
    QCOMPARE(flat.size(), std::size_t(kDepth));
    // Flattening itself sets no bound: the last task gets level 99999, although its ancestors
    // store 999. The bound comes with buildTreeFromFlat below.
    QCOMPARE(flat.back().indentLevel, kDepth - 1);
    QCOMPARE(flat.back().id, "id" + std::to_string(kDepth - 1));

    normalize(tree);
    const Task* deepest = &tree.front();
    // A loop rather than shapeOf, which would recurse 100000 calls deep.
    while (!deepest->children.empty()) {
        deepest = &deepest->children.front();
    }
    QCOMPARE(deepest->indentLevel, kDepth - 1);

    // Rebuilt for storage, everything past the bound hangs at depth 999.
    const std::vector<Task> rebuilt = flattenTree(buildTreeFromFlat(flat));
    QCOMPARE(rebuilt.size(), flat.size());
    // Index 999 is the first task at the bound; the later ones become its siblings.
    QCOMPARE(rebuilt[999].indentLevel, 999);
    QCOMPARE(rebuilt.back().indentLevel, 999);
}

void TstTaskTree::lifts_mendJumpsKeepingTheirShape_data() {
    QTest::addColumn<QString>("levels");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("through");
    QTest::addColumn<QString>("mended");
    // The two numbers are row indexes, both included: 0 and 4 cover all five rows.
    QTest::newRow("in shape: nothing") << "0,1,2,1,0" << 0 << 4 << "0,1,2,1,0";
    // Row 0 goes from 2 to 0 and the rows after it follow by the same two, 3 to 1 and 2 to 0,
    // although they lie past the given range.
    QTest::newRow("first task indented") << "2,3,2,0" << 0 << 0 << "0,1,0,0";
    QTest::newRow("subtasks of an outdented task") << "0,0,2,3,2,1" << 1 << 2 << "0,0,1,2,1,1";
    QTest::newRow("children of a removed parent") << "0,2,3,2,0" << 1 << 1 << "0,1,2,1,0";
    // Row 1 goes from 3 to 1. The same two taken off row 2 would give 0, outside the parent they
    // share; it stops at 1 instead.
    QTest::newRow("shallower task after a lifted one stays beside it")
        << "0,3,2,1,0" << 1 << 1 << "0,1,1,1,0";
    // Row 2 goes from 4 to 2. Row 3 would reach 1 by the same two but is held at 2, and row 4 then
    // follows by one only, from 4 to 3.
    QTest::newRow("deepest pasted lines clamped") << "0,1,4,3,4,0" << 2 << 3 << "0,1,2,2,3,0";
    // The walk ends once nothing is carried: a jump further down is left as it was.
    QTest::newRow("rows far below are not walked") << "0,2,0,5" << 1 << 1 << "0,1,0,5";
}

void TstTaskTree::lifts_mendJumpsKeepingTheirShape() {
    QFETCH(QString, levels);
    QFETCH(int, from);
    QFETCH(int, through);
    QFETCH(QString, mended);
    std::vector<Task> flat = flatFromLevels(levels);
    // Rows are counted from the start of the list, not from the first row asked about, so each
    // serves directly as an index.
    for (const outlineshape::Lift& lift :
         outlineshape::lifts(flat.begin(), flat.end(), std::size_t(from), std::size_t(through))) {
        flat[lift.row].indentLevel = lift.level;
    }
    QCOMPARE(levelsOf(flat), mended);
}

void TstTaskTree::lifts_giveWhatASaveAndLoadGivesBack() {
    // Random outlines with jumps anywhere: mended whole, each is in shape, and storing it as a
    // tree and reading it back gives it unchanged; an outline already in shape is not touched.
    std::mt19937 random(20261218);
    for (int round = 0; round < 500; ++round) {
        std::vector<Task> flat;
        // Zero is included, so the empty outline is covered too.
        const int n = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < n; ++i) {
            flat.emplace_back("id" + std::to_string(i), "t", false,
                              std::uniform_int_distribution<int>(0, 9)(random));
        }
        outlineshape::lift(flat);
        QVERIFY(outlineshape::holds(flat.begin(), flat.end()));
        const std::vector<Task> back = flattenTree(buildTreeFromFlat(flat));
        QCOMPARE(levelsOf(back), levelsOf(flat));
        QVERIFY(outlineshape::lifts(flat.begin(), flat.end(), 0, flat.size()).empty());
    }
}

QTEST_APPLESS_MAIN(TstTaskTree)
#include "tst_task_tree.moc"
