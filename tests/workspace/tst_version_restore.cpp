/*
 * Checks how VersionRestore brings a task, a project, a note or a whole kept version back into a
 * WorkspaceDocument, and that undo and redo go back and forth across it. Workspaces are written as
 * one-line strings: projectsOf() builds the projects that Fixture loads into a document with no
 * file or controller behind it, and writtenOf() turns the result back into a string to compare.
 * Restoring a task, project or note takes an optional answer; without one, content that changed
 * since gives Status::Clash and nothing is touched.
 */
#include "workspace/version_restore.h"

#include "core/records/note_model.h"

#include <QtTest>

#include <set>

using namespace quillbox;

// Lets Status travel in a QVariant, which the test table's columns and QFETCH use. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(RestoreOutcome::Status)

namespace {

using Status = RestoreOutcome::Status;

// A workspace written on one line: "Casa=A;-B;*C|Trabalho=X". Each project's id is its name in
// lower case, each task's its title in lower case; "-" per level, "*" for completed.
std::vector<Project> projectsOf(const QString& written) {
    std::vector<Project> projects;
    for (const QString& part : written.split(QLatin1Char('|'))) {
        const QString name = part.section(QLatin1Char('='), 0, 0);
        // Everything after the first "=" is the outline. In "Velho=" it is empty, and since empty
        // items are skipped the project gets no tasks.
        const QString outline = part.section(QLatin1Char('='), 1);
        TaskList tasks;
        for (QString item : outline.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            Task task;
            // Levels are read before the completed mark, so "--*B2" becomes level 2, completed,
            // title "B2" and id "b2". In "*-B" the dash would stay in the title.
            while (item.startsWith(QLatin1Char('-'))) {
                ++task.indentLevel;
                item.remove(0, 1);
            }
            if (item.startsWith(QLatin1Char('*'))) {
                task.completed = true;
                item.remove(0, 1);
            }
            task.title = item.toStdString();
            task.id = item.toLower().toStdString();
            tasks.push_back(std::move(task));
        }
        projects.emplace_back(name.toLower().toStdString(), name.toStdString(), std::move(tasks));
    }
    return projects;
}

// The workspace written back in that form; a task whose id is not its title in lower case
// (a copy, or one that needed a new id) is written with a "'".
QString writtenOf(const std::vector<Project>& projects) {
    QStringList parts;
    for (const Project& project : projects) {
        QStringList items;
        for (const Task& task : project.tasks) {
            const QString title = QString::fromStdString(task.title);
            // A completed task "A" at level 1 with an id other than "a" becomes "-*A'".
            // projectsOf() does not know the "'" mark and would read it as part of the title.
            items << QString(int(task.indentLevel), QLatin1Char('-')) +
                         (task.completed ? "*" : "") + title +
                         (title.toLower().toStdString() == task.id ? "" : "'");
        }
        parts << QString::fromStdString(project.name) + '=' + items.join(QLatin1Char(';'));
    }
    return parts.join(QLatin1Char('|'));
}

// The name differs from the "Agora" that Fixture loads, so a test can tell which side the
// workspace's name came from. Notes are raw JSON here, while the document holds Note objects.
LoadedWorkspace versionOf(const QString& written, NotesRaw notes = {}) {
    LoadedWorkspace version;
    version.projects = projectsOf(written);
    version.notesRaw = std::move(notes);
    version.workspaceName = "Antigo";
    return version;
}

// Gives an empty list both for a project without an entry and for one whose entry is empty;
// hasNotesEntry() tells the two apart.
std::vector<Note> notesIn(const WorkspaceDocument& document, const std::string& projectId) {
    for (const auto& [id, notes] : document.notesByProject()) {
        if (id == projectId) {
            return notes;
        }
    }
    return {};
}

QString noteTexts(const WorkspaceDocument& document, const std::string& projectId) {
    QStringList texts;
    for (const Note& note : notesIn(document, projectId)) {
        // The notes written in these tests have ids that begin with "n", so another first letter
        // shows a new id. A new id that began with "n" would go unmarked.
        texts << QString::fromStdString(note.text) + (note.id.starts_with("n") ? "" : "'");
    }
    return texts.join(QLatin1Char(','));
}

// One set serves the whole workspace, because a task can be brought back into another project than
// its own and its id must not clash there either.
bool idsUnique(const WorkspaceDocument& document) {
    std::set<std::string> ids;
    for (const Project& project : document.projects()) {
        for (const Task& task : project.tasks) {
            if (!ids.insert(task.id).second) {
                return false;
            }
        }
    }
    return true;
}

struct Fixture {
    explicit Fixture(const QString& written, NotesByProject notes = {}) {
        // The first project is the selected one after this, which the cases for a missing project
        // rely on.
        document.finishLoading(projectsOf(written), std::move(notes), std::string("Agora"));
    }
    QString now() const { return writtenOf(document.projects()); }
    WorkspaceDocument document;
};

} // namespace

