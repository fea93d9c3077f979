#pragma once

// Cases shared by the controller's history tests and the same cases driven by keys on the
// real window.

#include "fakes.h"

#include "core/storage/json_writer.h"
#include "core/storage/local_storage_service.h"
#include "workspace/workspace_controller.h"

#include <QtTest>

#include <functional>

namespace quillbox::testing {

// Outlines written as "<level><title>" tokens separated by blanks, e.g. "0A 1a 0B"; a title
// after a '*' is a completed task ("1*done"). Task ids are the prefix and the title.
inline std::vector<Task> outline(const QString& tokens, const std::string& idPrefix = "t-") {
    std::vector<Task> tasks;
    for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool done = token.size() > 1 && token[1] == QLatin1Char('*');
        const QString title = token.mid(done ? 2 : 1);
        tasks.emplace_back(idPrefix + title.toStdString(), title.toStdString(), done,
                           token[0].digitValue());
    }
    return tasks;
}

inline QString render(const TaskList& tasks) {
    QStringList out;
    for (const Task& t : tasks) {
        out << QString::number(t.indentLevel) + (t.completed ? QStringLiteral("*") : QString()) +
                   QString::fromStdString(t.title);
    }
    return out.join(QLatin1Char(' '));
}

// Writes one project with this outline.
inline void writeOutline(const QString& path, const QString& tokens) {
    SaveRequest request;
    request.projects.emplace_back("p", "P", outline(tokens));
    LocalStorageService(path).saveSync(request);
}

// The stored form is a tree, which keeps the levels of an outline in shape; the levels are
// set by indenting after loading, with no history left behind.
inline void setLevels(WorkspaceController& controller, const QString& tokens) {
    for (const Task& task : outline(tokens)) {
        const int row = controller.document().rowOf(task.id);
        const auto level =
            controller.document().currentTasks()[static_cast<std::size_t>(row)].indentLevel;
        if (level != task.indentLevel) {
            controller.indent(task.id, static_cast<int>(task.indentLevel - level));
        }
    }
    controller.document().undoStack()->clear();
    if (controller.session().hasPendingSave()) {
        controller.session().forceSave();
    }
}

// The stored document as compact JSON text, after saving what is in memory now. The names
// of the version and its ancestors are left out: every save gives a new one.
inline QByteArray storedDocument(WorkspaceController& controller) {
    bool done = false;
    controller.session().forceSave([&](bool) { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 5000)) {
        return "save did not finish";
    }
    auto root = LocalStorageService(controller.session().databasePath()).readRoot();
    if (!root) {
        return {};
    }
    root->erase("revision");
    root->erase("ancestors");
    root->erase("writtenBy");
    return QByteArray::fromStdString(jsonwriter::dumpCompact(*root));
}

// ---- every kind of command, over a workspace of two projects with outlines and notes ----

inline void writeCommandWorkspace(const QString& path) {
    SaveRequest request;
    request.projects.emplace_back("p1", "Casa", outline("0A 1a1 1a2 2x 0B 0C"));
    request.projects.emplace_back("p2", "Trabalho", outline("0W", "w-"));
    request.notesByProject = std::make_shared<const Json>(Json{
        {"p1", Json::array({Note("n1", "um").toJson(), Note("n2", "dois", 0x42CCFF00u).toJson()})},
        {"p2", Json::array()}});
    request.workspaceName = "Meu Workspace";
    LocalStorageService(path).saveSync(request);
}

using Command = std::function<void(WorkspaceController&, ScriptedDialogs&)>;

inline void addCommandRows() {
    QTest::addColumn<Command>("command");
    using C = WorkspaceController;
    using D = ScriptedDialogs;
    const auto row = [](const char* name, Command command) {
        QTest::newRow(name) << std::move(command);
    };
    row("add task", [](C& c, D&) { c.addTask(1); });
    row("add task at end", [](C& c, D&) { c.addTask(); });
    row("remove parent", [](C& c, D&) { c.removeTask("t-A"); });
    row("remove last", [](C& c, D&) { c.removeTask("t-C", false); });
    row("indent", [](C& c, D&) { c.indent("t-B", 2); });
    row("outdent", [](C& c, D&) { c.indent("t-x", -1); });
    row("edit", [](C& c, D&) { c.edit("t-a1", QStringLiteral("novo título")); });
    row("toggle", [](C& c, D&) { c.toggle("t-a2"); });
    row("move up", [](C& c, D&) { c.moveTask("t-B", -1); });
    row("move down", [](C& c, D&) { c.moveTask("t-A", +1); });
    row("paste", [](C& c, D&) {
        c.pasteLines("t-B", {1, 1}, QStringLiteral("x\n\t- [x] y\n- z"));
    });
    row("add project", [](C& c, D&) { c.addProject(); });
    row("rename project", [](C& c, D&) { c.renameProject(1, QStringLiteral("Lá")); });
    row("delete selected project", [](C& c, D&) { c.deleteProject(0); });
    row("delete other project", [](C& c, D&) { c.deleteProject(1); });
    row("rename workspace", [](C& c, D& d) {
        d.names.push_back(QStringLiteral("Outro"));
        c.renameWorkspace();
    });
    row("add note", [](C& c, D&) { c.addNote(); });
    row("edit note", [](C& c, D&) { c.editNote("n2", QStringLiteral("dois e três")); });
    row("recolour note", [](C& c, D&) { c.editNoteColor("n1", 0x4200FFC8u); });
    row("delete note", [](C& c, D&) { c.deleteNote("n1"); });
}

