/*
 * Drives the commands that act on several rows, on a dragged task and on imported or exported
 * files, through a WorkspaceController with fake dialogs. Outlines are text: rows split by
 * semicolons, a dash per level, a plus for folded and a star for completed. Each test calls start,
 * which builds the workspace in a folder made anew by init, then runs commands and compares the
 * whole outline, the undo stack or files. Tests that need a dialog queue its answers before the
 * command and read back what was asked or reported.
 */
#include "fakes.h"
#include "test_files.h"
#include "written_outline.h"

#include "core/records/uuid.h"
#include "core/storage/local_storage_service.h"
#include "workspace/workspace_controller.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Has a second project, so that tests can see that imports are added after existing projects and
// that a workspace export covers more than the one shown.
struct Fixture : WrittenOutlineFixture {
    Fixture(const QString& path, const QString& written)
        : WrittenOutlineFixture(path, {{"Projeto 1", written}, {"Outro", QStringLiteral("x")}}) {}
    // Names in the order of the document, so comparisons also check where a project was placed.
    QStringList projectNames() const {
        QStringList out;
        for (const Project& project : controller->document().projects()) {
            out << QString::fromStdString(project.name);
        }
        return out;
    }
};

} // namespace

class TstRowCommands : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the folder, so it is also destroyed before it, the same order that cleanup
    // uses.
    std::unique_ptr<Fixture> m_f;

    // Replaces the fixture with one holding the given outline. The result says whether it loaded,
    // so callers wrap it in QVERIFY before they touch the controller.
    bool start(const QString& written) {
        m_f = std::make_unique<Fixture>(m_dir->filePath(QStringLiteral("w.qbxdb")), written);
        return m_f->loaded();
    }
    QString file(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init() {
        // A new folder for each data row: start uses the same file name each time, and nothing may
        // be left over from the row before.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() {
        // The fixture works on a file inside the folder, and QTemporaryDir deletes the folder when
        // destroyed, so the fixture has to go first.
        m_f.reset();
        m_dir.reset();
    }

    void rowCommands_actOnEveryRowAsOneStep_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("after");
        // How many entries the undo stack holds afterwards: 1 however many rows are chosen, 0 when
        // the command changes nothing.
        QTest::addColumn<int>("steps");
        QTest::newRow("indent two") << "A;B;C"
                                    << "indent"
                                    << "B,C"
                                    << "A;-B;-C" << 1;
        // B goes from 1 to 0 while C, already at 0, stays. One row that can move is enough for a
        // step.
        QTest::newRow("outdent stops at the top level") << "A;-B;C"
                                                        << "outdent"
                                                        << "B,C"
                                                        << "A;B;C" << 1;
        QTest::newRow("outdent at the top level: nothing") << "A;B"
                                                           << "outdent"
                                                           << "A,B"
                                                           << "A;B" << 0;
        // Only B and C are chosen, but b is hidden inside B and moves along, from 1 to 2. Left at
        // 1 it would become a sibling of B.
        QTest::newRow("a folded row takes its hidden subtree along") << "A;+B;-b;C"
                                                                     << "indent"
                                                                     << "B,C"
                                                                     << "A;-+B;--b;-C" << 1;
        // B is open, so b is a visible row that was not chosen. It keeps level 1 and becomes a
        // sibling of B.
        QTest::newRow("an open row leaves its children") << "A;B;-b"
                                                         << "indent"
                                                         << "B"
                                                         << "A;-B;-b" << 1;
        // B and C become children of A, which is folded. A loses its fold, as the moved rows would
        // otherwise vanish from view.
        QTest::newRow("a folded parent landed under opens") << "+A;-a;B;C"
                                                            << "indent"
                                                            << "B,C"
                                                            << "A;-a;-B;-C" << 1;
        // One open task among the chosen ones is enough to complete them all; they are reopened
        // only when all were completed.
        QTest::newRow("toggle a mix completes all") << "A;*B;C"
                                                    << "toggle"
                                                    << "A,B"
                                                    << "*A;*B;C" << 1;
        QTest::newRow("toggle all completed reopens all") << "*A;*B"
                                                          << "toggle"
                                                          << "A,B"
                                                          << "A;B" << 1;
        QTest::newRow("remove rows apart") << "A;B;C;D"
                                           << "remove"
                                           << "A,C"
                                           << "B;D" << 1;
        // Removing takes away just the chosen rows: b stays, rises from 1 to 0 and is visible now
        // that its folded parent is gone.
        QTest::newRow("remove a folded parent shows its children") << "A;+B;-b;C"
                                                                   << "remove"
                                                                   << "A,B"
                                                                   << "b;C" << 1;
        // The step goes over a whole sibling with its subtree: B and C pass a and A together, and
        // do not land between them.
        QTest::newRow("move up over a block") << "A;-a;B;C"
                                              << "moveUp"
                                              << "B,C"
                                              << "B;C;A;-a" << 1;
        // The child b was not chosen but travels with B, so C ends up above all three rows.
        QTest::newRow("move down takes the last row's subtree") << "A;B;-b;C"
                                                                << "moveDown"
                                                                << "A,B"
                                                                << "C;A;B;-b" << 1;
        QTest::newRow("move at the top: nothing") << "A;B;C"
                                                  << "moveUp"
                                                  << "A,B"
                                                  << "A;B;C" << 0;
        // A and B are the last children of P. Moving on past C would take them out of their
        // parent, so nothing happens.
        QTest::newRow("move at the end of the parent: nothing") << "P;-A;-B;C"
                                                                << "moveDown"
                                                                << "A,B"
                                                                << "P;-A;-B;C" << 0;
        // Unlike remove, cut takes b along with B even though B is open and b was not chosen.
        QTest::newRow("cut takes whole subtrees") << "A;B;-b;C"
                                                  << "cut"
                                                  << "A,B"
                                                  << "C" << 1;
    }
    void rowCommands_actOnEveryRowAsOneStep() {
        QFETCH(QString, written);
        QFETCH(QString, command);
        QFETCH(QString, rows);
        QFETCH(QString, after);
        QFETCH(int, steps);
        QVERIFY(start(written));
        WorkspaceController& c = *m_f->controller;
        // Looked up by title before the command runs, while the outline is still the one in the
        // table.
        const std::vector<std::string> ids = m_f->ids(rows);
        if (command == "indent" || command == "outdent") {
            c.indentRows(ids, command == "indent" ? +1 : -1);
        } else if (command == "toggle") {
            c.toggleRows(ids);
        } else if (command == "remove") {
            c.removeRows(ids);
        } else if (command == "moveUp" || command == "moveDown") {
            c.moveRows(ids, command == "moveUp" ? -1 : +1);
        } else if (command == "cut") {
            c.cutRows(ids);
        }
        QCOMPARE(m_f->all(), after);
        QCOMPARE(c.document().undoStack()->count(), steps);
        // The marks for folded and completed are part of the compared text, so undo must bring
        // those back as well: after "a folded parent landed under opens", A has to be folded
        // again.
        if (steps > 0) {
            c.document().undoStack()->undo();
            QCOMPARE(m_f->all(), written);
            c.document().undoStack()->redo();
            QCOMPARE(m_f->all(), after);
        }
    }

    void copiedRows_areMarkdownList_andPasteBackAsTheSameRows() {
        QVERIFY(start("A;-*B;--C;---D;-#E;F"));
        WorkspaceController& c = *m_f->controller;
        // Relative to the shallowest row, whole subtrees, a title that reads as a heading
        // protected.
        const QString text = c.rowsAsMarkdown(m_f->ids("B,#E"));
        // B is at level 1 and becomes the base, so it gets no spaces, C at level 2 gets two and D
        // at level 3 gets four. C and D are copied as part of B.
        QCOMPARE(text, QStringLiteral("- [x] B\n  - [ ] C\n    - [ ] D\n- [ ] \\#E\n"));

        // Pasted into an empty row, the rows come back as they were copied.
        c.addTask(5, 1);
        // The outline has six rows, 0 to 5. The new one was added after row 5 at level 1, so it is
        // row 6.
        const std::string empty = c.document().currentTasks()[6].id;
        c.pasteLines(empty, {0, 0}, text);
        // The copied rows take the level of the empty row, 1, as their base, and the first of them
        // fills that row instead of leaving it blank above.
        QCOMPARE(m_f->all(), QStringLiteral("A;-*B;--C;---D;-#E;F;-*B;--C;---D;-#E"));
    }

    void copiedRows_withMarkdownMarkup_pasteBackExactly_data() {
        QTest::addColumn<QString>("title");
        // Titles that Markdown would read as something else, such as a tag, emphasis, a heading or
        // a list item, and two that already contain a backslash, which must not be lost or
        // doubled.
        for (const char* title : {"<certificados>", "a*b*", "[x] not a box", "# not heading",
                                  "\\path", "1. item", "snake_case", "- dash", "\\*", "`x`"}) {
            QTest::newRow(title) << QString::fromUtf8(title);
        }
    }
    // Copied rows are Markdown with its markup escaped; pasted back, the titles are as they were.
    void copiedRows_withMarkdownMarkup_pasteBackExactly() {
        QFETCH(QString, title);
        QVERIFY(start("A;-B;C"));
        WorkspaceController& c = *m_f->controller;
        const std::vector<std::string> copied = m_f->ids("A,B");
        // The ids were taken while the title was still A, as the lookup goes by title.
        c.edit(copied.front(), title);
        const QString text = c.rowsAsMarkdown(copied);
        // Makes sure that the title was escaped in the copied text. Without this, a copy and a
        // paste that both ignored markup would pass too.
        QVERIFY2(!text.contains("- [ ] " + title + "\n"), qPrintable(text));
        c.addTask(2, 0);
        c.pasteLines(c.document().currentTasks()[3].id, {0, 0}, text);
        // B is chosen and also lies in the subtree of A, yet it is pasted once.
        QCOMPARE(m_f->all(), QStringList({title, "-B", "C", title, "-B"}).join(QLatin1Char(';')));
    }

    void dropTask_landsAtAValidLevel_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("dragged");
        // The target row counts the whole outline as it was before the drag, with the dragged row
        // and hidden rows included. In "A;B;C", 3 is the position after C.
        QTest::addColumn<int>("to");
        // The level asked for; the command fits it to the rows around the target.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("zoom");
        QTest::addColumn<QString>("after");
        const QString none;
        QTest::newRow("to the top") << "A;B;C"
                                    << "C" << 0 << 0 << none << "C;A;B";
        QTest::newRow("to the end, a level deeper") << "A;B;C"
                                                    << "A" << 3 << 1 << none << "B;C;-A";
        // Level 5 is asked for, but A above is at 0, so C lands at 1.
        QTest::newRow("at most one deeper than the row above") << "A;B;C"
                                                               << "C" << 1 << 5 << none << "A;-C;B";
        // At level 0, B would come between A and a and take a as its own child, so it is held at
        // a's level, 1.
        QTest::newRow("not shallower than the row below") << "A;-a;B"
                                                          << "B" << 1 << 0 << none << "A;-B;-a";
        QTest::newRow("with its subtree") << "A;-a;B"
                                          << "A" << 3 << 0 << none << "B;A;-a";
        // The row stays where it is and only the level changes, from 0 to 1, with b following from
        // 1 to 2.
        QTest::newRow("in place, deeper") << "A;B;-b"
                                          << "B" << 1 << 1 << none << "A;-B;--b";
        QTest::newRow("not into its own subtree") << "A;-a;B"
                                                  << "A" << 1 << 0 << none << "A;-a;B";
        // Row 3 is C, just after the hidden a. Level 1 would put B inside the folded A, out of
        // sight, so it lands at 0.
        QTest::newRow("not into a folded subtree") << "B;+A;-a;C"
                                                   << "B" << 3 << 1 << none << "+A;-a;B;C";
        // Level 0 would take b out of A, the zoomed task, so it lands at 1, the level of A's
        // children.
        QTest::newRow("inside the zoomed task") << "A;-a;-b;C"
                                                << "b" << 1 << 0 << "A"
                                                << "A;-b;-a;C";
    }
    void dropTask_landsAtAValidLevel() {
        QFETCH(QString, written);
        QFETCH(QString, dragged);
        QFETCH(int, to);
        QFETCH(int, level);
        QFETCH(QString, zoom);
        QFETCH(QString, after);
        QVERIFY(start(written));
        WorkspaceController& c = *m_f->controller;
        if (!zoom.isEmpty()) {
            c.navigation().zoomInto(m_f->ids(zoom).front());
        }
        c.dropTask(m_f->ids(dragged).front(), to, level);
        QCOMPARE(m_f->all(), after);
        // A drop that changes nothing must not leave an empty step on the undo stack.
        QCOMPARE(c.document().undoStack()->count(), after == written ? 0 : 1);
        if (after != written) {
            c.document().undoStack()->undo();
            QCOMPARE(m_f->all(), written);
        }
    }

    void importFiles_appendsProjectsAsOneStep() {
        QVERIFY(start("A"));
        WorkspaceController& c = *m_f->controller;
        // Each heading becomes a project, the indented item a subtask and the quoted line a note.
        QVERIFY(writeBytes(file("plan.md"), "# Casa\n\n- [ ] pintar\n  - [x] comprar tinta\n\n"
                                            "> lembrar\n\n# Trabalho\n- [ ] relatório\n"));
        // Plain text has no heading here, so the project is named after the file, "lista".
        QVERIFY(writeBytes(file("lista.txt"), "leite\n\tintegral\n"));
        // One entry with two paths: the answer to a single file dialog where both files were
        // picked.
        m_f->dialogs.importPaths.push_back({file("plan.md"), file("lista.txt")});
        c.exchange().importFiles();
        QCOMPARE(m_f->dialogs.openedFrom, m_f->path);
        QCOMPARE(m_f->projectNames(),
                 (QStringList{"Projeto 1", "Outro", "Casa", "Trabalho", "lista"}));
        // The first one imported is shown, with its tasks and notes.
        QCOMPARE(c.document().selectedIndex(), 2);
        QCOMPARE(m_f->all(), QStringLiteral("pintar;-*comprar tinta"));
        QCOMPARE(c.document().currentNotes().size(), std::size_t(1));
        QVERIFY(c.session().hasPendingSave());

        // Three projects from two files make one step, so a single undo removes them all and shows
        // the first project again.
        QCOMPARE(c.document().undoStack()->count(), 1);
        c.document().undoStack()->undo();
        QCOMPARE(m_f->projectNames(), (QStringList{"Projeto 1", "Outro"}));
        QCOMPARE(c.document().selectedIndex(), 0);
        c.document().undoStack()->redo();
        QCOMPARE(m_f->projectNames().size(), 5);
    }

    void importFiles_oneUnreadable_addsNothingAndTells() {
        QVERIFY(start("A"));
        WorkspaceController& c = *m_f->controller;
        QVERIFY(writeBytes(file("ok.md"), "# Casa\n- [ ] x\n"));
        QVERIFY(writeBytes(file("broken.opml"), "<opml><body><outline text='a'>"));
        // The readable file comes first on purpose: its project must not be added before the
        // failure of the second file is known.
        c.exchange().importFiles({file("ok.md"), file("missing.txt")});
        c.exchange().importFiles({file("ok.md"), file("broken.opml")});
        QCOMPARE(m_f->projectNames(), (QStringList{"Projeto 1", "Outro"}));
        QCOMPARE(c.document().undoStack()->count(), 0);
        // One message per call, naming the file that could not be read.
        QCOMPARE(m_f->dialogs.failures.size(), 2);
        QVERIFY(m_f->dialogs.failures[0].startsWith("Não foi possível importar: "));
        QVERIFY(m_f->dialogs.failures[0].contains("missing.txt"));
        QVERIFY(m_f->dialogs.failures[1].contains("broken.opml"));
    }

    void exportFile_writesChosenFormatAndScope_data() {
        // The format travels as an int, a type the data table can hold as it is, and is cast back
        // in the test.
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("project as Markdown")
            << int(interchange::Format::Markdown) << false << "Projeto 1.md"
            << "# Projeto 1\n\n- [ ] A\n  - [x] B\n";
        // In the whole workspace the project names take the left margin, so tasks start at one
        // tab. Only completed tasks carry a box.
        QTest::newRow("workspace as text")
            << int(interchange::Format::PlainText) << true << "Meu Workspace.txt"
            << "Projeto 1\n\tA\n\t\t[x] B\n\nOutro\n\tx\n";
    }
    void exportFile_writesChosenFormatAndScope() {
        QFETCH(int, format);
        QFETCH(bool, whole);
        QFETCH(QString, suggested);
        QFETCH(QString, expected);
        QVERIFY(start("A;-*B"));
        // The bytes before the export, to show at the end that exporting did not write to the
        // workspace file.
        const QByteArray stored = readBytes(m_f->path);
        // The answers have to be queued before exportFile runs, since the fake dialogs hand them
        // out when asked.
        m_f->dialogs.exportChoices.push_back(
            ExportChoice{static_cast<interchange::Format>(format), whole});
        m_f->dialogs.exportPaths.push_back(file("out/export"));
        // The target folder has to exist, because an export into a missing one fails.
        QDir().mkpath(file("out"));
        m_f->controller->exchange().exportFile();
        QCOMPARE(m_f->dialogs.asked, (QStringList{"export:Projeto 1", "exportPath"}));
        // The suggestion lies beside the workspace file, named after the project or the workspace
        // depending on the scope.
        QCOMPARE(m_f->dialogs.suggestedExportPath, file(suggested));
        QCOMPARE(QString::fromUtf8(readBytes(file("out/export"))), expected);
        QVERIFY(m_f->dialogs.failures.isEmpty());
        // Nothing else changes: no step, no save, the workspace file as it was.
        QCOMPARE(m_f->controller->document().undoStack()->count(), 0);
        QVERIFY(!m_f->controller->session().hasPendingSave());
        QCOMPARE(readBytes(m_f->path), stored);
    }

    void exportFile_failures_areToldAndLeaveFilesAlone() {
        QVERIFY(start("A"));
        WorkspaceController& c = *m_f->controller;
        const QByteArray stored = readBytes(m_f->path);
        // Onto the workspace file itself: refused.
        m_f->dialogs.exportChoices.push_back(ExportChoice{interchange::Format::Opml, true});
        m_f->dialogs.exportPaths.push_back(m_f->path);
        c.exchange().exportFile();
        QCOMPARE(readBytes(m_f->path), stored);
        // Into a folder that does not exist: the write fails.
        m_f->dialogs.exportChoices.push_back(ExportChoice{interchange::Format::Opml, true});
        m_f->dialogs.exportPaths.push_back(file("nowhere/out.opml"));
        c.exchange().exportFile();
        QVERIFY(!QFileInfo::exists(file("nowhere/out.opml")));
        // Cancelled at either question: nothing at all.
        m_f->dialogs.exportChoices.push_back(std::nullopt);
        c.exchange().exportFile();
        // The format is chosen this time, but no path is queued: the two queued above were meant
        // for the two exports before.
        m_f->dialogs.exportChoices.push_back(ExportChoice{});
        c.exchange().exportFile();
        // Only the refused export and the failed write are reported; cancelling adds no message.
        QCOMPARE(m_f->dialogs.failures.size(), 2);
        QVERIFY(m_f->dialogs.failures[0].startsWith("Não foi possível exportar: "));
        QVERIFY(m_f->dialogs.failures[0].contains("w.qbxdb"));
        QVERIFY(m_f->dialogs.failures[1].contains("out.opml"));
    }
};

// Runs with a QCoreApplication only: the dialogs are fakes, so no window system is needed.
QTEST_GUILESS_MAIN(TstRowCommands)
#include "tst_row_commands.moc"
