/*
 * Drives the window by keyboard events alone in nearly every test and checks the result in the
 * document, the focus or the questions put to the fake dialogs. Each test starts from a database
 * written beforehand with two projects, and reads the running app through one helper object that
 * also counts saves. The palette tests take their cases from a single table giving a starting row,
 * a setup step and a predicate for each command. That same table is compared in order with the
 * palette's own commands, and those in turn with the README, so a new command has to be entered in
 * all three places.
 */
#include "fakes.h"
#include "running_app.h"
#include "written_outline.h"

#include "core/storage/local_storage_service.h"
#include "features/notes/note_canvas.h"
#include "features/notes/note_card.h"
#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "features/tasks/header_bar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/project_search_panel.h"
#include "features/tasks/task_list_page.h"
#include "ui/command_palette.h"
#include "ui/focus_ring.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <set>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// The outline of the first project, and a second project to switch to.
const QString kOutline = QStringLiteral("A;-B;C");

// Borrows the app by reference, so it is created after the app and must not use it once the app is
// gone. The save counter is raised from outside, by the connection made in init().
struct Screen {
    RunningApp& app;
    int saves = 0;

    WorkspaceController& c() { return app.controller(); }
    TaskListPage& page() { return app.page(); }
    // The cast is unchecked and relies on the page's outline widget really being an OutlineView.
    OutlineView* outline() { return static_cast<OutlineView*>(page().outline()); }
    ProjectListView* projects() { return page().sidebar()->projectList(); }
    QString tasks() { return written(c().document().currentTasks()); }
    // Matches a whole entry, not a part of one: "export:Casa" is found only if exactly that was
    // recorded, project name included.
    bool asked(const QString& question) { return app.dialogs.asked.contains(question); }
    // Reports -1 when the editor lacks the focus, even if it still stands on a row. A result of 0
    // or more therefore means that the caret really is in that task.
    int editorRow() { return outline()->editor()->hasFocus() ? outline()->editorRow() : -1; }

    // Which region of the screen holds the keyboard.
    QString region() {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            return QStringLiteral("none");
        }
        // The notes entry uses the canvas's parent, so focus on that surrounding widget counts as
        // well. Without a canvas the entry is null and gets skipped. The first entry that is or
        // contains the focused widget wins.
        const std::pair<QWidget*, const char*> regions[] = {
            {projects(), "projects"},
            {page().outline(), "outline"},
            {page().noteCanvas() ? page().noteCanvas()->parentWidget() : nullptr, "notes"},
            {page().headerBar(), "header"},
            {page().commandPalette(), "palette"},
        };
        for (const auto& entry : regions) {
            QWidget* w = entry.first;
            if (w && (w == focus || w->isAncestorOf(focus))) {
                return QString::fromLatin1(entry.second);
            }
        }
        return QStringLiteral("other");
    }

    // Waits until the editor has the focus on that row. If it never does, the check returns from
    // this function only and the test carries on, marked as failed.
    void focusRow(int row) {
        outline()->focusRow(row);
        QTRY_COMPARE(editorRow(), row);
    }
};

