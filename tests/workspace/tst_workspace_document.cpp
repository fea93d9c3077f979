// The document's mutators on their own, without the controller: the list models stay
// consistent, stored changes report modified(), and exactly the outlines that changed count
// as changed (a save re-encodes only those, so one left out would never reach the file).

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
        out << (QString::fromStdString(project.name) +
                (selected ? QStringLiteral("*: ") : QStringLiteral(": ")) + render(project.tasks))
                   .trimmed();
    }
    return out.join(QStringLiteral(" | "));
}

using Revisions = std::vector<std::pair<std::string, std::uint64_t>>;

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
    for (const auto& [id, revision] : before) {
        if (document.outlineRevision(id) != revision) {
            out << QString::fromStdString(id);
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TstWorkspaceDocument : public QObject {
    Q_OBJECT
private slots:
    void mutators_keepModelsAndRevisionsInStep_data();
    void mutators_keepModelsAndRevisionsInStep();
};

void TstWorkspaceDocument::mutators_keepModelsAndRevisionsInStep_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("touched"); // project ids, in project order

    const auto row = [](const char* name, Change change, const char* after, bool modified,
                        const char* touched) {
        QTest::newRow(name) << std::move(change) << QString::fromUtf8(after) << modified
                            << QString::fromUtf8(touched);
    };
    using D = WorkspaceDocument;
    row(
        "insert tasks", [](D& d) { d.insertTasks(1, outline("0n 1m")); },
        "P*: 0A 0n 1m 1a 1b 0B 0C | Q: 0x", true, "p");
    row(
        "insert past the end appends", [](D& d) { d.insertTasks(99, outline("0n")); },
        "P*: 0A 1a 1b 0B 0C 0n | Q: 0x", true, "p");
    row(
        "erase tasks", [](D& d) { d.eraseTasks(1, 2); }, "P*: 0A 0B 0C | Q: 0x", true, "p");
    row(
        "erase clamped to the end", [](D& d) { d.eraseTasks(4, 5); }, "P*: 0A 1a 1b 0B | Q: 0x",
        true, "p");
    row(
        "fields of a selected task", [](D& d) { d.setTaskFields(Task("t-B", "B2", true, 1)); },
        "P*: 0A 1a 1b 1*B2 0C | Q: 0x", true, "p");
    row(
        "fields of another project's task",
        [](D& d) { d.setTaskFields(Task("q-x", "y", true, 0)); }, "P*: 0A 1a 1b 0B 0C | Q: 0*y",
        true, "q");
    row(
        "fields of an unknown task", [](D& d) { d.setTaskFields(Task("none", "y", true, 0)); },
        "P*: 0A 1a 1b 0B 0C | Q: 0x", false, "");
    row(
        "move a block down", [](D& d) { d.moveBlock("t-A", +1); }, "P*: 0B 0A 1a 1b 0C | Q: 0x",
        true, "p");
    row(
        "move at the bottom", [](D& d) { d.moveBlock("t-C", +1); }, "P*: 0A 1a 1b 0B 0C | Q: 0x",
        false, "");
    row(
        "insert a project before the selected", [](D& d) { d.insertProject(0, Project("r", "R")); },
        "R: | P*: 0A 1a 1b 0B 0C | Q: 0x", true, "");
    row(
        "take the selected project", [](D& d) { d.takeProject(0); }, "Q*: 0x", true, "");
    row(
        "take the last project while it is selected",
        [](D& d) {
            d.selectProject(1);
            d.takeProject(1);
        },
        "P*: 0A 1a 1b 0B 0C", true, "");
    row(
        "rename a project", [](D& d) { d.setProjectName("q", "Q2"); },
        "P*: 0A 1a 1b 0B 0C | Q2: 0x", true, "");
    row(
        "select", [](D& d) { d.selectProject(1); }, "P: 0A 1a 1b 0B 0C | Q*: 0x", false, "");
    row(
        "show", [](D& d) { d.showProject("q"); }, "P: 0A 1a 1b 0B 0C | Q*: 0x", false, "");
    row(
        "note", [](D& d) { d.insertNote("q", 0, Note("n")); }, "P*: 0A 1a 1b 0B 0C | Q: 0x", true,
        "");
}

void TstWorkspaceDocument::mutators_keepModelsAndRevisionsInStep() {
    QFETCH(Change, change);
    QFETCH(QString, after);
    QFETCH(bool, modified);
    QFETCH(QString, touched);

    WorkspaceDocument document;
    QAbstractItemModelTester outlineTester(document.outlineModel(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester projectTester(document.projectModel(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::vector<Project> projects;
    projects.emplace_back("p", "P", outline("0A 1a 1b 0B 0C"));
    projects.emplace_back("q", "Q", outline("0x", "q-"));
    document.finishLoading(std::move(projects), {}, std::nullopt);
    QVERIFY(!document.isLoading());

    const Revisions revisions = revisionsOf(document);
    QSignalSpy modifiedSpy(&document, &WorkspaceDocument::modified);
    change(document);
    QCOMPARE(describe(document), after);
    QCOMPARE(modifiedSpy.count() > 0, modified);
    QCOMPARE(touchedSince(document, revisions), touched);
    // The models answer for what the document now holds.
    QCOMPARE(document.outlineModel()->rowCount(), static_cast<int>(document.currentTasks().size()));
    QCOMPARE(document.projectModel()->rowCount(), static_cast<int>(document.projects().size()));
    for (int r = 0; r < document.projectModel()->rowCount(); ++r) {
        QCOMPARE(document.projectModel()->index(r).data(ProjectListModel::SelectedRole).toBool(),
                 r == document.selectedIndex());
    }
}

QTEST_MAIN(TstWorkspaceDocument)
#include "tst_workspace_document.moc"
