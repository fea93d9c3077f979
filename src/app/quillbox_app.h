#pragma once

#include "core/storage/known_folders.h"
#include "core/storage/local_storage_service.h"
#include "core/records/theme_mode.h"
#include "workspace/workspace_host.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QWidget;

namespace quillbox {

class WorkspaceController;
class TaskListPage;
class MainWindow;

// The application root: owns the theme mode, the database in use, a storage service of its
// own for storing the theme, and the workspace controller with the main screen that shows
// it, which it replaces by a fresh pair at every database switch.
class QuillboxApp : public QObject, public WorkspaceHost {
    Q_OBJECT
public:
    QuillboxApp(ThemeMode initialThemeMode, const QString& databasePath,
                const KnownFolders& folders, WorkspaceDialogs& dialogs, MainWindow& window);
    ~QuillboxApp() override;

    ThemeMode themeMode() const { return m_themeMode; }
    const QString& databasePath() const { return m_databasePath; }
    int generation() const { return m_generation; }
    WorkspaceController* controller() const;
    TaskListPage* page() const;

    // Dark -> light, anything else -> dark; stored in the database in the background.
    void toggleTheme();
    // The theme the database holds, read after the window was shown: taken unless the user
    // has chosen one meanwhile.
    void applyStoredTheme(ThemeMode mode);

    // WorkspaceHost
    bool changeDatabasePath(const QString& path) override;
    void setWindowTitle(const QString& title) override;
    QString recoveryFolder() const override;

    // Whether the window may close: true when everything is saved; otherwise the user is asked
    // (save elsewhere, quit without saving, or stay), and true unless they chose to stay.
    bool confirmClose();
    // Writes a pending autosave (trying a failed one again) and waits until every file
    // operation has finished. False when work is left that only a recovery file holds (the
    // user was not asked, as on SIGTERM or a logout).
    bool shutdown();

private:
    static constexpr int kThemeFadeMs = 200;

    void showPage();
    // Hands the current page and controller over to be deleted once control is back in the
    // event loop (either may be what asked for the switch), the page first.
    void retireScreen();
    void applyTheme();
    // Lays a picture of the window over it and fades it out over kThemeFadeMs.
    void crossFadeFromCurrentLook();

    ThemeMode m_themeMode;
    bool m_themeChosen = false; // toggled by the user in this run
    std::shared_ptr<std::atomic<ThemeMode>> m_themeForSave;
    QString m_databasePath;
    std::unique_ptr<LocalStorageService> m_storage;
    int m_generation = 0;
    const KnownFolders& m_folders;
    WorkspaceDialogs& m_dialogs;
    MainWindow& m_window;
    // Shows m_controller; the destructor deletes it before the controller goes.
    std::unique_ptr<WorkspaceController> m_controller;
    QPointer<TaskListPage> m_page;
    int m_sidebarWidth = 0; // set in the constructor
    // The user chose to leave unsaved work (or saved it elsewhere) when closing.
    bool m_leaveUnsaved = false;
};

} // namespace quillbox
