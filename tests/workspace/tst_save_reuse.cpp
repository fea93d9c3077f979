// Saves copy and encode only the outlines changed since the last save; every other project
// goes as the text that save stored. Whatever route a change takes, the file must hold it.

#include "fakes.h"

#include "core/storage/envelope.h"
#include "core/storage/json_writer.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/outline_writer.h"
#include "workspace/workspace_controller.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

std::string numbered(const char* prefix, int n) {
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

// Three projects of a few tasks, with a root member the program does not know. With
// `sharedId`, all three have one project id (a file may hold that).
void writeWorkspace(const QString& path, bool sharedId = false) {
    Json root = Json::object();
    root["projects"] = Json::array();
    for (int p = 0; p < 3; ++p) {
        std::vector<Task> tasks;
        for (int t = 0; t < 4; ++t) {
            tasks.emplace_back(numbered("p", p) + numbered("t", t), numbered("Tarefa ", t), false,
                               t % 2);
        }
        root["projects"].push_back(
            Project(numbered("p", sharedId ? 0 : p), "P", std::move(tasks)).toJson());
    }
    root["x-sync"] = Json::object({{"rev", 7}});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const std::string text = envelope::encrypt(jsonwriter::dumpCompact(root));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// The stored projects and unknown member, in the form a fresh load gives them.
std::string storedForm(const QString& path) {
    const LoadedWorkspace loaded = LocalStorageService(path).loadWorkspaceSync();
    std::string out;
    for (const Project& project : loaded.projects) {
        out += project.id + "|" + project.name + "|" + outlinewriter::storedOutline(project.tasks);
    }
    const auto root = LocalStorageService(path).readRoot();
    return out + (root ? (*root)["x-sync"].dump() : std::string("none"));
}

// What the controller holds, in the same form.
std::string memoryForm(const WorkspaceController& controller) {
    std::string out;
    for (const Project& project : controller.document().projects()) {
        out += project.id + "|" + project.name + "|" + outlinewriter::storedOutline(project.tasks);
    }
    return out + R"({"rev":7})";
}

bool save(WorkspaceController& controller) {
    bool done = false;
    bool ok = false;
    controller.session().forceSave([&](bool result) {
        ok = result;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 10000) && ok;
}

} // namespace

class TstSaveReuse : public QObject {
    Q_OBJECT
private slots:
    void changesByEveryRoute_reachTheFile_data();
    void changesByEveryRoute_reachTheFile();
    void projectsSharingAnId_keepTheirOwnOutlines();
};

void TstSaveReuse::changesByEveryRoute_reachTheFile_data() {
    using Change = std::function<void(WorkspaceController&)>;
    QTest::addColumn<Change>("change");
    QTest::newRow("typing in the selected project")
        << Change([](WorkspaceController& c) { c.edit("p0t1", QStringLiteral("Nova")); });
    QTest::newRow("a task of another project, by id")
        << Change([](WorkspaceController& c) { c.toggle("p2t3"); });
    QTest::newRow("indent in another project, by id")
        << Change([](WorkspaceController& c) { c.indent("p1t0", 1); });
    QTest::newRow("structure: add and remove") << Change([](WorkspaceController& c) {
        c.addTask(1);
        c.removeTask("p0t3");
    });
    QTest::newRow("other project selected, then edited") << Change([](WorkspaceController& c) {
        c.document().selectProject(1);
        c.edit("p1t2", QStringLiteral("Outra"));
    });
    QTest::newRow("undone") << Change([](WorkspaceController& c) {
        c.edit("p0t0", QStringLiteral("Errado"));
        c.document().undoStack()->undo();
    });
    QTest::newRow("project deleted, then its deletion undone")
        << Change([](WorkspaceController& c) {
               c.deleteProject(2);
               c.document().undoStack()->undo();
           });
    QTest::newRow("project renamed")
        << Change([](WorkspaceController& c) { c.renameProject(1, QStringLiteral("Novo")); });
}

void TstSaveReuse::changesByEveryRoute_reachTheFile() {
    QFETCH(std::function<void(WorkspaceController&)>, change);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    writeWorkspace(path);
    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller(path, host, dialogs);
    controller.session().setAutoSaveDelay(60000);
    controller.start();
    QVERIFY(QTest::qWaitFor([&] { return !controller.document().isLoading(); }, 10000));

    // A first save stores every outline; the change then takes its route; a second save may
    // reuse what the first stored for what did not change.
    QVERIFY(save(controller));
    QCOMPARE(storedForm(path), memoryForm(controller));
    change(controller);
    QVERIFY(save(controller));
    QCOMPARE(storedForm(path), memoryForm(controller));
    // And once more with nothing changed.
    QVERIFY(save(controller));
    QCOMPARE(storedForm(path), memoryForm(controller));
}

void TstSaveReuse::projectsSharingAnId_keepTheirOwnOutlines() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.qbxdb"));
    writeWorkspace(path, true);
    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller(path, host, dialogs);
    controller.session().setAutoSaveDelay(60000);
    controller.start();
    QVERIFY(QTest::qWaitFor([&] { return !controller.document().isLoading(); }, 10000));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(save(controller));
        QCOMPARE(storedForm(path), memoryForm(controller));
    }
}

QTEST_MAIN(TstSaveReuse)
#include "tst_save_reuse.moc"
