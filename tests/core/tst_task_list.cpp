/*
 * Checks TaskList, a list kept in blocks that copies share, by making the same edits on it and on
 * a plain std::vector<Task> and comparing the two. A data row holds a script; parseScript() turns
 * it into steps, apply() carries each step out on both sides, and verify() compares the results.
 * Copies taken before an edit are verified after it, which shows that shared blocks are not
 * written through. Further tests look at how many rows stay shared after an edit, at the levels
 * and flags held in a row's shape, and at building a list from runs.
 */
#include "core/records/task_list.h"

#include <QtTest>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace quillbox;

namespace {

// The caller's counter runs on across calls, so ids and titles do not repeat within a test and a
// row in the wrong place is noticed. It also sets the other fields: counter 7 gives a completed
// task at level 3.
std::vector<Task> freshTasks(std::size_t count, std::size_t& counter) {
    std::vector<Task> tasks;
    for (std::size_t i = 0; i < count; ++i, ++counter) {
        const std::string n = std::to_string(counter);
        // Titles longer than the short-string buffer, so copies really allocate.
        tasks.emplace_back("id-" + n, "a task title of some length " + n, counter % 7 == 0,
                           static_cast<std::int64_t>(counter % 4));
    }
    return tasks;
}

bool same(const Task& a, const Task& b) {
    return a.id == b.id && a.title == b.title && a.completed == b.completed &&
           a.indentLevel == b.indentLevel && a.collapsed == b.collapsed;
}

// Everything a reader can see of the list against the flat reference, and the blocks' shape.
void verify(const TaskList& list, const std::vector<Task>& expected, bool everyWay = true) {
    // A failed check returns from verify() alone, so callers that go on have to ask
    // QTest::currentTestFailed(). The size is compared first because the code below uses the
    // list's row numbers as indexes into expected.
    QCOMPARE(list.size(), expected.size());
    QCOMPARE(list.empty(), expected.empty());
    std::size_t i = 0;
    for (const Task& task : list) {
        QVERIFY2(i < expected.size() && same(task, expected[i]), qPrintable(QString::number(i)));
        ++i;
    }
    QCOMPARE(i, expected.size());
    // The shapes kept beside the records, walked and looked up, against the records themselves.
    const auto shapeOf = [](TaskList::RowShape shape, const Task& task) {
        return shape.level() == task.indentLevel && shape.collapsed() == task.collapsed &&
               shape.completed() == task.completed;
    };
    std::size_t visited = 0;
    // expected.size() stands for "no wrong row". A mismatch, or a row out of turn, stores its
    // number and returns false, which ends the walk; visited then tells whether the walk covered
    // the whole list.
    std::size_t wrong = expected.size();
    list.visitShapes(0, list.size(), [&](std::size_t row, TaskList::RowShape shape) {
        if (row != visited || !shapeOf(shape, expected[row])) {
            wrong = row;
            return false;
        }
        ++visited;
        return true;
    });
    QVERIFY2(wrong == expected.size(), qPrintable(QString::number(wrong)));
    QCOMPARE(visited, expected.size());
    for (std::size_t k = 0; k < expected.size(); k += 53) {
        QVERIFY(shapeOf(list.shapeAt(k), expected[k]));
    }
    const std::vector<std::size_t> blocks = list.blockSizes();
    QCOMPARE(std::accumulate(blocks.begin(), blocks.end(), std::size_t{0}), expected.size());
    for (const std::size_t size : blocks) {
        QVERIFY(size > 0 && size <= TaskList::kMaxBlock);
    }
    // Callers that pass false stop here, with order, shapes and block sizes checked but not the
    // indexed, backward and jumping reads.
    if (!everyWay) {
        return;
    }
    for (i = 0; i < expected.size(); ++i) {
        QVERIFY2(same(list[i], expected[i]), qPrintable(QString::number(i)));
    }
    // Backwards, and by jumps from either end, across block boundaries.
    for (auto it = list.end(); it != list.begin();) {
        --it;
        QVERIFY(same(*it, expected[it.index()]));
    }
    const auto n = static_cast<std::ptrdiff_t>(expected.size());
    // Three ways to reach the same row: for k = 37 the last one goes to row 18 and then reads 19
    // further on.
    for (std::ptrdiff_t k = 0; k < n; k += 37) {
        QVERIFY(same(*(list.begin() + k), expected[static_cast<std::size_t>(k)]));
        QVERIFY(same(*(list.end() - (n - k)), expected[static_cast<std::size_t>(k)]));
        QVERIFY(same((list.begin() + k / 2)[k - k / 2], expected[static_cast<std::size_t>(k)]));
        QCOMPARE(list.end() - (list.begin() + k), n - k);
    }
    if (!expected.empty()) {
        QVERIFY(same(list.front(), expected.front()));
        QVERIFY(same(list.back(), expected.back()));
    }
}

// One step of a script: i<pos>x<count> inserts fresh tasks, e<pos>x<count> erases,
// t<pos>x<count> takes out, v<pos>x<count>><to> moves rows (taken, then inserted at `to` of
// what is left), m<pos> changes a task, p<count> appends one by one, c clears.
struct Step {
    char op = 0;
    std::size_t pos = 0;
    // For an r step this is the distance between changed rows, not how many there are, and it must
    // not be 0 or the walk would not end.
    std::size_t count = 0;
    std::size_t to = 0;
};

// A number left out reads as 0, since value() gives an empty string past the end of the parts.
// "v100x50>600" becomes op v, pos 100, count 50 and to 600.
std::vector<Step> parseScript(const QString& script) {
    std::vector<Step> steps;
    for (const QString& word : script.split(' ', Qt::SkipEmptyParts)) {
        Step step;
        step.op = word.front().toLatin1();
        const QStringList parts = word.mid(1).split(QRegularExpression("[x>]"));
        step.pos = parts.value(0).toULongLong();
        step.count = parts.value(1).toULongLong();
        step.to = parts.value(2).toULongLong();
        // The single number of a p step is parsed as a position but means a count: p600 appends
        // 600 tasks.
        if (step.op == 'p') {
            step.count = step.pos;
        }
        steps.push_back(step);
    }
    return steps;
}

// Carries out one step on both sides, which must hold the same rows beforehand. Positions have to
// lie within the list as it stands at that step, not as the script found it at the start.
void apply(const Step& step, TaskList& list, std::vector<Task>& expected, std::size_t& counter) {
    const auto at = [](std::size_t pos) { return static_cast<std::ptrdiff_t>(pos); };
    switch (step.op) {
    case 'i': {
        std::vector<Task> added = freshTasks(step.count, counter);
        expected.insert(expected.begin() + at(step.pos), added.begin(), added.end());
        list.insert(list.begin() + at(step.pos), std::move(added));
        break;
    }
    case 'e':
        expected.erase(expected.begin() + at(step.pos),
                       expected.begin() + at(step.pos + step.count));
        list.erase(list.begin() + at(step.pos), list.begin() + at(step.pos + step.count));
        break;
    case 't':
    case 'v': {
        // Set aside before the erase: it is what take() must return and, for a move, what goes
        // back into the reference.
        const std::vector<Task> slice(expected.begin() + at(step.pos),
                                      expected.begin() + at(step.pos + step.count));
        expected.erase(expected.begin() + at(step.pos),
                       expected.begin() + at(step.pos + step.count));
        std::vector<Task> taken = list.take(step.pos, step.count);
        QCOMPARE(taken.size(), slice.size());
        for (std::size_t k = 0; k < slice.size(); ++k) {
            QVERIFY(same(taken[k], slice[k]));
        }
        if (step.op == 'v') {
            // The target counts only the rows left after the take. For v0x1>949 on 1000 rows, 999
            // are left and the row lands with 50 behind it.
            expected.insert(expected.begin() + at(step.to), slice.begin(), slice.end());
            list.insert(list.begin() + at(step.to), std::move(taken));
        }
        break;
    }
    case 'm': {
        // Every field a row's shape holds, changed after mutableAt() has returned.
        Task& task = list.mutableAt(step.pos);
        for (Task* changed : {&task, &expected[step.pos]}) {
            changed->title += " (changed)";
            changed->completed = !changed->completed;
            changed->collapsed = !changed->collapsed;
            changed->indentLevel = (changed->indentLevel + 1) % 5;
        }
        break;
    }
    case 'r': {
        // Every count-th row from pos on, in one walk.
        std::vector<int> rows;
        for (std::size_t r = step.pos; r < expected.size(); r += step.count) {
            rows.push_back(static_cast<int>(r));
            expected[r].completed = !expected[r].completed;
        }
        for (const int r : rows) {
            expected[static_cast<std::size_t>(r)].collapsed = true;
        }
        list.changeRows(rows, [](Task& task) {
            task.completed = !task.completed;
            task.collapsed = true;
        });
        break;
    }
    case 'p':
        for (Task& task : freshTasks(step.count, counter)) {
            // The copy has to come before the move, which may leave the task's strings empty.
            expected.push_back(task);
            list.push_back(std::move(task));
        }
        break;
    case 'c':
        expected.clear();
        list.clear();
        break;
    default:
        QFAIL("unknown step");
    }
}

} // namespace

