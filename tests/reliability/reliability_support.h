#pragma once

// Helpers shared by the crash, fault and damaged-file tests.

#include "core/storage/json_writer.h"
#include "core/storage/local_storage_service.h"
#include "workspace/workspace_controller.h"

#include "test_files.h"
#include <QDir>

#include <QFile>
#include <QString>
#include <QStringList>

namespace quillbox::testing {

inline QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// One text for a whole workspace (projects with every task field, notes, name), so two
// workspaces compare with one QCOMPARE. Levels can be left out: a save normalises them.
enum class Levels { Included, Left };

inline QString describeWorkspace(const std::vector<Project>& projects, const Json& notes,
                                 const QString& name, Levels levels = Levels::Included) {
    QStringList parts{name};
    for (const Project& project : projects) {
        parts << QStringLiteral("project %1 %2")
                     .arg(QString::fromStdString(project.id), QString::fromStdString(project.name));
        for (const Task& task : project.tasks) {
            parts << QStringLiteral("  %1 %2 %3 %4")
                         .arg(QString::fromStdString(task.id))
                         .arg(task.completed)
                         .arg(levels == Levels::Included ? task.indentLevel : 0)
                         .arg(QString::fromStdString(task.title));
        }
    }
    parts << QString::fromStdString(jsonwriter::dumpCompact(notes));
    return parts.join(QLatin1Char('\n'));
}

inline QString describeWorkspace(const WorkspaceController& controller,
                                 Levels levels = Levels::Included) {
    return describeWorkspace(controller.document().projects(),
                             controller.document().serializeNotes(),
                             controller.document().workspaceName(), levels);
}

// What the file at `path` holds, described like the controller's workspace.
inline QString describeStored(const QString& path, Levels levels = Levels::Included) {
    LocalStorageService service(path);
    const auto root = service.readRoot();
    if (!root) {
        return QStringLiteral("(no document)");
    }
    const auto notes = root->find("notesByProject");
    return describeWorkspace(
        rootdocument::projectsOf(&*root), notes == root->end() ? Json::object() : *notes,
        QString::fromStdString(rootdocument::workspaceNameOf(&*root).value_or("")), levels);
}

} // namespace quillbox::testing
