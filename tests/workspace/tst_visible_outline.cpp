/*
 * Checks which rows of an outline are on screen after folds, zoom, hidden completed tasks and
 * searches, and that the model tells its views of the changes. Outlines are written as short
 * strings, which a fixture turns into a workspace file and loads through a real controller. The
 * tests act through the controller and its navigation, then read the rows back in the same kind of
 * short form. Commands that change the outline are also undone, after which the outline and the
 * rows shown must be as before. The searches across projects are checked here as well, including
 * the one that works in the background.
 */
#include "fakes.h"
#include "written_outline.h"

#include "core/records/uuid.h"
#include "core/storage/local_storage_service.h"
#include "workspace/workspace_controller.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// In the written form ";" separates tasks, each "-" is one level of depth, "+" marks a folded task
// and "*" a completed one: "A;-+B;--C" is A, its folded child B, and C under B. The second
// project, with the single task "x", is there to switch to and to be found by searches across
// projects.
struct Fixture : WrittenOutlineFixture {
    Fixture(const QString& path, const QString& written)
        : WrittenOutlineFixture(path, {{"Projeto 1", written}, {"Outro", QStringLiteral("x")}}) {}
    // The rows on screen; "~" marks one shown only as an ancestor of a match.
    QString shown() const {
        // Titles are joined with commas, so a task without a title shows as nothing between two of
        // them ("E,,F"), and no rows at all give an empty string.
        QStringList out;
        const VisibleOutlineModel* visible = controller->navigation().visibleOutline();
        for (int row = 0; row < visible->rowCount(); ++row) {
            const QModelIndex index = visible->index(row);
            out << (index.data(VisibleOutlineModel::DimmedRole).toBool() ? "~" : "") +
                       index.data(Qt::DisplayRole).toString();
        }
        return out.join(QLatin1Char(','));
    }
};

} // namespace