// ---- moving a task with its subtasks ----

inline void addMoveRows() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("task");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("after"); // empty: nothing moves

    const QString tree = QStringLiteral("0A 1a1 1a2 2x 1a3 0B 0C 1c1");
    QTest::newRow("first child up") << tree << "a1" << -1 << "";
    QTest::newRow("first child down, over a sibling with subtasks")
        << tree << "a1" << +1 << "0A 1a2 2x 1a1 1a3 0B 0C 1c1";
    QTest::newRow("last child down") << tree << "a3" << +1 << "";
    QTest::newRow("last child up, over a sibling with subtasks")
        << tree << "a3" << -1 << "0A 1a1 1a3 1a2 2x 0B 0C 1c1";
    QTest::newRow("only child") << tree << "x" << -1 << "";
    QTest::newRow("top of the list") << tree << "A" << -1 << "";
    QTest::newRow("bottom of the list") << tree << "C" << +1 << "";
    QTest::newRow("parent up with its subtasks")
        << tree << "C" << -1 << "0A 1a1 1a2 2x 1a3 0C 1c1 0B";
    QTest::newRow("parent down with its subtasks")
        << tree << "A" << +1 << "0B 0A 1a1 1a2 2x 1a3 0C 1c1";
    QTest::newRow("deeper levels below stay with the block") << "0A 1a 2deep 0B"
                                                             << "B" << -1 << "0B 0A 1a 2deep";
}

// ---- pasting lines into the row "ab" between "top" and "end" ----

// A deep row sits on a staircase of tasks "s1", "s2", ... so that it is in shape.
inline QString pasteStairs(int rowLevel) {
    QString stairs;
    for (int level = 1; level < rowLevel; ++level) {
        stairs += QStringLiteral("%1s%1 ").arg(level);
    }
    return stairs;
}

inline QString pasteOutline(int rowLevel) {
    return QStringLiteral("0top %1%2ab 0end").arg(pasteStairs(rowLevel)).arg(rowLevel);
}

inline void addPasteRows() {
    QTest::addColumn<int>("rowLevel");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");

    QTest::newRow("mixed markers")
        << 1 << 1 << 1 << "- [ ] one\n- [x] two\n- three\n* four\n- [X] five\n- [ ]"
        << "0top 1aoneb 1*two 1three 1four 1*five 1 0end";
    QTest::newRow("tabs and spaces")
        << 1 << 2 << 2 << "top\n\tchild\n    grandchild\n  child2\n\t  deeper\nback"
        << "0top 1abtop 2child 3grandchild 2child2 3deeper 1back 0end";
    QTest::newRow("first line deeper than the rest") << 1 << 0 << 0 << "    x\ny"
                                                     << "0top 1xab 0y 0end";
    QTest::newRow("levels clamped to eight") << 7 << 2 << 2 << "a\n\t\t\tb\n\t\tc"
                                             << "0top " + pasteStairs(7) + "7aba 8b 8c 0end";
    QTest::newRow("blank lines skipped") << 0 << 2 << 2 << "\none\n\n   \n\t\ntwo\n\n"
                                         << "0top 0abone 0two 0end";
    QTest::newRow("windows line ends") << 0 << 2 << 2 << "one\r\n- [x] two\r\n\tthree\r\n"
                                       << "0top 0abone 0*two 1three 0end";
    QTest::newRow("old mac line ends") << 0 << 2 << 2 << "one\rtwo"
                                       << "0top 0abone 0two 0end";
    QTest::newRow("selection replaced") << 0 << 2 << 0 << "one\ntwo"
                                        << "0top 0one 0two 0end";
    QTest::newRow("single line") << 0 << 1 << 1 << "just one"
                                 << "0top 0ajust oneb 0end";
}

} // namespace quillbox::testing

Q_DECLARE_METATYPE(quillbox::testing::Command)
