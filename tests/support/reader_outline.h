/*
 * Builds the outline through the controller's own commands, then waits for the view to show it.
 * The app must already be loaded with an empty task list, because rows are addressed by index as
 * they are added.
 */
#pragma once

// The small outline the screen-reader tests read: project "Alfa" with
//   Comprar pão
//     Integral
//   Leite

#include "running_app.h"

#include "features/tasks/outline_view.h"

#include <QtTest>

namespace quillbox::testing {

inline OutlineView& outlineOf(RunningApp& app) {
    return *static_cast<OutlineView*>(app.page().outline());
}

inline void fillReaderOutline(RunningApp& app) {
    WorkspaceController& c = app.controller();
    c.renameProject(0, QStringLiteral("Alfa"));
    c.addTask();
    c.edit(c.document().currentTasks()[0].id, QStringLiteral("Comprar pão"));
    c.addTask();
    c.edit(c.document().currentTasks()[1].id, QStringLiteral("Integral"));
    c.indent(c.document().currentTasks()[1].id, 1);
    c.addTask();
    c.edit(c.document().currentTasks()[2].id, QStringLiteral("Leite"));
    // On a timeout this leaves only the helper, so the calling test runs on although marked
    // failed.
    QTRY_COMPARE(outlineOf(app).model()->rowCount(), 3);
}

} // namespace quillbox::testing