class TstVisibleOutline : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Fixture> m_f;

    // Tests call this themselves because each has its own outline. The result has to be checked:
    // until loading is done there are no tasks to look up by title.
    bool start(const QString& written) {
        m_f = std::make_unique<Fixture>(m_dir->filePath(QStringLiteral("w.qbxdb")), written);
        return m_f->loaded();
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    // The fixture goes first, since its controller works on a file inside the directory that the
    // second line removes.
    void cleanup() {
        m_f.reset();
        m_dir.reset();
    }

    void shownRows_followFoldsZoomHidingAndSearch_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        const QString none;
        QTest::newRow("nothing hides") << "A;-B;C" << none << false << none << "A,B,C";
        QTest::newRow("folded parent hides its subtree")
            << "+A;-B;--C;D" << none << false << none << "A,D";
        // B is at level 1, so the fold takes C and D, at levels 2 and 3, and ends at E, which is
        // at level 1 again.
        QTest::newRow("folded child hides its deeper rows")
            << "A;-+B;--C;---D;-E" << none << false << none << "A,B,E";
        QTest::newRow("fold without subtasks hides nothing")
            << "+A;B" << none << false << none << "A,B";
        // B is hidden although it is not completed itself, because it lies under a completed task;
        // C stays although its child D goes.
        QTest::newRow("completed parent hides its subtree")
            << "*A;-B;C;-*D" << none << true << none << "C";
        // The task zoomed into is not a row itself. D has the same depth as B, so it ends the
        // subtree and only C is left.
        QTest::newRow("zoom shows the subtree only") << "A;-B;--C;-D;E"
                                                     << "B" << false << none << "C";
        QTest::newRow("zoom keeps folds inside") << "A;-+B;--C;-D;E"
                                                 << "A" << false << none << "B,D";
        QTest::newRow("case and accents ignored")
            << "Ação;acao;ACAO X;outra;AÇÃO" << none << false << "acao"
            << "Ação,acao,ACAO X,AÇÃO";
        QTest::newRow("accents in the query too") << "acao;pé" << none << false << "AÇÃO"
                                                  << "acao";
        // The words may stand in any order and the double space counts as one. The titles holding
        // just one of the two words are left out.
        QTest::newRow("every word must match")
            << "pão de queijo;queijo;pão" << none << false << "queijo  pão"
            << "pão de queijo";
        // A search looks inside folded tasks: the match lies under two folds and is shown with
        // both ancestors. Sala, neither a match nor an ancestor of one, is left out.
        QTest::newRow("ancestors dimmed, across folds")
            << "+Casa;-+Cozinha;--limpar fogão;-Sala;Jardim" << none << false << "fogao"
            << "~Casa,~Cozinha,limpar fogão";
        QTest::newRow("matching ancestor is not dimmed") << "fogo;-fogão" << none << false << "fog"
                                                         << "fogo,fogão";
        // x2 is dropped because it is completed and x3 because it lies outside the zoom. The
        // zoomed task A is not added as a dimmed ancestor either.
        QTest::newRow("search inside zoom, completed hidden") << "A;-x1;-*x2;x3"
                                                              << "A" << true << "x"
                                                              << "x1";
        // A parent and its child do not add up to a match: each title on its own has to hold all
        // the words.
        QTest::newRow("every word in one title") << "casa;-sala" << none << false << "sala casa"
                                                 << "";
        // "bc" would appear only if the two titles were run together without a break.
        QTest::newRow("a word never spans two titles") << "ab;cd" << none << false << "bc"
                                                       << "";
        QTest::newRow("no match") << "A;B" << none << false << "zz"
                                  << "";
    }
    void shownRows_followFoldsZoomHidingAndSearch() {
        QFETCH(QString, written);
        QFETCH(QString, zoom);
        QFETCH(bool, hide);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QVERIFY(start(written));
        // An empty zoom or query stands for none. The three settings are applied on top of each
        // other, so a row tests the combination and not just the last one set.
        if (!zoom.isEmpty()) {
            m_f->controller->navigation().zoomInto(m_f->id(zoom));
        }
        if (hide) {
            m_f->controller->navigation().toggleHideCompleted();
        }
        m_f->controller->navigation().setSearchQuery(query);
        QCOMPARE(m_f->shown(), expected);
    }

    // Commands around folded tasks, each one step of the history.
    void foldRules_commands_data() {
        // "after" is the whole outline in the written form, with its folds; "shownAfter" is what
        // is left on screen.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("fold") << "A;-B;C"
                              << "fold"
                              << "A"
                              << "+A;-B;C"
                              << "A,C";
        QTest::newRow("unfold") << "+A;-B;C"
                                << "fold"
                                << "A"
                                << "A;-B;C"
                                << "A,B,C";
        // Only tasks with subtasks get a fold: A, B and D do, while C, E and F stay as they are.
        QTest::newRow("fold all parents, any level") << "A;-B;--C;D;-E;F"
                                                     << "foldAll"
                                                     << ""
                                                     << "+A;-+B;--C;+D;-E;F"
                                                     << "A,D,F";
        QTest::newRow("unfold all when all are folded") << "+A;-+B;--C;D"
                                                        << "foldAll"
                                                        << ""
                                                        << "A;-B;--C;D"
                                                        << "A,B,C,D";
        // One open parent is enough for the command to fold; it unfolds only when every parent is
        // folded already, as in the row before.
        QTest::newRow("fold all when some are open") << "+A;-B;C;-D"
                                                     << "foldAll"
                                                     << ""
                                                     << "+A;-B;+C;-D"
                                                     << "A,C";
        // "foldAllIn": zoomed into the task first; only the parents inside it change.
        QTest::newRow("fold all inside the zoom") << "A;-B;--C;-D;--E;F;-G"
                                                  << "foldAllIn"
                                                  << "A"
                                                  << "A;-+B;--C;-+D;--E;F;-G"
                                                  << "B,D";
        // F is folded but outside the zoom, so it neither counts when the command chooses between
        // folding and unfolding nor changes.
        QTest::newRow("unfold all inside the zoom, outside left folded") << "A;-+B;--C;+F;-G"
                                                                         << "foldAllIn"
                                                                         << "A"
                                                                         << "A;-B;--C;+F;-G"
                                                                         << "B,C";
        // C becomes a child of A, next to the hidden B. Had A stayed folded, the task just
        // indented would have vanished from the screen.
        QTest::newRow("Tab under a folded task unfolds it") << "+A;-B;C"
                                                            << "indent"
                                                            << "C"
                                                            << "A;-B;-C"
                                                            << "A,B,C";
        QTest::newRow("moving a folded block moves its subtree") << "A;+B;-C;--D"
                                                                 << "moveUp"
                                                                 << "B"
                                                                 << "+B;-C;--D;A"
                                                                 << "B,A";
        // C has to land above A. One row up in the full outline would put it between A and its
        // hidden child B.
        QTest::newRow("moving over a folded block jumps all of it") << "+A;-B;C"
                                                                    << "moveUp"
                                                                    << "C"
                                                                    << "C;+A;-B"
                                                                    << "C,A";
        // The children keep their levels: B stays at level 1 and so becomes a child of X. The fold
        // goes with A, so B and C come into sight.
        QTest::newRow("removing a folded parent shows its children") << "X;+A;-B;--C;D"
                                                                     << "remove"
                                                                     << "A"
                                                                     << "X;-B;--C;D"
                                                                     << "X,B,C,D";
    }
    void foldRules_commands() {
        QFETCH(QString, written);
        QFETCH(QString, command);
        QFETCH(QString, task);
        QFETCH(QString, after);
        QFETCH(QString, shownAfter);
        QVERIFY(start(written));
        WorkspaceController& c = *m_f->controller;
        // The "foldAll" rows name no task; their id is not used below.
        const std::string id = m_f->id(task);
        // The zoom comes before the outline and the rows are recorded, so the undo is compared
        // with the zoomed view. It is not a step either, as the count of 1 below shows.
        if (command == "foldAllIn") {
            c.navigation().zoomInto(id);
        }
        const QString before = m_f->all();
        const QString shownBefore = m_f->shown();
        if (command == "fold") {
            c.navigation().toggleFold(id);
        } else if (command == "foldAll" || command == "foldAllIn") {
            c.navigation().toggleFoldAll();
        } else if (command == "indent") {
            c.indent(id, +1);
        } else if (command == "moveUp") {
            c.moveTask(id, -1);
        } else if (command == "remove") {
            c.removeTask(id);
        }
        QCOMPARE(m_f->all(), after);
        QCOMPARE(m_f->shown(), shownAfter);
        QCOMPARE(c.document().undoStack()->count(), 1);
        c.document().undoStack()->undo();
        QCOMPARE(m_f->all(), before);
        QCOMPARE(m_f->shown(), shownBefore);
    }

    // Folding keeps one UTF-16 unit per unit, so match positions are title positions; the
    // UTF-8 shortcut the title cache takes gives what decoding first gives.
    void fold_ignoresCaseAndAccents_utf8SameAsDecoded_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folded");
        QTest::newRow("ascii") << "Revisar API v2"
                               << "revisar api v2";
        QTest::newRow("accents") << "AÇÃO já Über naïve"
                                 << "acao ja uber naive";
        // The rocket takes two UTF-16 units and must come through whole, while the accented letter
        // after it is still folded.
        QTest::newRow("outside Latin, surrogates") << "日本語 🚀 Zürich"
                                                   << "日本語 🚀 zurich";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fold_ignoresCaseAndAccents_utf8SameAsDecoded() {
        QFETCH(QString, title);
        QFETCH(QString, folded);
        QCOMPARE(TaskSearch::fold(title), folded);
        // The same expected text for both ways in, so that a query folded from a QString can match
        // a title folded from UTF-8.
        QCOMPARE(TaskSearch::foldUtf8(title.toStdString()), folded);
    }

    // Adding or removing a task changes at most the look of the row shown above it (its
    // chevron, its hidden count); the view is told of that row only, not of every row.
    void structureEdits_updateOnlyTheRowAbove() {
        // A is folded over B and C, which gives the hidden count of 2 that the edits below change.
        QVERIFY(start(QStringLiteral("+A;-B;-C;D;E;F;G;H")));
        WorkspaceController& c = *m_f->controller;
        const VisibleOutlineModel* visible = c.navigation().visibleOutline();
        const auto hiddenUnderA = [&] {
            return visible->index(0).data(VisibleOutlineModel::HiddenCountRole).toInt();
        };
        QCOMPARE(hiddenUnderA(), 2);
        QSignalSpy changed(visible, &QAbstractItemModel::dataChanged);
        // The largest number of rows covered by a single dataChanged since the last call, last row
        // minus first plus one: rows 3 to 3 give 1, and no signal gives 0. The signals are cleared
        // on each call, so every edit is measured alone.
        const auto widest = [&] {
            int rows = 0;
            for (const QList<QVariant>& args : changed) {
                rows =
                    std::max(rows, args[1].toModelIndex().row() - args[0].toModelIndex().row() + 1);
            }
            changed.clear();
            return rows;
        };
        // B was not on screen, so no row leaves the view; what changes is the count shown on A.
        c.removeTask(m_f->id(QStringLiteral("B")));
        QCOMPARE(hiddenUnderA(), 1);
        QCOMPARE(m_f->shown(), QStringLiteral("A,D,E,F,G,H"));
        QCOMPARE(widest(), 1);
        c.document().undoStack()->undo();
        QCOMPARE(hiddenUnderA(), 2);
        QCOMPARE(widest(), 1);
        // With nothing folded, rows come and go where they are.
        c.navigation().toggleFold(m_f->id(QStringLiteral("A")));
        // Unfolding A sends changes of its own, which must not be counted with the edit that
        // follows.
        changed.clear();
        // Row 4 is E, so the new task without a title comes between E and F.
        c.addTask(4);
        QCOMPARE(m_f->shown(), QStringLiteral("A,B,C,D,E,,F,G,H"));
        QCOMPARE(hiddenUnderA(), 0);
        QCOMPARE(widest(), 1);
        c.removeTask(m_f->id(QStringLiteral("G")));
        QCOMPARE(m_f->shown(), QStringLiteral("A,B,C,D,E,,F,H"));
        QCOMPARE(widest(), 1);
    }

    void folds_surviveRestart_andUnfoldedFileSavesUnchanged() {
        QVERIFY(start(QStringLiteral("A;-B;C;-D")));
        // Read from the file each time, by a storage object of its own, so the comparison is about
        // what was written and not about what the controller holds.
        const auto storedProjects = [&] {
            return QByteArray::fromStdString(
                (*LocalStorageService(m_f->path).readRoot())["projects"].dump());
        };
        const QByteArray original = storedProjects();
        // Nothing folded: the save writes the document it read.
        bool ok = false;
        m_f->controller->session().forceSave([&](bool result) { ok = result; });
        // The save reports through its callback, so the event loop is run until the flag is set.
        QTRY_VERIFY(ok);
        QCOMPARE(storedProjects(), original);
        // An open task is stored without any mark for its fold. A file in which nothing was ever
        // folded therefore keeps its text.
        QVERIFY(!original.contains("collapsed"));

        m_f->controller->navigation().toggleFold(m_f->id(QStringLiteral("C")));
        // Cleared before the second save, or the wait below would pass on the result of the first.
        ok = false;
        m_f->controller->session().forceSave([&](bool result) { ok = result; });
        QTRY_VERIFY(ok);
        // Copied out because the fixture that holds the path is destroyed on the next line, before
        // a second controller opens the same file.
        const QString path = m_f->path;
        m_f.reset();
        RecordingHost host;
        ScriptedDialogs dialogs;
        WorkspaceController reloaded(path, host, dialogs);
        reloaded.start();
        QTRY_VERIFY(!reloaded.document().isLoading());
        QCOMPARE(reloaded.document().currentTasks()[2].collapsed, true);
        QCOMPARE(reloaded.document().currentTasks()[0].collapsed, false);
        // A, B and C; D is hidden under the fold on C that came back from the file.
        QCOMPARE(reloaded.navigation().visibleOutline()->rowCount(), 3);
    }

    // The rows shown are worked out again only around a change, or taken from a view left
    // earlier; after every command and view change they must be those a model working them
    // out afresh from the outline shows, and the view must be told of each row's coming and
    // going (the tester checks the signals).
    void shownRows_afterEachChange_sameAsWorkedOutAfresh_data() {
        QTest::addColumn<QString>("written");
        QTest::newRow("flat") << "A;B;*C;D";
        QTest::newRow("nested, folded, completed") << "A;-+B;--C;---*D;-E;+F;-*G;--H;I";
        QTest::newRow("deep chain, folds at every level") << "A;-B;--+C;---D;----E;-F;G;-+H;--I";
        QTest::newRow("everything folded") << "+A;-+B;--C;+D;-E";
        QTest::newRow("one top-level task") << "A;-B;--*C;-+D;--E;---F;-G";
    }
    void shownRows_afterEachChange_sameAsWorkedOutAfresh() {
        QFETCH(QString, written);
        QVERIFY(start(written));
        WorkspaceController& c = *m_f->controller;
        Navigation& nav = c.navigation();
        // The tester takes a model that is not const, while the navigation gives out a const one.
        auto* live = const_cast<VisibleOutlineModel*>(nav.visibleOutline());
        QAbstractItemModelTester tester(live,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Handed only to the fresh models, so that nothing they show depends on the search the
        // live view uses.
        TaskSearch search;
        // The rows are compared by their places in the full outline, not by title, since tasks
        // added on the way have no title to tell them apart.
        const auto rowsOf = [](const VisibleOutlineModel& model) {
            QList<int> rows;
            for (int row = 0; row < model.rowCount(); ++row) {
                rows << model.sourceRow(row);
            }
            return rows;
        };
        QString step;
        // A new model for every check, given the live one's zoom, hiding and query. It has no
        // earlier rows to build on, so it has to work them all out.
        const auto afresh = [&] {
            VisibleOutlineModel fresh(c.document(), search);
            fresh.setZoom(live->zoomId());
            fresh.setHideCompleted(live->hideCompleted());
            fresh.setQuery(live->query());
            return rowsOf(fresh);
        };
        const auto id = [&](int row) {
            const TaskList& tasks = c.document().currentTasks();
            // Wraps around, so that i + 1 on the last row is still a task: with 4 tasks, row 4
            // means row 0. The outline must not be empty.
            return tasks[static_cast<std::size_t>(row) % tasks.size()].id;
        };
// A macro rather than a lambda because QFAIL returns from the function it stands in, and only
// leaving the test itself stops at the first difference. It expands to several statements, so
// inside an if it needs the braces. The message gives the step and the outline as it then was.
#define CHECK_SHOWN(what)                                                                          \
    step = what;                                                                                   \
    if (rowsOf(*live) != afresh()) {                                                               \
        QFAIL(qPrintable(QStringLiteral("after %1 on %2").arg(step, m_f->all())));                 \
    }
        // Counted once, before the edits. Each pass adds one task, removes two and takes one
        // removal back, so the outline has n tasks again when the next pass starts.
        const int n = static_cast<int>(c.document().currentTasks().size());
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < n; ++i) {
                nav.toggleFold(id(i));
                CHECK_SHOWN(QStringLiteral("fold %1").arg(i));
                c.indent(id(i), +1);
                CHECK_SHOWN(QStringLiteral("indent %1").arg(i));
                // One level deeper than row i, so the new task is its child; where row i is
                // folded, the view has to deal with a row added under a fold.
                c.addTask(i, c.document().currentTasks()[std::size_t(i)].indentLevel + 1);
                CHECK_SHOWN(QStringLiteral("add below %1").arg(i));
                c.toggle(id(i));
                CHECK_SHOWN(QStringLiteral("tick %1").arg(i));
                c.removeTask(id(i + 1));
                CHECK_SHOWN(QStringLiteral("remove %1").arg(i + 1));
                c.indent(id(i), -1);
                CHECK_SHOWN(QStringLiteral("outdent %1").arg(i));
                c.removeTask(id(i));
                CHECK_SHOWN(QStringLiteral("remove %1").arg(i));
                c.document().undoStack()->undo();
                CHECK_SHOWN(QStringLiteral("undo remove %1").arg(i));
                c.moveTask(id(i), i % 2 == 0 ? -1 : +1);
                CHECK_SHOWN(QStringLiteral("move %1").arg(i));
                // The toggle is left as it is, so later commands run with completed tasks hidden
                // as well as shown. With 4 tasks it goes on at 0 and off at 3 in the first round,
                // then on at 1 in the second.
                if (i % 3 == round) {
                    nav.toggleHideCompleted();
                    CHECK_SHOWN(QStringLiteral("hide completed"));
                }
                if (i % 4 == 1) {
                    // Zooms into an earlier row, such as row 2 when i is 5, and then folds the row
                    // after it while the zoom holds.
                    nav.zoomInto(id(i / 2));
                    CHECK_SHOWN(QStringLiteral("zoom into %1").arg(i / 2));
                    nav.toggleFold(id(i / 2 + 1));
                    CHECK_SHOWN(QStringLiteral("fold %1 zoomed").arg(i / 2 + 1));
                    // An empty id stands for no zoom, that is, the whole outline.
                    nav.zoomInto(std::string());
                    CHECK_SHOWN(QStringLiteral("zoom out"));
                }
                if (i % 4 == 2) {
                    nav.setSearchQuery(QStringLiteral("a"));
                    CHECK_SHOWN(QStringLiteral("search"));
                    nav.setSearchQuery(QString());
                    CHECK_SHOWN(QStringLiteral("search cleared"));
                    // Leaving the project and coming back is how the rows come to be taken from a
                    // view left earlier.
                    c.document().selectProject(1);
                    c.document().selectProject(0);
                    CHECK_SHOWN(QStringLiteral("project switched back"));
                }
            }
            nav.toggleFoldAll();
            CHECK_SHOWN(QStringLiteral("fold all"));
        }
        // Goes back through all the edits with the view as the loop left it, so rows also have to
        // come and go correctly when the changes arrive in reverse.
        while (c.document().undoStack()->canUndo()) {
            c.document().undoStack()->undo();
            CHECK_SHOWN(QStringLiteral("undo"));
        }
        // Folds are steps of the history too, so the marks for them must be back where they were
        // written as well.
        QCOMPARE(m_f->all(), written);
