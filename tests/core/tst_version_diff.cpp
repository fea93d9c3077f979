/*
 * Checks what diffVersions finds between two versions of a workspace, as the Portuguese sentence
 * from summaryOf and as marks on single records. Both test methods build the older version with
 * base(), alter a second copy of it, and pass the older first and the altered one second. The
 * table-driven test takes its alteration from a function stored in the row and turns the task
 * marks into one short string; the other test reads the fields of the diff directly. Many cases
 * edit by row or position, so a change to the layout in base() also changes what they touch.
 */
#include "core/records/note_model.h"
#include "core/storage/version_diff.h"

#include <QtTest>

#include <functional>

using namespace quillbox;

using Change = std::function<void(LoadedWorkspace&)>;
// Lets QtTest keep a Change in a table column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Change)

namespace {

// Casa: a "Comprar pão" (b "Integral" below it), c "Pagar luz" done, d "Lavar carro".
// Trabalho: e "Relatório" (f "Revisar" below it). A note in each.
LoadedWorkspace base() {
    // Built afresh on each call, so changing one result leaves the next call's untouched. Tasks
    // are a flat list: b is below a only because it follows it with indent level 1.
    LoadedWorkspace w;
    w.projects.emplace_back("p1", "Casa",
                            TaskList{Task("a", "Comprar pão"), Task("b", "Integral", false, 1),
                                     Task("c", "Pagar luz", true), Task("d", "Lavar carro")});
    w.projects.emplace_back("p2", "Trabalho",
                            TaskList{Task("e", "Relatório"), Task("f", "Revisar", false, 1)});
    // Same order as the projects: notesRaw[0] is p1's and notesRaw[1] is p2's, and the cases rely
    // on that.
    w.notesRaw = {{"p1", {Note("n1", "Lista").toJson()}}, {"p2", {Note("n2", "Reunião").toJson()}}};
    w.workspaceName = "Meu Workspace";
    return w;
}

// The id must be present, since the search result is dereferenced directly.
Project& project(LoadedWorkspace& w, const std::string& id) {
    return *std::find_if(w.projects.begin(), w.projects.end(),
                         [&](const Project& p) { return p.id == id; });
}

// Row in the flat list, subtasks counted too, or -1 when the id is absent.
int rowOf(const Project& p, const std::string& id) {
    for (std::size_t i = 0; i < p.tasks.size(); ++i) {
        if (p.tasks[i].id == id) {
            return int(i);
        }
    }
    return -1;
}

// Both ids must exist: a row of -1 would become a huge index in the cast.
Task& task(LoadedWorkspace& w, const std::string& projectId, const std::string& id) {
    Project& p = project(w, projectId);
    return p.tasks.mutableAt(std::size_t(rowOf(p, id)));
}

// "id:marks" for every marked task, sorted; marks as letters: A added, E edited, T ticked,
// U unticked, M moved.
QString taskMarks(const VersionDiff& diff) {
    QStringList out;
    for (const auto& [id, marks] : diff.taskMarks) {
        QString letters;
        // This order fixes the order of letters, so a task both edited and moved reads "EM", not
        // "ME".
        const std::pair<std::uint8_t, char> names[] = {{VersionDiff::TaskAdded, 'A'},
                                                       {VersionDiff::TaskEdited, 'E'},
                                                       {VersionDiff::TaskTicked, 'T'},
                                                       {VersionDiff::TaskUnticked, 'U'},
                                                       {VersionDiff::TaskMoved, 'M'}};
        for (const auto& [bit, letter] : names) {
            if (marks & bit) {
                letters += QLatin1Char(letter);
            }
        }
        out << QString::fromStdString(id) + ':' + letters;
    }
    // Sorting frees the expected text from the order of the container. With no marks the join
    // gives "", as many rows expect.
    out.sort();
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestVersionDiff : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs this with the slot of the same name without "_data" and runs that slot once per
    // row.
    void diff_summaryAndMarks_data();
    void diff_summaryAndMarks();
    void diff_recordsOfOtherKinds();
};

void TestVersionDiff::diff_summaryAndMarks_data() {
    // Names and types must match the QFETCH calls, and each row streams its values in this column
    // order.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("marks");

    // The row counts at the moment of insertion, so earlier inserts shift later ones.
    const auto add = [](LoadedWorkspace& w, const std::string& projectId, int row, Task t) {
        Project& p = project(w, projectId);
        p.tasks.insert(p.tasks.begin() + row, std::move(t));
    };

    QTest::newRow("nothing") << Change([](LoadedWorkspace&) {}) << "Nenhuma mudança no conteúdo"
                             << "";
    QTest::newRow("fold only is no change")
        << Change([](LoadedWorkspace& w) { task(w, "p1", "a").collapsed = true; })
        << "Nenhuma mudança no conteúdo"
        << "";
    QTest::newRow("added, ticked, project removed") << Change([add](LoadedWorkspace& w) {
        // p1 has rows 0 to 3, so g goes at the end and h, indented, below it. Putting i at row 0
        // then pushes a to d down by one, yet none of them is marked as moved. Tasks e and f leave
        // with their project and are not counted as removed tasks.
        add(w, "p1", 4, Task("g", "Um"));
        add(w, "p1", 5, Task("h", "Dois", false, 1));
        add(w, "p1", 0, Task("i", "Três"));
        task(w, "p1", "a").completed = true;
        w.projects.erase(w.projects.begin() + 1);
    }) << "3 tarefas adicionadas, 1 concluída, projeto \u201CTrabalho\u201D removido"
                                                    << "a:T g:A h:A i:A";
    QTest::newRow("removed with its subtask") << Change([](LoadedWorkspace& w) {
        // Rows 0 and 1 are a and b. Removed tasks get no mark, and c and d closing the gap do not
        // count as moved.
        Project& p = project(w, "p1");
        p.tasks.erase(p.tasks.begin(), p.tasks.begin() + 2);
    }) << "2 tarefas removidas"
                                              << "";
    QTest::newRow("edited and reopened") << Change([](LoadedWorkspace& w) {
        task(w, "p1", "a").title = "Comprar pão francês";
        task(w, "p1", "c").completed = false;
    }) << "1 tarefa editada, 1 reaberta"
                                         << "a:E c:U";
    // Moving one task down past its neighbours moves it alone, not the ones it passed.
    QTest::newRow("one task moved among siblings") << Change([](LoadedWorkspace& w) {
        Project& p = project(w, "p1");
        // Copied before the erase drops row 3. The order a b c d becomes d a b c: a, b and c still
        // follow one another as before, so d alone has moved.
        Task d = p.tasks[3];
        p.tasks.erase(p.tasks.begin() + 3);
        p.tasks.insert(p.tasks.begin(), d);
    }) << "1 tarefa movida"
                                                   << "d:M";
    QTest::newRow("removed beside others moves nothing") << Change([](LoadedWorkspace& w) {
        Project& p = project(w, "p1");
        // Takes out c, so d goes from row 3 to row 2 but keeps its place relative to a and b.
        p.tasks.erase(p.tasks.begin() + 2);
    }) << "1 tarefa removida"
                                                         << "";
    // b stays at row 1 but is no longer below a; a change of level alone counts as a move.
    QTest::newRow("outdented is moved")
        << Change([](LoadedWorkspace& w) { task(w, "p1", "b").indentLevel = 0; })
        << "1 tarefa movida"
        << "b:M";
    QTest::newRow("to another project, edited too") << Change([add](LoadedWorkspace& w) {
        Project& p = project(w, "p1");
        // The copy keeps the id "d", so the diff follows it across projects: one move plus one
        // edit, not a removal and an addition. Row 2 is the end of p2.
        Task d = p.tasks[3];
        p.tasks.erase(p.tasks.begin() + 3);
        d.title = "Lavar o carro";
        add(w, "p2", 2, d);
    }) << "1 tarefa editada, 1 movida"
                                                    << "d:EM";
    QTest::newRow("project added: its tasks go with it") << Change([](LoadedWorkspace& w) {
        // x is marked for the view, but the summary names the project and does not count its task.
        w.projects.emplace_back("p3", "Viagem", TaskList{Task("x", "Malas")});
    }) << "Projeto \u201CViagem\u201D adicionado"
                                                         << "x:A";
    QTest::newRow("two projects removed") << Change([](LoadedWorkspace& w) {
        w.projects.emplace_back("p3", "Viagem");
        // p3 was appended at index 2, so erasing the first two leaves it alone. A single removed
        // project is named; two are only counted.
        w.projects.erase(w.projects.begin(), w.projects.begin() + 2);
    }) << "Projeto \u201CViagem\u201D adicionado, 2 projetos removidos"
                                          << "";
    QTest::newRow("project renamed")
        << Change([](LoadedWorkspace& w) { project(w, "p1").name = "Lar"; })
        << "Projeto \u201CCasa\u201D renomeado para \u201CLar\u201D"
        << "";
    QTest::newRow("notes") << Change([](LoadedWorkspace& w) {
        // n1 keeps its id and title and differs in the third argument alone, which is enough for
        // an edit. Clearing p2's list removes n2 while its project stays.
        w.notesRaw[0].second = {Note("n1", "Lista", 0xFF00FF00).toJson(),
                                Note("n3", "Nova").toJson()};
        w.notesRaw[1].second.clear();
    }) << "1 nota adicionada, 1 removida, 1 editada"
                           << "";
    QTest::newRow("workspace renamed")
        << Change([](LoadedWorkspace& w) { w.workspaceName = "Casa e trabalho"; })
        << "Workspace renomeado para \u201CCasa e trabalho\u201D"
        << "";
}

void TestVersionDiff::diff_summaryAndMarks() {
    QFETCH(Change, change);
    QFETCH(QString, summary);
    QFETCH(QString, marks);
    LoadedWorkspace newer = base();
    change(newer);
    // The older version comes first; swapped, additions would read as removals.
    const VersionDiff diff = diffVersions(base(), newer);
    QCOMPARE(summaryOf(diff), summary);
    QCOMPARE(taskMarks(diff), marks);
}

// What the read-only view marks besides tasks, and what it lists as gone.
void TestVersionDiff::diff_recordsOfOtherKinds() {
    LoadedWorkspace newer = base();
    project(newer, "p1").name = "Lar";
    // Only the project goes: its entry in notesRaw is left in place, which the last check depends
    // on.
    newer.projects.erase(newer.projects.begin() + 1);
    newer.projects.emplace_back("p3", "Viagem");
    newer.notesRaw[0].second = {Note("n1", "Lista de compras").toJson(), Note("n3").toJson()};
    // Looked up after the projects were erased and added, as those steps can leave an earlier
    // reference stale.
    Project& p = project(newer, "p1");
    p.tasks.erase(p.tasks.begin() + 3);

    const VersionDiff diff = diffVersions(base(), newer);
    QVERIFY(diff.projectMarks.at("p1") == VersionDiff::RecordChange::Edited);
    QVERIFY(diff.projectMarks.at("p3") == VersionDiff::RecordChange::Added);
    // Two marks, for p1 and p3, leave no room for one on p2, which is reported in removedProjects
    // instead.
    QCOMPARE(diff.projectMarks.size(), std::size_t(2));
    QVERIFY(diff.noteMarks.at("n1") == VersionDiff::RecordChange::Edited);
    QVERIFY(diff.noteMarks.at("n3") == VersionDiff::RecordChange::Added);
    // The size is checked first because a failed QCOMPARE leaves the method before index 0 is
    // read.
    QCOMPARE(diff.removedProjects.size(), std::size_t(1));
    QCOMPARE(diff.removedProjects[0].name, std::string("Trabalho"));
    // The removed project's tasks are not listed one by one; the task removed from a project
    // that stayed is.
    QCOMPARE(diff.removedTasks.size(), std::size_t(1));
    QCOMPARE(diff.removedTasks[0].name, std::string("Lavar carro"));
    QCOMPARE(diff.removedTasks[0].projectId, std::string("p1"));
    // The note of the removed project stays in the workspace, as a deleted project's notes do.
    QVERIFY(diff.removedNotes.empty());
}

// Runs with a QCoreApplication, so no display is needed. The moc include must follow because the
// Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestVersionDiff)
#include "tst_version_diff.moc"