class TstVersionRestore : public QObject {
    Q_OBJECT

private slots:
    void task_landsAndUndoes_data();
    void task_landsAndUndoes();
    void project_restoredAndUndone();
    void project_clashAnswered_data();
    void project_clashAnswered();
    void note_restoredAndUndone();
    void workspace_replacedAsOneStep();
};

void TstVersionRestore::task_landsAndUndoes_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("taskId");
    QTest::addColumn<int>("answer"); // -1 none, else a ClashAnswer
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("told"); // part of the message

    const int none = -1;
    const int replace = int(ClashAnswer::Replace);
    const int both = int(ClashAnswer::KeepBoth);
    // In the version "D" follows "B" under "A", so it goes after "B" here, and its subtask "E"
    // comes with it.
    QTest::newRow("under its parent, after its sibling")
        << "Casa=A;-B;C|Trabalho=X"
        << "Casa=A;-B;-D;--E;C|Trabalho=X"
        << "d" << none << Status::Done << "Casa=A;-B;-D;--E;C|Trabalho=X"
        << "sob \u201CA\u201D";
    QTest::newRow("first child when it was the first")
        << "Casa=A;-B;C|Trabalho=X"
        << "Casa=A;-D;-B;C|Trabalho=X"
        << "d" << none << Status::Done << "Casa=A;-D;-B;C|Trabalho=X"
        << "sob";
    QTest::newRow("at the top, first as it was")
        << "Casa=A;C|Trabalho=X"
        << "Casa=D;A;C|Trabalho=X"
        << "d" << none << Status::Done << "Casa=D;A;C|Trabalho=X"
        << "para \u201CCasa\u201D";
    // The version has "Z" before "D" but the workspace does not, so "D" goes last among the
    // subtasks that "A" has now.
    QTest::newRow("its sibling gone: after its parent's subtasks")
        << "Casa=A;-B;C|Trabalho=X"
        << "Casa=A;-Z;-D;C|Trabalho=X"
        << "d" << none << Status::Done << "Casa=A;-B;-D;C|Trabalho=X"
        << "sob";
    QTest::newRow("its parent gone: end of its project")
        << "Casa=A;C|Trabalho=X"
        << "Casa=A;P;-D;C|Trabalho=X"
        << "d" << none << Status::Done << "Casa=A;C;D|Trabalho=X"
        << "não existe mais";
    QTest::newRow("its project gone: end of the selected one")
        << "Casa=A|Trabalho=X"
        << "Casa=A|Velho=D;-E"
        << "d" << none << Status::Done << "Casa=A;D;-E|Trabalho=X"
        << "o projeto \u201CVelho\u201D não existe mais";
    // A subtask moved to another project since keeps its id there; the copy gets a new one.
    QTest::newRow("a subtask's id in use elsewhere")
        << "Casa=A|Trabalho=X;E"
        << "Casa=A;D;-E|Trabalho=X"
        << "d" << none << Status::Done << "Casa=A;D;-E'|Trabalho=X;E"
        << "";
    QTest::newRow("unchanged") << "Casa=A;-B;C|Trabalho=X"
                               << "Casa=A;-B;C|Trabalho=X"
                               << "a" << none << Status::Unchanged << "Casa=A;-B;C|Trabalho=X"
                               << "já está";
    // The task itself is the same and only its subtask differs, so the comparison has to take in
    // the whole subtree.
    QTest::newRow("changed: asks first")
        << "Casa=A;-B2;C|Trabalho=X"
        << "Casa=A;-B;C|Trabalho=X"
        << "a" << none << Status::Clash << "Casa=A;-B2;C|Trabalho=X"
        << "mudou";
    // "A" is at level 1 now and was at 0 in the version, so the restored block moves one level
    // deeper and "B" lands at level 2. The completed "B2" goes with the old block, while "C", a
    // sibling of "A", stays.
    QTest::newRow("changed: replaced in place, at its level now")
        << "Casa=Z;-A;--*B2;-C|Trabalho=X"
        << "Casa=A;-B;C|Trabalho=X"
        << "a" << replace << Status::Done << "Casa=Z;-A;--B;-C|Trabalho=X"
        << "no lugar da atual";
    // The copy goes below the whole current block, after "-B2". Its subtask gets a new id as well,
    // although "b" is not in use now.
    QTest::newRow("changed: kept both, the old one a copy below")
        << "Casa=A;-B2;C|Trabalho=X"
        << "Casa=A;-B;C|Trabalho=X"
        << "a" << both << Status::Done << "Casa=A;-B2;A';-B';C|Trabalho=X"
        << "abaixo da atual";
    QTest::newRow("not in the version") << "Casa=A|Trabalho=X"
                                        << "Casa=A|Trabalho=X"
                                        << "q" << none << Status::Missing << "Casa=A|Trabalho=X"
                                        << "";
}