#undef CHECK_SHOWN
    }

    // Large outlines are searched side by side: what each project gives, with the limit
    // counted across them in project order, is what searching them one by one gives.
    void matchingRowsOfEach_sameAsOneByOne_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::newRow("limit not reached") << "w17" << 5000;
        // "w17" is in the word w17 and in w170 to w179, 11 of 1000 endings. Each ending comes 40
        // times per project, which makes 440 hits in each: 880 after two projects, so the limit of
        // 1000 is reached in the third, after 120 more.
        QTest::newRow("limit reached in the last project") << "w17" << 1000;
        QTest::newRow("limit reached in the first project") << "w" << 50;
        // "w99" also has 440 hits per project, so the first stays under 500 and the second reaches
        // it after 60.
        QTest::newRow("limit reached in a later project") << "w99" << 500;
        QTest::newRow("two words") << "w3 ação" << 2000;
        QTest::newRow("no hit") << "404" << 500;
    }
    void matchingRowsOfEach_sameAsOneByOne() {
        QFETCH(QString, query);
        QFETCH(int, limit);
        // Over the few million characters above which the projects are searched side by side.
        static const std::vector<Project> projects = [] {
            std::vector<Project> out;
            for (int p = 0; p < 3; ++p) {
                std::vector<Task> tasks;
                for (int t = 0; t < 40000; ++t) {
                    // Spreads the numbers over the titles in a fixed order, so every run searches
                    // the same text. 7919 shares no factor with 100000, so no number comes twice
                    // within a project. The largest product is under 317 million, which fits an
                    // int.
                    const int k = (t * 7919 + p * 104729) % 100000;
                    tasks.emplace_back(newId(),
                                       QStringLiteral("Tarefa %1 w%2 de um projeto grande %3")
                                           .arg(k % 3 == 0 ? QStringLiteral("AÇÃO") : QString())
                                           .arg(k % 1000)
                                           .arg(k)
                                           .toStdString());
                }
                out.emplace_back(newId(), "P", std::move(tasks));
            }
            return out;
        }();
        const QStringList words = TaskSearch::words(query);
        TaskSearch search;
        std::vector<const Project*> each;
        std::vector<std::uint64_t> revisions;
        std::vector<std::vector<int>> oneByOne;
        std::size_t found = 0;
        for (const Project& project : projects) {
            each.push_back(&project);
            revisions.push_back(1);
            // Each project gets what the earlier ones left of the limit. For "w17" with 1000 that
            // is 1000, then 560, then 120; once the limit is used up, the later projects are
            // searched with 0.
            oneByOne.push_back(search.matchingRows(project, 1, words, std::size_t(limit) - found));
            found += oneByOne.back().size();
        }
        // Compares the row numbers project by project, so a hit credited to another project, or a
        // limit used up in another order, shows as a difference.
        QCOMPARE(search.matchingRowsOfEach(each, revisions, words, std::size_t(limit)), oneByOne);
    }

    void zoomAndSearch_leftBySwitchingProject_zoomOutGoesUpOneLevel() {
        QVERIFY(start(QStringLiteral("A;-B;--C;---D")));
        WorkspaceController& c = *m_f->controller;
        c.navigation().zoomInto(m_f->id(QStringLiteral("C")));
        // The path holds A, B and C, the zoomed task included, while the progress counts only what
        // is under it: the single task D.
        QCOMPARE(c.navigation().visibleOutline()->zoomPath().size(), std::size_t(3));
        QCOMPARE(c.navigation().shownProgress().total, 1);
        c.navigation().zoomOut();
        // One level up from C is B, whose subtree is C and D.
        QCOMPARE(m_f->shown(), QStringLiteral("C,D"));
        c.navigation().setSearchQuery(QStringLiteral("d"));
        c.document().selectProject(1);
        c.document().selectProject(0);
        // Coming back to a project starts with its whole outline: neither the zoom nor the query
        // is kept, even though both were set when it was left.
        QVERIFY(c.navigation().visibleOutline()->zoomId().empty());
        QVERIFY(c.navigation().visibleOutline()->query().isEmpty());
        QCOMPARE(m_f->shown(), QStringLiteral("A,B,C,D"));
    }

    void searchAll_findsAcrossProjects_openTaskUnfoldsAncestors() {
        QVERIFY(start(QStringLiteral("+A;-+B;--xis")));
        WorkspaceController& c = *m_f->controller;
        // The other project is selected first, so that opening the hit has to switch projects too.
        c.document().selectProject(1);
        const std::vector<SearchHit> hits = c.navigation().searchAll(QStringLiteral("X"), 10);
        // "xis" is found although it lies under two folds. The hits come in the order of the
        // projects, not with the selected one first.
        QCOMPARE(hits.size(), std::size_t(2));
        QCOMPARE(hits[0].projectName, QStringLiteral("Projeto 1"));
        QCOMPARE(hits[0].title, QStringLiteral("xis"));
        QCOMPARE(hits[1].projectName, QStringLiteral("Outro"));
        c.navigation().openTask(hits[0].projectIndex, hits[0].taskId);
        QCOMPARE(c.document().selectedIndex(), 0);
        QCOMPARE(m_f->shown(), QStringLiteral("A,B,xis"));
        // Both A and B were unfolded to reach the task, and a single undo folds them again.
        c.document().undoStack()->undo();
        QCOMPARE(m_f->shown(), QStringLiteral("A"));
    }

    // The titles folded on the thread pool are what a search then finds; a title edited while
    // they were being folded is found as it now reads, not as it was copied.
    void searchAll_preparedInBackground_findsTitlesEditedMeanwhile() {
        QVERIFY(start(QStringLiteral("A;-B;--xis")));
        WorkspaceController& c = *m_f->controller;
        c.navigation().prepareSearchAll();
        // The edit falls between the copying of the titles and their being taken in, because the
        // event loop does not run until processEvents() below.
        c.edit(m_f->id(QStringLiteral("B")), QStringLiteral("Bxisto"));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QCoreApplication::processEvents(); // the folded titles are taken in
        std::vector<SearchHit> hits = c.navigation().searchAll(QStringLiteral("xis"), 10);
        QStringList titles;
        for (const SearchHit& hit : hits) {
            titles << hit.title;
        }
        // "Bxisto" shows that the edited title was searched, and that a word is found inside a
        // title and not only at its start. The hits follow the order of the rows.
        QCOMPARE(titles.join(QLatin1Char(',')), QStringLiteral("Bxisto,xis"));
        // Prepared again with nothing changed: the same hits.
        c.navigation().prepareSearchAll();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QCoreApplication::processEvents();
        // Only the edited title holds "bxis", so a single hit means that the second preparation
        // did not bring the old title back.
        QCOMPARE(c.navigation().searchAll(QStringLiteral("bxis"), 10).size(), std::size_t(1));
    }
};

// Runs with a QCoreApplication, so no display is needed; the event loop that loading and saving
// wait on is there all the same.
QTEST_GUILESS_MAIN(TstVisibleOutline)
#include "tst_visible_outline.moc"