class TstTaskList : public QObject {
    Q_OBJECT

private slots:
    void edits_matchFlatList_copiesUnchanged_data();
    void edits_matchFlatList_copiesUnchanged();
    void randomEdits_matchFlatList();
    void edit_copiesOnlyTheBlockItTouches();
    void rowShape_holdsLevelAndFlags_data();
    void rowShape_holdsLevelAndFlags();
    void fromRuns_keepsOrderAndBlockRules_data();
    void fromRuns_keepsOrderAndBlockRules();
};

void TstTaskList::edits_matchFlatList_copiesUnchanged_data() {
    QTest::addColumn<int>("initial");
    QTest::addColumn<QString>("script");

    // 1000 tasks are made into six blocks starting at 0, 166, 333, 500, 666 and 833.
    QTest::newRow("append one by one") << 0 << "p600 m0 m599";
    QTest::newRow("insert into a full block") << 256 << "i100x1 i0x1 i258x1";
    QTest::newRow("insert a long run in the middle") << 1000 << "i500x700 m1199 e400x900";
    QTest::newRow("insert at block boundaries") << 1000 << "i166x1 i168x1 i0x3 i1005x4";
    QTest::newRow("insert into an empty list") << 0 << "i0x1 i0x600 c i0x2";
    QTest::newRow("erase within a block") << 1000 << "e10x5 e0x1 e992x2";
    // Rows 166 to 332 are the second block. The next step then removes rows 0 to 165, the whole
    // first block.
    QTest::newRow("erase exactly one block") << 1000 << "e166x167 e0x166";
    QTest::newRow("erase across blocks") << 1000 << "e100x500 e0x1 e398x1";
    // The first step leaves 17 rows of the second block's 167, and the second step leaves 16 of
    // the first block's 166.
    QTest::newRow("erase until a block merges") << 1000 << "e170x150 e0x150 e10x10";
    QTest::newRow("erase everything, then insert") << 1000 << "e0x1000 i0x3 p300";
    QTest::newRow("erase the last task, one by one") << 300 << "e299x1 e298x1 e297x1";
    QTest::newRow("take out across blocks") << 1000 << "t300x400 t0x1 t598x1";
    QTest::newRow("change tasks in several blocks") << 1000 << "m0 m165 m166 m999 m500 m500";
    QTest::newRow("change rows in one walk") << 1000 << "r0x7 r165x1 r999x1 e100x300 i5x400 r3x250";
    QTest::newRow("move rows down and up") << 1000 << "v100x50>600 v700x200>0 v0x1>949";
}

