#include "app/quillbox_app.h"

#include "app/main_window.h"
#include "app/window_state.h"
#include "core/storage/config_service.h"
#include "core/storage/file_kinds.h"
#include "core/storage/file_thread.h"
#include "features/projects/sidebar.h"
#include "features/tasks/header_bar.h"
#include "features/tasks/task_list_page.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSessionManager>
#include <QWidget>

namespace quillbox {

namespace {

// A replaced screen on its way out: the page goes first, since its widgets read the
// controller until they are gone, then the controller, which writes any pending change into
// its own file. Owned by the root, so one still waiting when the root goes is deleted then.
class RetiredScreen : public QObject {
public:
    RetiredScreen(TaskListPage* page, std::unique_ptr<WorkspaceController> controller,
                  QObject* parent)
        : QObject(parent), m_page(page), m_controller(std::move(controller)) {}
    ~RetiredScreen() override { delete m_page; }

private:
    QPointer<TaskListPage> m_page;
    std::unique_ptr<WorkspaceController> m_controller;
};

} // namespace

QuillboxApp::QuillboxApp(ThemeMode initialThemeMode, const QString& databasePath,
                         const KnownFolders& folders, WorkspaceDialogs& dialogs, MainWindow& window)
    : m_themeMode(initialThemeMode),
      m_themeForSave(std::make_shared<std::atomic<ThemeMode>>(initialThemeMode)),
      m_databasePath(databasePath), m_storage(std::make_unique<LocalStorageService>(databasePath)),
      m_folders(folders), m_dialogs(dialogs), m_window(window) {
    m_window.setApp(this);
    m_sidebarWidth = Sidebar::kWidth;
    if (const auto state = WindowState::load(m_folders)) {
        state->applyTo(m_window);
        if (state->sidebarWidth > 0) {
            m_sidebarWidth = state->sidebarWidth;
        }
    }
    applyTheme();
    showPage();
    // A logout asks no questions: work that cannot be saved goes to a recovery file.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (m_controller) {
            m_controller->session().saveAndWait();
        }
    });
}

QuillboxApp::~QuillboxApp() {
    m_window.setApp(nullptr);
    // The page's widgets read the controller until they are gone.
    delete m_page;
}

TaskListPage* QuillboxApp::page() const {
    return m_page;
}

WorkspaceController* QuillboxApp::controller() const {
    return m_controller.get();
}

void QuillboxApp::applyTheme() {
    Theme::install(Theme::forMode(m_themeMode));
}

void QuillboxApp::crossFadeFromCurrentLook() {
    if (!m_window.isVisible()) {
        return;
    }
    // A picture of the old look lies over the window and fades out, so the new theme shows
    // through it. It ignores the mouse: the window stays usable during the fade.
    auto* overlay = new QLabel(&m_window);
    overlay->setPixmap(m_window.grab());
    overlay->setGeometry(m_window.rect());
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(1.0);
    overlay->setGraphicsEffect(effect);
    overlay->show();
    overlay->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(kThemeFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    fade->start();
}

void QuillboxApp::applyStoredTheme(ThemeMode mode) {
    if (m_themeChosen || mode == m_themeMode) {
        return;
    }
    m_themeMode = mode;
    m_themeForSave->store(mode);
    applyTheme();
}

void QuillboxApp::toggleTheme() {
    m_themeChosen = true;
    m_themeMode = toggledThemeMode(m_themeMode);
    m_themeForSave->store(m_themeMode);
    crossFadeFromCurrentLook();
    applyTheme();
    // The job reads the mode when it runs, so after quick toggles every save writes the
    // latest one.
    auto mode = m_themeForSave;
    m_storage->saveThemeMode([mode] { return mode->load(); }, this, [](SaveResult) {});
}

void QuillboxApp::showPage() {
    auto controller = std::make_unique<WorkspaceController>(m_databasePath, *this, m_dialogs);
    auto* page = new TaskListPage(*controller);
    connect(page->headerBar(), &HeaderBar::themeToggleRequested, this, &QuillboxApp::toggleTheme);
    page->setSidebarWidth(m_sidebarWidth);
    connect(page, &TaskListPage::sidebarWidthChanged, this,
            [this](int width) { m_sidebarWidth = width; });
    m_window.setContent(page);
    retireScreen();
    m_controller = std::move(controller);
    m_page = page;
    m_controller->start();
}

void QuillboxApp::retireScreen() {
    if (!m_controller) {
        return;
    }
    auto* retired = new RetiredScreen(m_page, std::move(m_controller), this);
    retired->deleteLater();
}

bool QuillboxApp::changeDatabasePath(const QString& path) {
    try {
        ConfigService(m_folders).saveDatabasePath(path);
    } catch (const std::exception&) {
        return false;
    }
    // The old screen's last changes go to its own file before the new screen loads, so a
    // switch back to the same file reads them.
    if (m_controller) {
        m_controller->session().flushPendingSave();
    }
    m_databasePath = path;
    m_storage = std::make_unique<LocalStorageService>(path);
    ++m_generation;
    showPage();
    return true;
}

void QuillboxApp::setWindowTitle(const QString& title) {
    m_window.setWindowTitle(title);
}

QString QuillboxApp::recoveryFolder() const {
    try {
        return QDir(m_folders.appSupportDir()).filePath(QStringLiteral("recovery"));
    } catch (const std::exception&) {
        return {};
    }
}

bool QuillboxApp::confirmClose() {
    if (!m_controller || m_leaveUnsaved || m_controller->session().saveAndWait()) {
        return true;
    }
    for (;;) {
        switch (m_dialogs.askUnsavedOnClose()) {
        case WorkspaceDialogs::UnsavedAnswer::Cancel:
            return false;
        case WorkspaceDialogs::UnsavedAnswer::QuitWithoutSaving:
            m_controller->session().discardRecoveryFile();
            m_leaveUnsaved = true;
            return true;
        case WorkspaceDialogs::UnsavedAnswer::SaveElsewhere: {
            const std::optional<QString> chosen = m_dialogs.askSaveElsewherePath(m_databasePath);
            if (!chosen || chosen->isEmpty()) {
                break; // asked again
            }
            const QString path = withWorkspaceSuffix(*chosen);
            if (!m_controller->session().saveCopyTo(path)) {
                break;
            }
            // The copy is the workspace from now on; the recovery file is no longer needed.
            try {
                ConfigService(m_folders).saveDatabasePath(path);
            } catch (const std::exception&) {
            }
            m_controller->session().discardRecoveryFile();
            m_leaveUnsaved = true;
            return true;
        }
        }
    }
}

bool QuillboxApp::shutdown() {
    // Called again once the window is closed; the first call has its place.
    if (m_window.isVisible()) {
        WindowState::of(m_window, m_sidebarWidth).save(m_folders);
    }
    bool saved = true;
    if (m_controller && !m_leaveUnsaved) {
        saved = m_controller->session().saveAndWait();
    }
    FileThread::waitForAll();
    return saved;
}

} // namespace quillbox