// Each landing, then undo gives the workspace as it was and redo the restored one again.
void TstVersionRestore::task_landsAndUndoes() {
    QFETCH(QString, now);
    QFETCH(QString, version);
    QFETCH(QString, taskId);
    QFETCH(int, answer);
    QFETCH(Status, status);
    QFETCH(QString, after);
    QFETCH(QString, told);

    Fixture f(now);
    const LoadedWorkspace kept = versionOf(version);
    VersionRestore restore(f.document, kept, QStringLiteral("17/12/2026 10:00:00"));
    // A negative answer becomes no answer at all, which is what makes a changed task come back as
    // a clash instead of being written.
    const std::optional<ClashAnswer> given =
        answer < 0 ? std::nullopt : std::optional(ClashAnswer(answer));
    const RestoreOutcome outcome = restore.task(taskId.toStdString(), given);
    QCOMPARE(outcome.status, status);
    // An empty told fits every message, so rows that leave it empty check only the outcome.
    QVERIFY2(outcome.message.contains(told), qPrintable(outcome.message));
    QCOMPARE(f.now(), after);
    QVERIFY(idsUnique(f.document));
    // Unchanged, Clash and Missing must leave the history as it was, or the user would get an undo
    // step that does nothing.
    QCOMPARE(f.document.undoStack()->count(), status == Status::Done ? 1 : 0);
    if (status != Status::Done) {
        return;
    }
    // Where to show it: the task brought back, in the project it went to.
    const Project* shown = f.document.projectAt(f.document.projectIndexOf(outcome.projectId));
    QVERIFY(shown);
    QVERIFY(std::any_of(shown->tasks.begin(), shown->tasks.end(),
                        [&](const Task& t) { return t.id == outcome.taskId; }));
    f.document.undoStack()->undo();
    QCOMPARE(f.now(), now);
    f.document.undoStack()->redo();
    QCOMPARE(f.now(), after);
}