void TstTaskList::edits_matchFlatList_copiesUnchanged() {
    QFETCH(int, initial);
    QFETCH(QString, script);
    std::size_t counter = 0;
    std::vector<Task> expected = freshTasks(static_cast<std::size_t>(initial), counter);
    TaskList list(expected);
    verify(list, expected);
    for (const Step& step : parseScript(script)) {
        // A copy taken before the step, as a save's snapshot is: the step must not reach it.
        const TaskList copy = list;
        const std::vector<Task> copyExpected = expected;
        apply(step, list, expected, counter);
        verify(list, expected);
        verify(copy, copyExpected);
        // The checks in apply() and verify() return only from those functions. Without this stop
        // the next step would run on two lists that no longer agree.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

void TstTaskList::randomEdits_matchFlatList() {
    std::mt19937 rng(17);
    std::size_t counter = 0;
    std::vector<Task> expected = freshTasks(2000, counter);
    TaskList list(expected);
    std::vector<std::pair<TaskList, std::vector<Task>>> copies;
    // Gives a number from 0 to n - 1. n must not be 0, as n - 1 would wrap round.
    const auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    for (int round = 0; round < 1500; ++round) {
        if (round % 100 == 0) {
            copies.emplace_back(list, expected);
        }
        const std::size_t n = expected.size();
        Step step;
        // Long runs now and then, single rows mostly; the size wanders between about 500 and
        // 4000.
        const std::size_t run = below(10) == 0 ? 1 + below(400) : 1 + below(3);
        // Below 500 rows only the two insert cases can come up. An erase takes at most 400 rows
        // from 500 or more, so at least 100 stay and below(n) has a row to choose.
        switch (below(n < 500 ? 2 : n > 4000 ? 4 : 6)) {
        case 0:
        case 1:
            step = {'i', below(n + 1), run};
            break;
        case 2:
            step = {'e', below(n), 0};
            // Cuts the run at the list's end: from row 998 of 1000, a run of 3 becomes 2.
            step.count = std::min(run, n - step.pos);
            break;
        case 3:
            step = {'v', below(n), 0};
            step.count = std::min(run, n - step.pos);
            // The + 1 allows a move to the very end of what is left. With 1000 rows and 50 of them
            // taken, the target is 0 to 950.
            step.to = below(n - step.count + 1);
            break;
        default:
            step = {'m', below(n), 0};
            break;
        }
        apply(step, list, expected, counter);
        verify(list, expected, round % 50 == 0);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    verify(list, expected);
    // Hides the helper of the same name and leaves collapsed out. The flat comparison uses this
    // lambda too, so both sides answer the same question.
    const auto same = [](const Task& x, const Task& y) {
        return x.id == y.id && x.title == y.title && x.completed == y.completed &&
               x.indentLevel == y.indentLevel;
    };
    const auto sameFlat = [&](const std::vector<Task>& x, const std::vector<Task>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), same);
    };
    for (const auto& [copy, copyExpected] : copies) {
        verify(copy, copyExpected);
        QCOMPARE(list.equals(copy, same), sameFlat(expected, copyExpected));
    }
    // Equal content held in other blocks, split otherwise (a list read from a file), and in a
    // block copied by an edit that was then undone.
    QVERIFY(list.equals(TaskList(expected), same));
    QVERIFY(TaskList(expected).equals(list, same));
    TaskList edited = list;
    const std::size_t middle = expected.size() / 2;
    edited.mutableAt(middle).title += "!";
    QVERIFY(!list.equals(edited, same));
    QVERIFY(!edited.equals(list, same));
    // Putting the title back makes the contents equal again while the block stays a separate one,
    // so equals() has to compare the tasks and cannot go by shared blocks alone.
    edited.mutableAt(middle).title = expected[middle].title;
    QVERIFY(list.equals(edited, same));
}

void TstTaskList::edit_copiesOnlyTheBlockItTouches() {
    std::size_t counter = 0;
    TaskList list(freshTasks(2000, counter));
    const TaskList copy = list;
    const auto sharedRows = [&] {
        std::size_t shared = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            shared += list.sharesBlockWith(copy, i, i) ? 1 : 0;
        }
        return shared;
    };
    QCOMPARE(sharedRows(), std::size_t{2000});

    list.mutableAt(1000).title = "changed";
    QVERIFY(!list.sharesBlockWith(copy, 1000, 1000));
    const std::size_t shared = sharedRows();
    // Changing one task may end the sharing of one block only, and no block has more than
    // kMaxBlock rows.
    QVERIFY(shared < 2000 && shared >= 2000 - TaskList::kMaxBlock);
    QCOMPARE(copy[1000].title, std::string("a task title of some length 1000"));

    // The block is this list's own now: further edits change it in place.
    const Task* held = &list[1001];
    list.mutableAt(1001).title = "again";
    list.mutableAt(1000).title = "and again";
    // Copying the block again would have moved row 1001 to another address.
    QCOMPARE(&list[1001], held);
    QCOMPARE(sharedRows(), shared);

    // A copy of a copy shares everything until either is changed.
    TaskList second = copy;
    second.erase(second.begin() + 10);
    // After the erase each later row sits one index lower than in copy, so 1998 pairs with 1999.
    // Rows 10 and 11 are the same task too, but in the block that the erase had to copy.
    QVERIFY(second.sharesBlockWith(copy, 1999 - 1, 1999));
    QVERIFY(!second.sharesBlockWith(copy, 10, 11));
    QCOMPARE(copy.size(), std::size_t{2000});
}

