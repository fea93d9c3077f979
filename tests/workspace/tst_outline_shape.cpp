/*
 * Runs outline commands through a WorkspaceController and checks that the task levels still
 * describe a tree. Outlines are written as text: rows split by semicolons, one dash per level, a
 * plus before the title of a folded row. One test replays a table of named commands on a chosen
 * task and compares the result with an expected outline; the other applies random commands to
 * random outlines. Both pass the current tasks to shapeFault, which answers with an empty string
 * for a good outline, so a failure prints the outline itself.
 */
#include "fakes.h"
#include "test_files.h"
#include "written_outline.h"

#include "core/records/outline_shape.h"
#include "core/storage/task_tree.h"
#include "workspace/workspace_controller.h"

#include <QtTest>

#include <random>
#include <string>
#include <vector>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Whether the outline is in shape and storing it as a tree and reading it back gives it
// unchanged; the reason when not.
QString shapeFault(const TaskList& tasks) {
    // Checked first, so that an outline with broken levels is reported as such and not as a
    // difference made by the round trip.
    if (!outlineshape::holds(tasks.begin(), tasks.end())) {
        return QStringLiteral("out of shape: ") + written(tasks);
    }
    const std::vector<Task> flat(tasks.begin(), tasks.end());
    // Building the tree uses the levels to find each task's parent, and flattening derives them
    // again from the depth. A level that skips a step, such as 0 followed by 2, has no parent at
    // level 1 to hang from.
    const std::vector<Task> back = tasktree::flattenTree(tasktree::buildTreeFromFlat(flat));
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // Only the id and the level are compared: order and depth are what the tree has to
        // preserve here.
        if (back[i].id != flat[i].id || back[i].indentLevel != flat[i].indentLevel) {
            return QStringLiteral("a save gives another outline: ") + written(tasks);
        }
    }
    return {};
}

// A workspace with a single project, whose tasks are the given outline.
struct Fixture : WrittenOutlineFixture {
    Fixture(const QString& path, const QString& outline)
        : WrittenOutlineFixture(path, {{"Projeto 1", outline}}) {}
};

} // namespace