// A deleted project comes back where it was, with its notes, and its outline counts as
// changed (the next save must write it, not a text stored for the project before).
void TstVersionRestore::project_restoredAndUndone() {
    Fixture f("Casa=A|Trabalho=X");
    const LoadedWorkspace kept =
        versionOf("Casa=A|Velho=D;-E|Trabalho=X",
                  {{"velho", {Note("n1", "Lista").toJson(), Note("n2", "Mapa").toJson()}}});
    // Asked for while the project is not in the document, so a missing id must give a revision
    // too; the restore has to raise it above this value.
    const std::uint64_t revision = f.document.outlineRevision("velho");
    VersionRestore restore(f.document, kept, QStringLiteral("ontem"));
    const RestoreOutcome outcome = restore.project("velho");
    QCOMPARE(outcome.status, Status::Done);
    QCOMPARE(f.now(), QStringLiteral("Casa=A|Velho=D;-E|Trabalho=X"));
    QCOMPARE(noteTexts(f.document, "velho"), QStringLiteral("Lista,Mapa"));
    QVERIFY(f.document.outlineRevision("velho") > revision);

    f.document.undoStack()->undo();
    QCOMPARE(f.now(), QStringLiteral("Casa=A|Trabalho=X"));
    QVERIFY(!f.document.hasNotesEntry("velho"));
    f.document.undoStack()->redo();
    QCOMPARE(f.now(), QStringLiteral("Casa=A|Velho=D;-E|Trabalho=X"));
    QCOMPARE(noteTexts(f.document, "velho"), QStringLiteral("Lista,Mapa"));

    // Brought back again, it is already there as the version has it.
    QCOMPARE(restore.project("velho").status, Status::Unchanged);
    QCOMPARE(f.document.undoStack()->count(), 1);
}

void TstVersionRestore::project_clashAnswered_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("notes"); // of the project named "casa", then of the copy
    // Replacing gives back the version's name too, so "Lar" is "Casa" again. No copy is made,
    // which leaves the part after "|" empty.
    QTest::newRow("replace") << int(ClashAnswer::Replace) << "Casa=A;-B|Trabalho=X"
                             << "Lista|";
    // The current project keeps its name, tasks and notes. The copy goes right after it, carries
    // the version's label in its name, and its tasks and note have new ids.
    QTest::newRow("keep both") << int(ClashAnswer::KeepBoth)
                               << "Lar=A;C|Casa (ontem)=A';-B'|Trabalho=X"
                               << "Nova|Lista'";
}

// A project that is still there, changed since, is only replaced or copied once asked.
void TstVersionRestore::project_clashAnswered() {
    QFETCH(int, answer);
    QFETCH(QString, after);
    QFETCH(QString, notes);
    NotesByProject held{{"casa", {Note("n9", "Nova")}}};
    Fixture f("Casa=A;C|Trabalho=X", held);
    // The name no longer matches the version's while the id does, so the project has to be found
    // by its id. before is taken after this, so undo must bring "Lar" back.
    f.document.setProjectName("casa", "Lar");
    const QString before = f.now();
    const LoadedWorkspace kept =
        versionOf("Casa=A;-B|Trabalho=X", {{"casa", {Note("n1", "Lista").toJson()}}});
    VersionRestore restore(f.document, kept, QStringLiteral("ontem"));
    QCOMPARE(restore.project("casa").status, Status::Clash);
    QCOMPARE(f.now(), before);

    const std::uint64_t revision = f.document.outlineRevision("casa");
    const RestoreOutcome outcome = restore.project("casa", ClashAnswer(answer));
    QCOMPARE(outcome.status, Status::Done);
    QCOMPARE(f.now(), after);
    QVERIFY(idsUnique(f.document));
    QCOMPARE(
        noteTexts(f.document, "casa") + '|' +
            (outcome.projectId == "casa" ? QString() : noteTexts(f.document, outcome.projectId)),
        notes);
    if (ClashAnswer(answer) == ClashAnswer::Replace) {
        QVERIFY(f.document.outlineRevision("casa") > revision);
    }
    f.document.undoStack()->undo();
    QCOMPARE(f.now(), before);
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Nova"));
    f.document.undoStack()->redo();
    QCOMPARE(f.now(), after);
}