// Types the text into the widget a key at a time, accented letters included.
void type(QWidget* widget, const QString& text) {
    // The character is sent as the event's text with an unknown key, so letters such as "Ú" need
    // no key code of their own. It goes one QChar at a time, which suits the names used here.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Opens the palette with its key where the keyboard is, finds the command by its name and
// runs it with Enter.
void runFromPalette(Screen& s, const QString& name) {
    // The page takes the shortcut when nothing has the focus, since a key event needs some widget
    // to go to.
    QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &s.page();
    QTest::keyClick(from, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    CommandPalette* palette = s.page().commandPalette();
    QVERIFY(palette->isVisible());
    QVERIFY(palette->searchField()->hasFocus());
    type(palette->searchField(), name);
    // Enter is expected to run the top entry, so the wanted command has to be first even when
    // other entries match the typed words too. With no match value(0) is an empty string and the
    // comparison fails.
    QCOMPARE(palette->shownNames().value(0), name);
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    QVERIFY(!palette->isVisible());
}

// One palette entry: the row the keyboard is on first (-1: none in particular), what is set up
// before, and what shows that the command ran.
struct Reach {
    // Held as UTF-8 bytes and turned into a QString where it is used. It is also the label of the
    // data row, so names have to be unique to tell results apart.
    const char* name;
    // The row is given the caret twice, before the setup and again after it, so it has to exist in
    // whatever outline the setup leaves behind.
    int row;
    std::function<void(Screen&)> setup;
    std::function<bool(Screen&)> ran;
};

const std::vector<Reach>& reaches() {
    // The predicates are polled and may run several times, so they only read state. The captured
    // pointer refers to a string literal and stays valid as long as the static table that holds
    // the lambda.
    const auto none = [](Screen&) {};
    const auto tasksAre = [](const char* expected) {
        return [expected](Screen& s) { return s.tasks() == QLatin1String(expected); };
    };
    // Outlines are written as tasks joined by ";", with "-" for one level of indentation, "*" for
    // done and "+" for folded; a trailing ";" is a new task without text. Starting from "A;-B;C",
    // moving row 0 down gives "C;A;-B", because A takes its child along. Folding everything is run
    // from row 2, which is C and has no children, so the fold on A can only come from the command
    // for all tasks. The entries stand in the palette's own order, which another test compares.
    static const std::vector<Reach> list = {
        {"Abrir workspace...", 0, none, [](Screen& s) { return s.asked("open"); }},
        {"Novo workspace...", 0, none, [](Screen& s) { return s.asked("new"); }},
        {"Importar...", 0, none, [](Screen& s) { return s.asked("import"); }},
        {"Exportar...", 0, none, [](Screen& s) { return s.asked("export:Casa"); }},
        {"Histórico", 0, none,
         [](Screen& s) {
             // Showing the screen is not enough: the focus has to be inside it, or the keyboard
             // would be left behind on the page underneath.
             auto* history = s.page().findChild<QWidget*>(QStringLiteral("historyScreen"));
             return history && history->isVisible() && QApplication::focusWidget() &&
                    history->isAncestorOf(QApplication::focusWidget());
         }},
        {"Renomear workspace", 0, none,
         [](Screen& s) { return s.app.dialogs.asked.value(0).startsWith("name:"); }},
        {"Salvar", 0, none, [](Screen& s) { return s.saves == 1; }},
        {"Desfazer", 0, [](Screen& s) { s.c().addTask(); }, tasksAre("A;-B;C")},
        {"Refazer", 0,
         [](Screen& s) {
             // Adds a task and undoes it, so that there is a step to redo. The expected trailing
             // ";" is that empty task coming back.
             s.c().addTask();
             s.c().document().undoStack()->undo();
         },
         tasksAre("A;-B;C;")},
        {"Novo projeto", 0, none,
         [](Screen& s) { return s.c().document().projects().size() == 3; }},
        {"Renomear projeto", 0, none, [](Screen& s) { return s.asked("project:Casa"); }},
        {"Excluir projeto", 0, none, [](Screen& s) { return s.asked("delete:Casa"); }},
        {"Próximo projeto", 0, none,
         [](Screen& s) { return s.c().document().selectedIndex() == 1; }},
        {"Projeto anterior", 0, [](Screen& s) { s.c().document().selectProject(1); },
         [](Screen& s) { return s.c().document().selectedIndex() == 0; }},
        {"Buscar neste projeto", 0, none,
         [](Screen& s) { return s.page().searchField()->hasFocus(); }},
        {"Buscar em todos os projetos", 0, none,
         [](Screen& s) { return s.page().projectSearch()->isVisible(); }},
        {"Alternar tema", 0, none, [](Screen&) { return !Theme::current().dark; }},
        {"Modo foco", 0, none, [](Screen& s) { return s.c().focusMode(); }},
        {"Mostrar ou ocultar notas do projeto", 0, none,
         [](Screen& s) { return s.c().showNotes() && s.page().noteCanvas(); }},
        // A new note gets the caret, the panel shown for it.
        {"Nova nota", 0, none,
         [](Screen& s) {
             // Both the canvas and its one card may appear a little later than the command, so the
             // null check and the size check come before the card is touched.
             auto* canvas = static_cast<NoteCanvas*>(s.page().noteCanvas());
             return canvas && s.c().document().currentNotes().size() == 1 &&
                    canvas->cards().size() == 1 && canvas->cards().front()->field()->hasFocus();
         }},
        {"Ocultar ou mostrar concluídas", 0, none,
         [](Screen& s) { return s.c().navigation().visibleOutline()->hideCompleted(); }},
        {"Dobrar ou desdobrar tudo", 2, none, tasksAre("+A;-B;C")},
        {"Próxima região", 0, none, [](Screen& s) { return s.region() == "header"; }},
        {"Região anterior", 0, none, [](Screen& s) { return s.region() == "projects"; }},
        {"Nova tarefa no fim", 0, none, tasksAre("A;-B;C;")},
        {"Nova tarefa abaixo", 2, none, tasksAre("A;-B;C;")},
        {"Indentar tarefa", 2, none, tasksAre("A;-B;-C")},
        {"Desindentar tarefa", 1, none, tasksAre("A;B;C")},
        {"Concluir ou reabrir tarefa", 0, none, tasksAre("*A;-B;C")},
        {"Dobrar ou desdobrar tarefa", 0, none, tasksAre("+A;-B;C")},
        {"Mover tarefa para cima", 2, none, tasksAre("C;A;-B")},
        {"Mover tarefa para baixo", 0, none, tasksAre("C;A;-B")},
        {"Remover tarefa", 2, none, tasksAre("A;-B")},
        {"Entrar na tarefa (zoom)", 0, none,
         [](Screen& s) { return s.c().navigation().visibleOutline()->zoomPath().size() == 1; }},
        {"Voltar um nível do zoom", 0,
         [](Screen& s) { s.c().navigation().zoomInto(s.c().document().currentTasks()[0].id); },
         [](Screen& s) { return s.c().navigation().visibleOutline()->zoomPath().empty(); }},
        {"Primeira tarefa", 2, none, [](Screen& s) { return s.editorRow() == 0; }},
        {"Última tarefa", 0, none, [](Screen& s) { return s.editorRow() == 2; }},
    };
    // The table is static and built on the first call, so the reference stays valid and the index
    // carried by a data row always means the same entry.
    return list;
}

// The rows of the README's table "Keyboard everywhere": name and keys.
QStringList readmeRows() {
    QFile file(QStringLiteral(QUILLBOX_TEST_DATA_DIR "/../../README.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        // Returned as a row instead of an empty list, so the failed comparison names the cause.
        return {QStringLiteral("README.md not found")};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList rows;
    bool inSection = false;
    for (const QString& line : lines) {
        // Any other heading of this level ends the section. A deeper one starting with "###" does
        // not match the prefix and leaves the state as it is.
        if (line.startsWith(QLatin1String("## "))) {
            inSection = line == QLatin1String("## Keyboard everywhere");
            continue;
        }
        // The line under the table's header is recognised by "|---" without a blank. Written as "|
        // ---", it would be read as a command.
        if (!inSection || !line.startsWith(QLatin1Char('|')) ||
            line.startsWith(QLatin1String("|---"))) {
            continue;
        }
        // A line "| X | F9 |" splits into four cells, of which the first and last are empty, and
        // becomes "X = F9". The header row is dropped because its second column reads "Keys". A
        // "|" inside a cell would shift the columns.
        const QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() >= 4 && cells[2].trimmed() != QLatin1String("Keys")) {
            rows << cells[1].trimmed() + QStringLiteral(" = ") + cells[2].trimmed();
        }
    }
    return rows;
}

} // namespace

// Every command of the window without the mouse: each palette entry run from the palette,
// each region reached with F6, the project list's own keys, and the keyboard coming back
// where it was.
class TstKeyboardReach : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        const QString path = m_dir->filePath(QStringLiteral("w.qbxdb"));
        // The database is written before the app starts, so the tests begin with projects loaded
        // from disk. Casa comes first and is the one open at the start, which the comparison at
        // the end of init() confirms.
        SaveRequest request;
        request.projects.emplace_back(newId(), "Casa", outline(kOutline));
        request.projects.emplace_back(newId(), "Trabalho", outline(QStringLiteral("X")));
        LocalStorageService(path).saveSync(request);
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
        m_app = std::make_unique<RunningApp>(ThemeMode::Dark, path, *m_folders);
        // A minute's delay keeps automatic saves out of the count while a test runs. The entry for
        // "Salvar" relies on it, since it expects exactly one save.
        m_app->controller().session().setAutoSaveDelay(60'000);
        QVERIFY(m_app->showLoaded());
        // Made only now because it keeps a reference to the app. The lambda below looks it up
        // through the member each time a save is reported.
        m_screen = std::make_unique<Screen>(Screen{*m_app});
        connect(&m_app->controller().session(), &FileSession::saved, this,
                [this] { ++m_screen->saves; });
        QCOMPARE(m_screen->tasks(), kOutline);
    }
    void cleanup() {
        // The last save comes as the application shuts down, and is counted still.
        m_app.reset();
        // Has to follow the app, because the lambda still writes to the counter during shutdown.
        // In between, the reference inside the helper no longer names a live app and must not be
        // used.
        m_screen.reset();
        m_dir.reset();
    }

    // A word may match just the beginning of one in the name, as "proj" does in "projeto", and
    // accents are dropped on both sides: "últíma" carries one that "Última" lacks. "nota tarefa"
    // finds nothing, because each word occurs in some command but no name has both. Several hits
    // are expected in the order of the palette.
    void paletteSearch_ignoresCaseAndAccents_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no accents, any case") << "PROXIMO proj" << QStringList{"Próximo projeto"};
        QTest::newRow("words in any order") << "regiao anterior" << QStringList{"Região anterior"};
        QTest::newRow("accented query") << "últíma" << QStringList{"Última tarefa"};
        QTest::newRow("every word must match") << "nota tarefa" << QStringList{};
        QTest::newRow("several") << "workspace"
                                 << QStringList{"Abrir workspace...", "Novo workspace...",
                                                "Renomear workspace"};
    }
    void paletteSearch_ignoresCaseAndAccents() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        CommandPalette* palette = m_screen->page().commandPalette();
        m_screen->page().openCommandPalette();
        type(palette->searchField(), query);
        QCOMPARE(palette->shownNames(), shown);
    }

    // The rows carry an index into the table instead of its contents, since the setup and
    // predicate functions are no column types. The command's name labels the row in the test
    // output.
    void paletteEntry_runsItsCommand_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < reaches().size(); ++i) {
            QTest::newRow(reaches()[i].name) << int(i);
        }
    }
    void paletteEntry_runsItsCommand() {
        QFETCH(int, index);
        const Reach& reach = reaches()[std::size_t(index)];
        Screen& s = *m_screen;
        s.focusRow(reach.row);
        reach.setup(s);
        // The setup may have moved the caret: adding a task puts it on the new one, and selecting
        // the other project replaces the outline. The palette has to be opened from the intended
        // row, because the task commands act on it.
        s.focusRow(reach.row);
        runFromPalette(s, QString::fromUtf8(reach.name));
        // Polled, since some results arrive only after events have run. On failure the message
        // gives the outline, the focused region and the dialogs asked, which covers most kinds of
        // expected result.
        QTRY_VERIFY2(reach.ran(s), qPrintable(s.tasks() + " / " + s.region() + " / " +
                                              s.app.dialogs.asked.join(',')));
    }

    // A command added to the palette is added to the table above, and to the README's.
    void everyCommand_reachedAndInTheReadme() {
        QStringList tested;
        for (const Reach& reach : reaches()) {
            tested << QString::fromUtf8(reach.name);
        }
        QStringList listed;
        QStringList expectedRows;
        for (const PaletteCommand& command : m_screen->page().commands()) {
            listed << command.name;
            // A command without a shortcut has to show a long dash in the README's column of keys,
            // not an empty cell.
            expectedRows << command.name + QStringLiteral(" = ") +
                                (command.keys.isEmpty() ? QStringLiteral("—") : command.keys);
        }
        // Both comparisons are between ordered lists, so a command in the wrong place fails just
        // like a missing one. The first ties the test table to the palette, the second the README
        // to the palette.
        QCOMPARE(tested, listed);
        QCOMPARE(readmeRows(), expectedRows);
    }

    void escape_returnsTheKeyboardWhereItWas_data() {
        QTest::addColumn<QString>("from");
        QTest::newRow("a task") << "outline";
        QTest::newRow("the project list") << "projects";
    }
    void escape_returnsTheKeyboardWhereItWas() {
        QFETCH(QString, from);
        Screen& s = *m_screen;
        s.focusRow(1);
        if (from == QLatin1String("projects")) {
            // Shift+F6 moves from the outline to the project list, the region before it. The
            // starting point is then confirmed, so that a failure here isn't taken for one of
            // Escape.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
        }
        QCOMPARE(s.region(), from);
        // The very same widget has to have the focus again afterwards; being back in the same
        // region would not be enough.
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(before, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s.region(), QStringLiteral("palette"));
        // What a screen reader is told of it: a dialog, and a named search field.
        QAccessibleInterface* palette =
            QAccessible::queryAccessibleInterface(s.page().commandPalette());
        QCOMPARE(palette->role(), QAccessible::Dialog);
        QCOMPARE(palette->text(QAccessible::Name), QStringLiteral("Paleta de comandos"));
        QAccessibleInterface* field =
            QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Buscar comando"));
        // Leaves a query in the field that matches a command, so closing with Escape is tested
        // while there is something that Enter could run.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("salv"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!s.page().commandPalette()->isVisible());
        QCOMPARE(QApplication::focusWidget(), before);
        if (from == QLatin1String("outline")) {
            QCOMPARE(s.outline()->editorRow(), 1);
        }
        QCOMPARE(s.tasks(), kOutline); // nothing ran
    }

    // The regions are listed in the order the presses reach them, starting after the outline, so
    // each list ends with the outline again. Hidden regions are passed over: focus mode leaves
    // just the header and the outline.
    void f6_cyclesTheRegions_data() {
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("focusMode");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QStringList>("regions");
        QTest::newRow("F6") << true << false << false
                            << QStringList{"notes", "header", "projects", "outline"};
        QTest::newRow("Shift+F6") << true << false << true
                                  << QStringList{"projects", "header", "notes", "outline"};
        QTest::newRow("notes hidden")
            << false << false << false << QStringList{"header", "projects", "outline"};
        QTest::newRow("focus mode") << false << true << false << QStringList{"header", "outline"};
    }
    void f6_cyclesTheRegions() {
        QFETCH(bool, notes);
        QFETCH(bool, focusMode);
        QFETCH(bool, backwards);
        QFETCH(QStringList, regions);
        Screen& s = *m_screen;
        if (notes) {
            s.c().toggleNotesPanel();
        }
        if (focusMode) {
            s.c().toggleFocusMode();
        }
        // Placed after the toggles, because showing or hiding parts of the window can move the
        // keyboard.
        s.focusRow(0);
        QStringList visited;
        for (int i = 0; i < regions.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            visited << s.region();
            // Where the keyboard is shows: a ring around the control or the region, the row's
            // ring in the project list, the caret in a task.
            QWidget* focus = QApplication::focusWidget();
            if (visited.last() == QLatin1String("header")) {
                // Searching direct children only finds the ring that belongs to the focused
                // control itself, not one deeper inside it.
                auto* ring = focus->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly);
                QVERIFY(ring && ring->isVisible());
                // The ring only draws: a screen reader finds nothing inside the button.
                QCOMPARE(QAccessible::queryAccessibleInterface(focus)->childCount(), 0);
            } else if (visited.last() == QLatin1String("notes")) {
                // The ring of the notes belongs to the panel two levels above the canvas, one
                // above the widget that region() tests. A change in this nesting has to be
                // followed in both places.
                QWidget* panel = s.page().noteCanvas()->parentWidget()->parentWidget();
                auto* ring = panel->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly);
                QVERIFY(ring && ring->isVisible());
            } else if (visited.last() == QLatin1String("projects")) {
                // On arrival the list's current row is the open project, so the arrow keys start
                // from there.
                QCOMPARE(s.projects()->currentIndex().row(), s.c().document().selectedIndex());
            }
        }
        QCOMPARE(visited, regions);
        QCOMPARE(s.editorRow(), 0); // back on the task it left
    }

    // The arrows move only the list's current row; the open project changes on Enter. So Down and
    // F2 ask about "Trabalho" while the selected index stays 0, and Down, Up, Enter opens row 0
    // again. Both Return and the keypad's Enter are covered.
    void projectList_keys_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("asked");
        QTest::newRow("Down, Enter opens the next")
            << QList<int>{Qt::Key_Down, Qt::Key_Return} << 1 << "outline"
            << "";
        QTest::newRow("Up at the top stays")
            << QList<int>{Qt::Key_Up, Qt::Key_Enter} << 0 << "outline"
            << "";
        QTest::newRow("Down, Up, Enter")
            << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << 0 << "outline"
            << "";
        QTest::newRow("F2 renames the row")
            << QList<int>{Qt::Key_Down, Qt::Key_F2} << 0 << "projects"
            << "project:Trabalho";
        QTest::newRow("Delete asks for the row")
            << QList<int>{Qt::Key_Down, Qt::Key_Delete} << 0 << "projects"
            << "delete:Trabalho";
    }
    void projectList_keys() {
        QFETCH(QList<int>, keys);
        QFETCH(int, selected);
        QFETCH(QString, region);
        QFETCH(QString, asked);
        Screen& s = *m_screen;
        s.focusRow(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(s.region(), QStringLiteral("projects"));
        for (const int key : keys) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        }
        QCOMPARE(s.c().document().selectedIndex(), selected);
        QTRY_COMPARE(s.region(), region);
        if (region == QLatin1String("outline")) {
            // Opening a project has to leave the caret in a task, not just the focus somewhere in
            // the outline. This is polled because the editor may take the focus a moment later.
            QTRY_VERIFY(s.outline()->editor()->hasFocus());
        }
        // Joined into one string, so the rows with an empty last column also demand that no dialog
        // was opened.
        QCOMPARE(s.app.dialogs.asked.join(','), asked);
    }

    // The rest of a note card, below its text, still puts the caret in it.
    void noteCard_clickAnywhereGivesTheCaret() {
        Screen& s = *m_screen;
        s.c().toggleNotesPanel();
        s.c().addNote();
        auto* canvas = static_cast<NoteCanvas*>(s.page().noteCanvas());
        QTRY_COMPARE(canvas->cards().size(), std::size_t(1));
        NoteCard* card = canvas->cards().front();
        card->field()->setPlainText(QStringLiteral("lembrar"));
        // Takes the caret out of the note, which may have it already. Without this step the click
        // could do nothing and the focus check would still pass.
        s.focusRow(0);
        // Aims a third of the way across and four pixels above the card's lower edge, which is
        // below the text field.
        QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier,
                          QPoint(card->width() / 3, card->height() - 4));
        QVERIFY(card->field()->hasFocus());
        // Position 7 is the end of "lembrar", so the next character is added after the text and
        // not in front of it.
        QCOMPARE(card->field()->textCursor().position(), 7);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        QCOMPARE(card->fieldText(), QStringLiteral("lembrar!"));
    }

    // A note's colour without the mouse: from its text back to the palette button, Space
    // opens the colours, Tab goes to the second, Space picks it.
    void noteColour_pickedByKeyboard() {
        Screen& s = *m_screen;
        s.c().toggleNotesPanel();
        auto* canvas = static_cast<NoteCanvas*>(s.page().noteCanvas());
        QVERIFY(canvas);
        canvas->addNoteWithCaret();
        QTRY_VERIFY(canvas->cards().front()->field()->hasFocus());
        // The second Tab is what reaches the second colour, and so index 1 of the palette; the
        // first one stops at the colour before it. Backtab carries the Shift modifier, as a real
        // keyboard sends it.
        const std::pair<int, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Space, Qt::NoModifier},
            {Qt::Key_Tab, Qt::NoModifier},        {Qt::Key_Tab, Qt::NoModifier},
            {Qt::Key_Space, Qt::NoModifier},
        };
        for (const auto& key : keys) {
            // The focused widget is asked for anew before each key, because the keys themselves
            // move the focus from the text to the button and on to the colours.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key.first), key.second);
        }
        // The colour is optional and unset until one is picked. Waiting for a value comes first,
        // since the next line dereferences it.
        QTRY_VERIFY(s.c().document().currentNotes().front().color.has_value());
        QCOMPARE(*s.c().document().currentNotes().front().color, NoteCard::kPaletteColors[1]);
    }

private:
    // Left to the destructor, the reverse order would destroy the screen helper before the app,
    // while a save at shutdown still needs the counter. For that reason cleanup() resets them
    // explicitly in its own order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
    std::unique_ptr<RunningApp> m_app;
    std::unique_ptr<Screen> m_screen;
};

QTEST_MAIN(TstKeyboardReach)
#include "tst_keyboard_reach.moc"
