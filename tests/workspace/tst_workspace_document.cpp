// The document's mutators on their own, without the controller: the list models stay
// consistent, stored changes report modified(), and exactly the outlines that changed count
// as changed (a save re-encodes only those, so one left out would never reach the file).
// The projects' figures, kept as tasks change, match a count of the tasks, and the sidebar
// hears of exactly the rows whose figure or name changed.

#include "undo_cases.h"

#include "workspace/workspace_document.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

using Change = std::function<void(WorkspaceDocument&)>;

// Projects as "P*: 0A 1a | Q: 0x", the selected one starred.
QString describe(const WorkspaceDocument& document) {
    QStringList out;
    for (std::size_t i = 0; i < document.projects().size(); ++i) {
        const Project& project = document.projects()[i];
        const bool selected = static_cast<int>(i) == document.selectedIndex();
        // A project without tasks would end in the space after its colon. Trimming makes that
        // "R:", so the joined text reads "R: | P*: ...".
        out << (QString::fromStdString(project.name) +
                (selected ? QStringLiteral("*: ") : QStringLiteral(": ")) + render(project.tasks))
                   .trimmed();
    }
    return out.join(QStringLiteral(" | "));
}

using Revisions = std::vector<std::pair<std::string, std::uint64_t>>;

// Taken before a change and handed to touchedSince afterwards. Keyed by id, since a change may
// move a project to another index.
Revisions revisionsOf(const WorkspaceDocument& document) {
    Revisions out;
    for (const Project& project : document.projects()) {
        out.emplace_back(project.id, document.outlineRevision(project.id));
    }
    return out;
}

// Ids of the projects whose outline revision moved since `before` was read.
QString touchedSince(const WorkspaceDocument& document, const Revisions& before) {
    QStringList out;
    // Walks the earlier snapshot, so a project added since is never listed, and one removed since
    // is still asked for by id. The ids come out in the old project order, whatever the order is
    // now.
    for (const auto& [id, revision] : before) {
        if (document.outlineRevision(id) != revision) {
            out << QString::fromStdString(id);
        }
    }
    return out.join(QLatin1Char(' '));
}