void TstTaskList::rowShape_holdsLevelAndFlags_data() {
    QTest::addColumn<qint64>("level");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<qint64>("held");
    // 2^29 - 1, or 536870911. Together with the lowest level, -2^29, this is the range of a signed
    // 30-bit number; a level past either end is held as that end.
    constexpr qint64 kDeepest = (qint64{1} << 29) - 1;
    QTest::newRow("top, plain") << qint64{0} << false << false << qint64{0};
    QTest::newRow("folded") << qint64{3} << true << false << qint64{3};
    QTest::newRow("completed") << qint64{1} << false << true << qint64{1};
    QTest::newRow("both") << qint64{2} << true << true << qint64{2};
    QTest::newRow("below zero") << qint64{-3} << true << false << qint64{-3};
    QTest::newRow("deepest held") << kDeepest << false << true << kDeepest;
    QTest::newRow("deeper, saturated") << (qint64{1} << 40) << true << true << kDeepest;
    QTest::newRow("far below, saturated")
        << std::numeric_limits<qint64>::min() << false << true << -kDeepest - 1;
}

void TstTaskList::rowShape_holdsLevelAndFlags() {
    QFETCH(qint64, level);
    QFETCH(bool, collapsed);
    QFETCH(bool, completed);
    QFETCH(qint64, held);
    Task task("a", "title", completed, level);
    task.collapsed = collapsed;
    const TaskList::RowShape shape(task);
    QCOMPARE(shape.level(), held);
    QCOMPARE(shape.collapsed(), collapsed);
    QCOMPARE(shape.completed(), completed);
}