class TstOutlineShape : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The folder belongs to the
    // test object, so the rows of the table all use the same path in it.
    void init() { QVERIFY(m_dir.isValid()); }

    void commands_keepTheOutlineInShape_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("after");
        // The first Tab takes B from level 1 to 2, one below a. The second would make it 3, two
        // below a, so it changes nothing.
        QTest::newRow("Tab goes one level below the task above, no further") << "A;-a;-B"
                                                                             << "tab tab"
                                                                             << "B"
                                                                             << "A;-a;--B";
        QTest::newRow("Tab on the first task does nothing") << "A;B"
                                                            << "tab"
                                                            << "A"
                                                            << "A;B";
        // B goes from 1 to 0 and its subtree moves by the same amount: b1 2 to 1, x 3 to 2, b2 2
        // to 1. C keeps level 1 and so becomes a child of B.
        QTest::newRow("Shift+Tab: the subtasks stay under the task") << "A;-B;--b1;---x;--b2;-C"
                                                                     << "untab"
                                                                     << "B"
                                                                     << "A;B;-b1;--x;-b2;-C";
        // With B gone, b at level 2 would sit two below A, so b and x each rise one level.
        QTest::newRow("removing a parent lifts its subtasks") << "A;-B;--b;---x;-C"
                                                              << "remove"
                                                              << "B"
                                                              << "A;-b;--x;-C";
        QTest::newRow("removing a folded parent lifts its subtasks") << "A;-+B;--b;-C"
                                                                     << "remove"
                                                                     << "B"
                                                                     << "A;-b;-C";
        QTest::newRow("removing the first task lifts what follows") << "A;-a;--x;B"
                                                                    << "remove"
                                                                    << "A"
                                                                    << "a;-x;B";
        // The new row comes in at level 0 right after B. That cuts b off from its parent, so b
        // goes from 2 to 1 under the new row and x from 3 to 2.
        QTest::newRow("a new task below an indented one with subtasks") << "A;-B;--b;---x"
                                                                        << "enter"
                                                                        << "B"
                                                                        << "A;-B;;-b;--x";
        // The first pasted line joins the title of B at position 1, giving Bx. The next lines have
        // three tabs and two, yet both end at level 2, since y can be at most one below Bx at
        // level 1.
        QTest::newRow("pasted lines deeper than the row") << "A;-B"
                                                          << "paste"
                                                          << "B"
                                                          << "A;-Bx;--y;--z";
        QTest::newRow("undo puts the subtasks back") << "A;-B;--b;-C"
                                                     << "remove undo"
                                                     << "B"
                                                     << "A;-B;--b;-C";
        QTest::newRow("redo lifts them again") << "A;-B;--b;-C"
                                               << "remove undo redo"
                                               << "B"
                                               << "A;-b;-C";
    }

    void commands_keepTheOutlineInShape() {
        QFETCH(QString, before);
        QFETCH(QString, command);
        QFETCH(QString, task);
        QFETCH(QString, after);
        Fixture f(m_dir.filePath("w.qbxdb"), before);
        QVERIFY(f.loaded());
        WorkspaceController& c = *f.controller;
        // Taken before the commands run: the id still names the same task after its level or row
        // has changed, which a row number would not.
        const std::string id = f.id(task);
        // The steps run in order on one controller, so "remove undo redo" works on a single undo
        // stack.
        for (const QString& step : command.split(QLatin1Char(' '))) {
            if (step == "tab" || step == "untab") {
                c.indent(id, step == "tab" ? 1 : -1);
            } else if (step == "remove") {
                c.removeTask(id);
            } else if (step == "enter") {
                c.addTask(c.document().rowOf(id));
            } else if (step == "paste") {
                c.pasteLines(id, {1, 1}, QStringLiteral("x\n\t\t\ty\n\t\tz"));
            } else if (step == "undo") {
                c.document().undoStack()->undo();
            } else if (step == "redo") {
                c.document().undoStack()->redo();
            }
        }
        QCOMPARE(written(c.document().currentTasks()), after);
        // The expected text alone could itself be a badly shaped outline, so the shape is checked
        // separately from the comparison above.
        QCOMPARE(shapeFault(c.document().currentTasks()), QString());
    }

    // Random outlines, random runs of every outline command (selections, folds, zoom, search,
    // undo and redo among them): after every step the outline is in shape, which is exactly
    // what a save gives back.
    void randomCommands_keepTheOutlineInShape() {
        // A fixed seed makes the sequence repeat from run to run, so a reported failure can be
        // reproduced.
        std::mt19937 random(1812);
        // Gives a number from 0 to n - 1. The distribution needs its lower bound not above its
        // upper one, so n must be at least 1; callers guard against an empty outline.
        const auto pick = [&](int n) {
            return std::uniform_int_distribution<int>(0, n - 1)(random);
        };
        for (int round = 0; round < 12; ++round) {
            QStringList items;
            int level = 0;
            const int n = 4 + pick(20);
            for (int i = 0; i < n; ++i) {
                // The first row is at 0; a later one is one deeper than the row before, level with
                // it or one shallower, never below 0. After level 2 come 3, 2 or 1, so the outline
                // starts in shape.
                level = i == 0 ? 0 : std::max(0, std::min(level + 1, level + 1 - pick(3)));
                items << QString(level, QLatin1Char('-')) + (pick(4) == 0 ? "+" : "") +
                             QStringLiteral("t%1").arg(i);
            }
            // A new file name for each round keeps the rounds apart within the shared folder.
            Fixture f(m_dir.filePath(QStringLiteral("r%1.qbxdb").arg(round)), items.join(';'));
            QVERIFY(f.loaded());
            WorkspaceController& c = *f.controller;
            QString log;
            for (int step = 0; step < 150; ++step) {
                const TaskList& tasks = c.document().currentTasks();
                const int size = static_cast<int>(tasks.size());
                std::vector<std::string> chosen;
                if (size > 0) {
                    const int first = pick(size);
                    // Picks one to three neighbouring rows without running past the end. With size
                    // 5 and first 4, min(3, 1) leaves pick(1), which is 0, so count is 1.
                    const int count = 1 + pick(std::min(3, size - first));
                    for (int r = first; r < first + count; ++r) {
                        // The ids are copied as strings, so the selection stays usable while a
                        // command changes the list it came from.
                        chosen.push_back(tasks[static_cast<std::size_t>(r)].id);
                    }
                }
                // Empty when the outline has no rows, a state the removing commands can reach. The
                // drop, paste and single fold cases test for it.
                const std::string one = chosen.empty() ? std::string() : chosen.front();
                const int kind = pick(16);
                // Logged before the command runs, so the last number in a failure message is the
                // command that caused it.
                log += QString::number(kind) + ' ';
                switch (kind) {
                case 0:
                    // An empty outline has no row to insert after, and pick(0) would break its
                    // precondition, hence nullopt.
                    c.addTask(size > 0 ? std::optional<int>(pick(size)) : std::nullopt, pick(3));
                    break;
                case 1:
                    c.removeRows(chosen);
                    break;
                case 2:
                case 3:
                    c.indentRows(chosen, kind == 2 ? 1 : -1);
                    break;
                case 4:
                    c.moveRows(chosen, pick(2) == 0 ? -1 : 1);
                    break;
                case 5:
                    if (!one.empty()) {
                        // The target may also be the position after the last row, hence size + 1.
                        // The level is picked without regard to the neighbours, so the command has
                        // to fit it in.
                        c.dropTask(one, pick(size + 1), pick(6));
                    }
                    break;
                case 6:
                    if (!one.empty()) {
                        // Zero to three tabs before q and r ask for levels that may skip steps,
                        // such as p followed directly by three tabs.
                        c.pasteLines(one, {0, 0},
                                     QStringLiteral("p\n%1q\n%2r")
                                         .arg(QString(pick(4), '\t'), QString(pick(4), '\t')));
                    }
                    break;
                case 7:
                    if (!chosen.empty()) {
                        c.cutRows(chosen);
                    }
                    break;
                case 8:
                    if (!one.empty()) {
                        c.navigation().toggleFold(one);
                    }
                    break;
                case 9:
                    c.navigation().toggleFoldAll();
                    break;
                case 10:
                    pick(2) == 0 ? c.navigation().zoomInto(one) : c.navigation().zoomOut();
                    break;
                case 11:
                    // Half of the time the query is cleared, so later commands run both with a
                    // search and without.
                    c.navigation().setSearchQuery(pick(2) == 0 ? QStringLiteral("t1") : QString());
                    break;
                case 12:
                    c.toggleRows(chosen);
                    break;
                case 13:
                case 14:
                    // Two of the sixteen kinds undo and one redoes, so the history tends to be
                    // walked back and then changed by new commands.
                    c.document().undoStack()->undo();
                    break;
                default:
                    c.document().undoStack()->redo();
                    break;
                }
                // Checked after each step and not once per round, because a later command could
                // mend a bad outline and hide the fault.
                const QString fault = shapeFault(c.document().currentTasks());
                if (!fault.isEmpty()) {
                    // The log and the reason go in with one arg call, so a percent sign in one of
                    // them is not taken for a place marker.
                    QFAIL(qPrintable(
                        QStringLiteral("round %1, steps %2: %3").arg(round).arg(log, fault)));
                }
            }
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TstOutlineShape)
#include "tst_outline_shape.moc"