// Each project's figures as kept against a fresh count, "done/total" when they differ.
QString figureMismatches(const WorkspaceDocument& document) {
    // An empty result means every figure matches. Going by index also catches a figure left at its
    // old position after projects were inserted, taken or reordered.
    QStringList out;
    for (std::size_t i = 0; i < document.projects().size(); ++i) {
        const Progress kept = document.projectProgress(static_cast<int>(i));
        const Progress counted = WorkspaceDocument::progressOf(document.projects()[i].tasks);
        if (kept.done != counted.done || kept.total != counted.total) {
            out << QStringLiteral("%1: %2/%3 kept, %4/%5 counted")
                       .arg(i)
                       .arg(kept.done)
                       .arg(kept.total)
                       .arg(counted.done)
                       .arg(counted.total);
        }
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

class TstWorkspaceDocument : public QObject {
    Q_OBJECT
private slots:
    void mutators_keepModelsAndRevisionsInStep_data();
    void mutators_keepModelsAndRevisionsInStep();
    void setCollapsed_foldsExactlyTheNamedTasks_data();
    void setCollapsed_foldsExactlyTheNamedTasks();
    void rowOf_taskLookedForInVain_foundOnceItsOutlineHasIt();
};

void TstWorkspaceDocument::mutators_keepModelsAndRevisionsInStep_data() {
    // The test fetches these columns by name, and row() must stream its values in the order they
    // are added here.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("touched"); // project ids, in project order
    // Project rows the sidebar is told to repaint ("first-last" per signal); null: not checked
    // (selection and project list changes repaint the list anyway).
    QTest::addColumn<QString>("told");

    // Leaving out `told` gives a null string, which skips the signal check. Passing "" gives an
    // empty but non-null one, which demands that no row was repainted.
    const auto row = [](const char* name, Change change, const char* after, bool modified,
                        const char* touched, const char* told = nullptr) {
        QTest::newRow(name) << std::move(change) << QString::fromUtf8(after) << modified
                            << QString::fromUtf8(touched)
                            << (told ? QString::fromUtf8(told) : QString());
    };
    using D = WorkspaceDocument;
    row(
        "insert tasks", [](D& d) { d.insertTasks(1, outline("0n 1*m")); },
        "P*: 0A 0n 1*m 1a 1b 0B 0C | Q: 0x", true, "p", "0-0");
    // P has five tasks, so index 99 is clamped to 5 and the new task lands after C.
    row(
        "insert past the end appends", [](D& d) { d.insertTasks(99, outline("0n")); },
        "P*: 0A 1a 1b 0B 0C 0n | Q: 0x", true, "p");
    // The arguments are a first index and a count: 1 and 2 remove a and b. Neither was done, yet
    // row 0 is told because the total fell.
    row(
        "erase tasks", [](D& d) { d.eraseTasks(1, 2); }, "P*: 0A 0B 0C | Q: 0x", true, "p", "0-0");
    row(
        "erase a completed task",
        [](D& d) {
            // Completing b gives the first "0-0" and erasing it at index 2 gives the second. The
            // erase has to lower the done figure as well as the total.
            d.setTaskFields(Task("t-b", "b", true, 1));
            d.eraseTasks(2, 1);
        },
        "P*: 0A 1a 0B 0C | Q: 0x", true, "p", "0-0 0-0");
    // Only index 4 exists in the range asked for, so just C goes.
    row(
        "erase clamped to the end", [](D& d) { d.eraseTasks(4, 5); }, "P*: 0A 1a 1b 0B | Q: 0x",
        true, "p");
    row(
        "fields of a selected task", [](D& d) { d.setTaskFields(Task("t-B", "B2", true, 1)); },
        "P*: 0A 1a 1b 1*B2 0C | Q: 0x", true, "p", "0-0");
    // The outline must be saved again, but neither done nor total moved, so the sidebar hears
    // nothing.
    row(
        "a title typed", [](D& d) { d.setTaskFields(Task("t-B", "Bx", false, 0)); },
        "P*: 0A 1a 1b 0Bx 0C | Q: 0x", true, "p", "");
    row(
        "a level changed", [](D& d) { d.setTaskFields(Task("t-B", "B", false, 1)); },
        "P*: 0A 1a 1b 1B 0C | Q: 0x", true, "p", "");
    // The task is found by its id in a project that is not selected. Q's revision moves and row 1
    // is told, while P stays untouched.
    row(
        "fields of another project's task",
        [](D& d) { d.setTaskFields(Task("q-x", "y", true, 0)); }, "P*: 0A 1a 1b 0B 0C | Q: 0*y",
        true, "q", "1-1");
    row(
        "several fields at once",
        [](D& d) {
            // Two tasks of one project change in one call, and the sidebar gets a single signal
            // for them rather than one per task.
            d.setTasksFields({Task("t-A", "A", true, 0), Task("t-C", "C", true, 1)});
        },
        "P*: 0*A 1a 1b 0B 1*C | Q: 0x", true, "p", "0-0");
    row(
        "fields of an unknown task", [](D& d) { d.setTaskFields(Task("none", "y", true, 0)); },
        "P*: 0A 1a 1b 0B 0C | Q: 0x", false, "");
    // A moves with its deeper tasks a and b, and one step down carries the whole block past B.
    row(
        "move a block down", [](D& d) { d.moveBlock("t-A", +1); }, "P*: 0B 0A 1a 1b 0C | Q: 0x",
        true, "p", "");
    // Folding does not show in the rendered tasks, so the moved revision and modified() are what
    // prove that it was recorded.
    row(
        "fold",
        [](D& d) {
            d.setCollapsed({{"t-A", true}});
        },
        "P*: 0A 1a 1b 0B 0C | Q: 0x", true, "p", "");
    // C is already last, so nothing moves, and a change without effect must not report modified().
    row(
        "move at the bottom", [](D& d) { d.moveBlock("t-C", +1); }, "P*: 0A 1a 1b 0B 0C | Q: 0x",
        false, "");
    // The selection stays on P, whose index goes from 0 to 1. P and Q only shifted, so their
    // revisions must not move.
    row(
        "insert a project before the selected", [](D& d) { d.insertProject(0, Project("r", "R")); },
        "R: | P*: 0A 1a 1b 0B 0C | Q: 0x", true, "");
    // R arrives with one of its two tasks done. Its figure has to be counted on insertion and
    // placed at index 1, pushing Q's to index 2.
    row(
        "insert a project with completed tasks",
        [](D& d) { d.insertProject(1, Project("r", "R", outline("0*r 0s", "r-"))); },
        "P*: 0A 1a 1b 0B 0C | R: 0*r 0s | Q: 0x", true, "");
    // The order is swapped and only Q's tasks differ. P comes back with an equal outline, so it
    // does not count as changed, and the selection follows it to index 1.
    row(
        "replace with another writer's version",
        [](D& d) {
            std::vector<Project> merged;
            merged.emplace_back("q", "Q", outline("0*x 0*y", "q-"));
            merged.emplace_back("p", "P", outline("0A 1a 1b 0B 0C"));
            d.replaceContent(std::move(merged), {}, std::nullopt, true);
        },
        "Q: 0*x 0*y | P*: 0A 1a 1b 0B 0C", true, "q");
    // P and Q keep their rows, and only Q's figure changes, hence "1-1". R's arrival must not add
    // a dataChanged signal of its own.
    row(
        "another writer added a project at the end",
        [](D& d) {
            std::vector<Project> merged;
            merged.emplace_back("p", "P", outline("0A 1a 1b 0B 0C"));
            merged.emplace_back("q", "Q", outline("0*x", "q-"));
            merged.emplace_back("r", "R", outline("0*r 0s", "r-"));
            d.replaceContent(std::move(merged), {}, std::nullopt, true);
        },
        "P*: 0A 1a 1b 0B 0C | Q: 0*x | R: 0*r 0s", true, "q", "1-1");
    row(
        "a held project keeps its count where the merge moved it",
        [](D& d) {
            // This edit moves P's revision before the merge, which is why p is listed beside q.
            // The merge then shifts P from index 0 to 1, and its figure, now with one task done,
            // has to move along.
            d.setTaskFields(Task("t-B", "B", true, 0));
            std::vector<Project> merged;
            merged.emplace_back("q", "Q", outline("0*x 0*y", "q-"));
            merged.emplace_back("p", "P", outline("0A 1a 1b 0*B 0C"));
            const std::vector<int> held{-1, 0};
            d.replaceContent(std::move(merged), {}, std::nullopt, true, &held);
        },
        "Q: 0*x 0*y | P*: 0A 1a 1b 0*B 0C", true, "p q");
    // Q slides from index 1 to 0 and becomes selected. The empty `touched` also requires that
    // asking for P's revision still gives the old value once P is gone.
    row(
        "take the selected project", [](D& d) { d.takeProject(0); }, "Q*: 0x", true, "");
    // With index 1 gone, the selection has to fall back to index 0 instead of pointing past the
    // end.
    row(
        "take the last project while it is selected",
        [](D& d) {
            d.selectProject(1);
            d.takeProject(1);
        },
        "P*: 0A 1a 1b 0B 0C", true, "");
    // A name is a stored change, but it leaves the outline's revision alone.
    row(
        "rename a project", [](D& d) { d.setProjectName("q", "Q2"); },
        "P*: 0A 1a 1b 0B 0C | Q2: 0x", true, "");
    // Selecting is not a stored change, so modified() must stay silent, here and when a project is
    // shown by id.
    row(
        "select", [](D& d) { d.selectProject(1); }, "P: 0A 1a 1b 0B 0C | Q*: 0x", false, "");
    row(
        "show", [](D& d) { d.showProject("q"); }, "P: 0A 1a 1b 0B 0C | Q*: 0x", false, "");
    // Notes are tracked apart from outlines: the document is modified, but no outline revision
    // moves.
    row(
        "note", [](D& d) { d.insertNote("q", 0, Note("n")); }, "P*: 0A 1a 1b 0B 0C | Q: 0x", true,
        "");
    row(
        "change a note",
        [](D& d) {
            // Reading the JSON between the two steps makes it hold "one". The replacement then has
            // to refresh it, or the test's later comparison with a fresh serialization fails.
            d.insertNote("q", 0, Note("n", "one"));
            (void)d.notesJson();
            d.replaceNote("q", Note("n", "two"));
        },
        "P*: 0A 1a 1b 0B 0C | Q: 0x", true, "");
    row(
        "erase a note",
        [](D& d) {
            d.insertNote("q", 0, Note("n", "one"));
            (void)d.notesJson();
            d.eraseNote("q", "n");
        },
        "P*: 0A 1a 1b 0B 0C | Q: 0x", true, "");
    row(
        "drop a notes entry", [](D& d) { d.eraseNotesEntry("p"); }, "P*: 0A 1a 1b 0B 0C | Q: 0x",
        true, "");
}

void TstWorkspaceDocument::mutators_keepModelsAndRevisionsInStep() {
    QFETCH(Change, change);
    QFETCH(QString, after);
    QFETCH(bool, modified);
    QFETCH(QString, touched);
    QFETCH(QString, told);

    WorkspaceDocument document;
    // Both testers are attached before loading, so they check the signals of the load as well as
    // those of the change. In QtTest mode a broken model rule fails the running test.
    QAbstractItemModelTester outlineTester(document.outlineModel(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester projectTester(document.projectModel(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Every row starts from here: P at index 0 with five open tasks, Q at index 1 with one. The
    // rows address tasks by id, such as t-B in P and q-x in Q.
    std::vector<Project> projects;
    projects.emplace_back("p", "P", outline("0A 1a 1b 0B 0C"));
    projects.emplace_back("q", "Q", outline("0x", "q-"));
    document.finishLoading(std::move(projects), {}, std::nullopt);
    QVERIFY(!document.isLoading());
    QCOMPARE(figureMismatches(document), QString());

    document.currentNotes();    // the selected project's (empty) notes entry
    (void)document.notesJson(); // made before the change: the change must not find it stale
    // The snapshot and the spies come after loading, so only what the change itself does is
    // measured.
    const Revisions revisions = revisionsOf(document);
    QSignalSpy modifiedSpy(&document, &WorkspaceDocument::modified);
    QSignalSpy toldSpy(document.projectModel(), &QAbstractItemModel::dataChanged);
    change(document);
    QCOMPARE(describe(document), after);
    // Only whether it was reported matters, as some rows run several mutators and may emit more
    // than once.
    QCOMPARE(modifiedSpy.count() > 0, modified);
    QCOMPARE(touchedSince(document, revisions), touched);
    QCOMPARE(figureMismatches(document), QString());
    // Compares the JSON the document hands out with one serialized afresh, so stale text left by
    // the change shows up here.
    QCOMPARE(*document.notesJson(), document.serializeNotes());
    if (!told.isNull()) {
        QStringList rows;
        // The first two arguments of dataChanged are the top left and bottom right index. A signal
        // for row 0 alone becomes "0-0", and signals are kept in the order sent.
        for (const QList<QVariant>& signal : toldSpy) {
            rows << QStringLiteral("%1-%2")
                        .arg(signal[0].toModelIndex().row())
                        .arg(signal[1].toModelIndex().row());
        }
        QCOMPARE(rows.join(QLatin1Char(' ')), told);
    }
    // The models answer for what the document now holds.
    QCOMPARE(document.outlineModel()->rowCount(), static_cast<int>(document.currentTasks().size()));
    QCOMPARE(document.projectModel()->rowCount(), static_cast<int>(document.projects().size()));
    // Exactly the row at the selected index may answer true, so a flag left on the previously
    // selected project fails as well.
    for (int r = 0; r < document.projectModel()->rowCount(); ++r) {
        QCOMPARE(document.projectModel()->index(r).data(ProjectListModel::SelectedRole).toBool(),
                 r == document.selectedIndex());
    }
}

// Few folds are looked up one by one, many (fold all) in one pass: either way exactly the
// named tasks change, in any order, far apart or not, an unknown id is passed over, and an id
// named twice takes its last value.
void TstWorkspaceDocument::setCollapsed_foldsExactlyTheNamedTasks_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("three, out of order") << QList<int>{40, 2, 20};
    QTest::newRow("every parent, last first") << [] {
        QList<int> rows;
        for (int r = 118; r >= 0; r -= 2) {
            rows << r;
        }
        return rows;
    }();
    QTest::newRow("twenty far apart") << [] {
        QList<int> rows;
        for (int r = 0; r < 120; r += 6) {
            rows << r;
        }
        return rows;
    }();
}

void TstWorkspaceDocument::setCollapsed_foldsExactlyTheNamedTasks() {
    QFETCH(QList<int>, rows);
    QString tokens;
    for (int i = 0; i < 60; ++i) {
        tokens += QStringLiteral("0P%1 1c%1 ").arg(i);
    }
    WorkspaceDocument document;
    std::vector<Project> projects;
    projects.emplace_back("p", "P", outline(tokens));
    document.finishLoading(std::move(projects), {}, std::nullopt);
    const auto& tasks = document.currentTasks();

    std::vector<std::pair<std::string, bool>> folds{{"none", true}};
    for (const int r : rows) {
        folds.emplace_back(tasks[static_cast<std::size_t>(r)].id, r != rows.front());
    }
    // The first row named again, folded this time.
    folds.emplace_back(tasks[static_cast<std::size_t>(rows.front())].id, true);
    document.setCollapsed(folds);
    for (int r = 0; r < static_cast<int>(tasks.size()); ++r) {
        QVERIFY2(tasks[static_cast<std::size_t>(r)].collapsed == rows.contains(r),
                 qPrintable(QString::number(r)));
    }
    for (auto& fold : folds) {
        fold.second = false;
    }
    document.setCollapsed(folds);
    for (const Task& task : tasks) {
        QVERIFY(!task.collapsed);
    }
}

// A task looked for in vain is not looked for again while its outline is unchanged; the
// outline gaining it, whichever way, finds it. Far from the row found last, so the look-up
// goes past the rows near it.
void TstWorkspaceDocument::rowOf_taskLookedForInVain_foundOnceItsOutlineHasIt() {
    QString tokens;
    for (int i = 0; i < 60; ++i) {
        tokens += QStringLiteral("0T%1 ").arg(i);
    }
    WorkspaceDocument document;
    std::vector<Project> projects;
    projects.emplace_back("p", "P", outline(tokens));
    projects.emplace_back("q", "Q", outline(QStringLiteral("0x")));
    document.finishLoading(std::move(projects), {}, std::nullopt);
    // From the top, so that the look-up for the task starts far from it.
    const auto lookUp = [&] { return document.rowOf("t-T0") == 0 ? document.rowOf("t-x") : -2; };
    QCOMPARE(lookUp(), -1);
    QCOMPARE(lookUp(), -1);
    document.insertTasks(50, outline(QStringLiteral("0x")));
    QCOMPARE(lookUp(), 50);
    document.eraseTasks(50, 1);
    QCOMPARE(lookUp(), -1);
    // Another version taken in, with the task in this outline.
    std::vector<Project> merged;
    merged.emplace_back("p", "P", outline(tokens + QStringLiteral("0x")));
    merged.emplace_back("q", "Q", outline(QStringLiteral("0y")));
    document.replaceContent(std::move(merged), std::nullopt, std::nullopt, false);
    QCOMPARE(lookUp(), 60);
    document.selectProject(1);
    QCOMPARE(document.rowOf("t-x"), -1);
    QCOMPARE(document.rowOf("t-y"), 0);
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TstWorkspaceDocument)
#include "tst_workspace_document.moc"
