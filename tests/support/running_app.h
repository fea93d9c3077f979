#pragma once

// The real window and application root over a database in a temporary folder, for the
// tests that drive the main screen as a user would.

#include "fakes.h"

#include "app/main_window.h"
#include "app/quillbox_app.h"
#include "features/tasks/task_list_page.h"
#include "workspace/workspace_controller.h"

#include <QtTest>

#include <memory>

namespace quillbox::testing {

struct RunningApp {
    RunningApp(ThemeMode mode, const QString& path, const KnownFolders& folders)
        : app(std::make_unique<QuillboxApp>(mode, path, folders, dialogs, window)) {}
    ~RunningApp() {
        // Nothing may still be writing into the temporary folder when it goes.
        app->shutdown();
    }

    // Shows the window at its usual size; true once it is active and the workspace loaded.
    bool showLoaded() {
        window.resize(1100, 720);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window) &&
               QTest::qWaitFor([&] { return !controller().document().isLoading(); }, 10'000);
    }

    WorkspaceController& controller() { return *app->controller(); }
    TaskListPage& page() { return *app->page(); }

    ScriptedDialogs dialogs;
    MainWindow window;
    std::unique_ptr<QuillboxApp> app;
};

} // namespace quillbox::testing