void TstTaskList::fromRuns_keepsOrderAndBlockRules_data() {
    QTest::addColumn<std::vector<std::size_t>>("runs");
    constexpr std::size_t kRun = TaskList::kRunSize;
    QTest::newRow("none") << std::vector<std::size_t>{};
    // Empty runs must leave no empty block behind, since verify() requires every block to hold at
    // least one row.
    QTest::newRow("one empty run") << std::vector<std::size_t>{0};
    QTest::newRow("one short run") << std::vector<std::size_t>{5};
    QTest::newRow("full runs, a short last one joins the one before")
        << std::vector<std::size_t>{kRun, kRun, 3};
    QTest::newRow("full runs, a last one long enough stays") << std::vector<std::size_t>{kRun, 100};
    QTest::newRow("empty runs at the end") << std::vector<std::size_t>{kRun, 7, 0, 0};
    QTest::newRow("a run too long is re-cut") << std::vector<std::size_t>{kRun, 700};
    QTest::newRow("a short run before the last is re-cut")
        << std::vector<std::size_t>{10, kRun, kRun};
}

void TstTaskList::fromRuns_keepsOrderAndBlockRules() {
    QFETCH(std::vector<std::size_t>, runs);
    std::size_t counter = 0;
    std::vector<std::vector<Task>> given;
    std::vector<Task> expected;
    for (const std::size_t size : runs) {
        given.push_back(freshTasks(size, counter));
        // Copied before fromRuns() is handed the runs by move. Joined one after another, they give
        // the order the list has to keep.
        expected.insert(expected.end(), given.back().begin(), given.back().end());
    }
    const TaskList list = TaskList::fromRuns(std::move(given));
    verify(list, expected);
    // No block so small that an edit would merge it at once, unless it is the only one.
    const std::vector<std::size_t> blocks = list.blockSizes();
    for (const std::size_t size : blocks) {
        // A list of one block may be shorter, as with the single run of 5. An empty list passes
        // without a check here if it has no blocks, which verify() has already made sure of.
        QVERIFY(blocks.size() == 1 || size >= TaskList::kMaxBlock / 4);
    }
}

QTEST_APPLESS_MAIN(TstTaskList)
#include "tst_task_list.moc"