void TstVersionRestore::note_restoredAndUndone() {
    NotesByProject held{{"casa", {Note("n1", "Lista"), Note("n3", "Mapa 2")}}};
    Fixture f("Casa=A|Trabalho=X", held);
    // "Velho" has no tasks but has to be listed, so that "n4" belongs to a project of the version
    // that the workspace lacks.
    const LoadedWorkspace kept = versionOf(
        "Casa=A|Trabalho=X|Velho=", {{"casa",
                                      {Note("n1", "Lista").toJson(), Note("n2", "Recado").toJson(),
                                       Note("n3", "Mapa").toJson()}},
                                     {"velho", {Note("n4", "Antiga").toJson()}}});
    VersionRestore restore(f.document, kept, QStringLiteral("ontem"));

    // Deleted: back at its place.
    QCOMPARE(restore.note("n2").status, Status::Done);
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Lista,Recado,Mapa 2"));
    QCOMPARE(restore.note("n1").status, Status::Unchanged);
    // Changed since: asked, then kept beside it or put in its place.
    QCOMPARE(restore.note("n3").status, Status::Clash);
    QCOMPARE(restore.note("n3", ClashAnswer::KeepBoth).status, Status::Done);
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Lista,Recado,Mapa 2,Mapa'"));
    // Keeping both left the current "n3" as "Mapa 2", so the same note still clashes and can now
    // be replaced. The copy made before stays.
    QCOMPARE(restore.note("n3", ClashAnswer::Replace).status, Status::Done);
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Lista,Recado,Mapa,Mapa'"));
    // Its project gone: into the selected one, and the user is told so.
    const RestoreOutcome orphan = restore.note("n4");
    QCOMPARE(orphan.status, Status::Done);
    QVERIFY2(orphan.message.contains("não existe mais"), qPrintable(orphan.message));
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Antiga,Lista,Recado,Mapa,Mapa'"));

    // The four steps are "n2", the copy of "n3", its replacement and "n4"; the calls that gave
    // Unchanged or Clash added none.
    QCOMPARE(f.document.undoStack()->count(), 4);
    for (int i = 0; i < 4; ++i) {
        f.document.undoStack()->undo();
    }
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Lista,Mapa 2"));
    for (int i = 0; i < 4; ++i) {
        f.document.undoStack()->redo();
    }
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Antiga,Lista,Recado,Mapa,Mapa'"));
}

// The whole content as the version has it, in one step: projects in its order, changed ones
// written afresh by the next save, its notes and its name; undo gives back what was there.
void TstVersionRestore::workspace_replacedAsOneStep() {
    NotesByProject held{{"casa", {Note("n1", "Lista 2")}}, {"novo", {Note("n5", "Ideia")}}};
    Fixture f("Casa=A;-B2|Novo=N|Trabalho=X", held);
    // Selects "Novo", which the version does not have, so the restore must move the selection and
    // undo must bring it back.
    f.document.selectProject(1);
    const QString before = f.now();
    const LoadedWorkspace kept =
        versionOf("Trabalho=X|Velho=V|Casa=A;-B;C", {{"casa", {Note("n1", "Lista").toJson()}}});
    const std::uint64_t casa = f.document.outlineRevision("casa");
    const std::uint64_t trabalho = f.document.outlineRevision("trabalho");

    // The VersionRestore is gone at the end of this statement, so the undo and redo below must
    // work from the history and not from it.
    const RestoreOutcome outcome =
        VersionRestore(f.document, kept, QStringLiteral("ontem")).workspace();
    QCOMPARE(outcome.status, Status::Done);
    QCOMPARE(f.document.undoStack()->count(), 1);
    const QString after = QStringLiteral("Trabalho=X|Velho=V|Casa=A;-B;C");
    QCOMPARE(f.now(), after);
    QCOMPARE(f.document.workspaceName(), QStringLiteral("Antigo"));
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Lista"));
    QVERIFY(!f.document.hasNotesEntry("novo"));
    QVERIFY(f.document.outlineRevision("casa") > casa);
    // "Trabalho" moves from last to first but its outline is the same, so its revision must not
    // change: a new place in the order is no change to a project's text.
    QCOMPARE(f.document.outlineRevision("trabalho"), trabalho);
    QCOMPARE(f.document.progress().total, int(f.document.currentTasks().size()));

    f.document.undoStack()->undo();
    QCOMPARE(f.now(), before);
    QCOMPARE(f.document.workspaceName(), QStringLiteral("Agora"));
    QCOMPARE(noteTexts(f.document, "casa"), QStringLiteral("Lista 2"));
    QCOMPARE(noteTexts(f.document, "novo"), QStringLiteral("Ideia"));
    QCOMPARE(f.document.selectedProjectId(), std::string("novo"));
    f.document.undoStack()->redo();
    QCOMPARE(f.now(), after);
}

QTEST_GUILESS_MAIN(TstVersionRestore)
#include "tst_version_restore.moc"
