#include "app/startup.h"

#include "app/main_window.h"
#include "app/qt_workspace_dialogs.h"
#include "app/quillbox_app.h"
#include "app/single_instance.h"
#include "app/window_state.h"
#include "core/storage/known_folders.h"
#include "core/storage/local_storage_service.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace quillbox {

namespace {

// How long the window waits for the stored theme before it shows in the default one.
constexpr int kThemeWaitMs = 250;

} // namespace

bool isDatabaseArgument(const QString& argument) {
    if (!argument.toLower().endsWith(QStringLiteral(".qbxdb"))) {
        return false;
    }
    const QFileInfo info(argument);
    return info.exists() && info.isFile();
}

bool isSameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    const QString canonicalFirst = first.canonicalFilePath();
    return canonicalFirst.isEmpty() ? first.absoluteFilePath() == second.absoluteFilePath()
                                    : canonicalFirst == second.canonicalFilePath();
}

QString chooseDatabasePath(const QStringList& arguments, const ConfigService& config) {
    if (!arguments.isEmpty() && isDatabaseArgument(arguments.first())) {
        config.saveDatabasePath(arguments.first());
        return arguments.first();
    }
    return config.resolveOrCreateDefault();
}

void completeStartAfterFirstFrame() {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillbox_icon_128.png")));
}

int runApplication() {
    // Gives a per-user data folder of our own (~/.local/share/quillbox on Linux).
    QCoreApplication::setApplicationName(QStringLiteral("quillbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    {
        // The installed desktop entry is named after the product host, reversed
        // ("quillbox.example" -> "example.quillbox.Quillbox"); Wayland matches windows by it.
        QStringList labels = QStringLiteral(QUILLBOX_PRODUCT_HOST)
                                 .replace(QLatin1Char('-'), QLatin1Char('_'))
                                 .split(QLatin1Char('.'));
        std::reverse(labels.begin(), labels.end());
        QGuiApplication::setDesktopFileName(labels.join(QLatin1Char('.')) +
                                            QStringLiteral(".Quillbox"));
    }
    // Qt's own texts are in English (no translation of them is loaded): numbers and dates
    // follow the same locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // A Quillbox already running for this user takes the argument and shows its window.
    SingleInstance instance(SingleInstance::socketPathForUser());
    const QString requested = !arguments.isEmpty() && isDatabaseArgument(arguments.first())
                                  ? QFileInfo(arguments.first()).absoluteFilePath()
                                  : QString();
    if (instance.claim(requested) == SingleInstance::Claim::HandedOver) {
        return 0;
    }

    MainWindow window;
    window.setWindowTitle(QStringLiteral("Quillbox"));

    const StandardKnownFolders folders;
    const ConfigService config(folders);
    QString path;
    try {
        path = chooseDatabasePath(arguments, config);
    } catch (const std::exception&) {
        return 1;
    }
    // The theme is read on the file's queue, not here: a large workspace would keep the window
    // from painting. Shown in its theme when the read is quick, else in the default one until
    // the read is done (the load queued behind it shows the loading indicator meanwhile).
    QObject themeReceiver;
    QEventLoop themeWait;
    std::optional<ThemeMode> storedTheme;
    QuillboxApp* started = nullptr;
    LocalStorageService(path).loadThemeMode(&themeReceiver, [&](ThemeMode mode) {
        storedTheme = mode;
        if (started) {
            started->applyStoredTheme(mode);
        }
        themeWait.quit();
    });
    QTimer::singleShot(kThemeWaitMs, &themeWait, &QEventLoop::quit);
    themeWait.exec();

    // The first frame is the window's background and header, shown before the main screen
    // exists: the screen, the style sheet and the load come on the event loop's next turn.
    const Theme firstLook = Theme::forMode(storedTheme.value_or(ThemeMode::Dark));
    QApplication::setPalette(firstLook.palette());
    Theme::setCurrent(firstLook);
    if (const auto state = WindowState::load(folders)) {
        state->applyTo(window);
    }
    window.show();
    window.raise();
    window.activateWindow();
    // Declared in this order so that the root goes before the dialogs it uses.
    std::unique_ptr<QtWorkspaceDialogs> dialogs;
    std::unique_ptr<QuillboxApp> root;
    QObject::connect(&window, &MainWindow::firstFrameShown, &window, [&] {
        completeStartAfterFirstFrame();
        dialogs = std::make_unique<QtWorkspaceDialogs>(&window);
        root = std::make_unique<QuillboxApp>(storedTheme.value_or(ThemeMode::Dark), path, folders,
                                             *dialogs, window);
        started = root.get();
    });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     [&window, &root](const QString& requestedPath) {
                         window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                         window.show();
                         window.raise();
                         window.activateWindow();
                         if (!root || requestedPath.isEmpty() ||
                             !isDatabaseArgument(requestedPath) ||
                             isSameFile(requestedPath, root->databasePath())) {
                             return;
                         }
                         if (WorkspaceController* controller = root->controller()) {
                             controller->openDatabaseAt(requestedPath);
                         }
                     });
    const int status = QApplication::exec();
    // Work that only a recovery file holds is a failure the caller should hear of.
    const bool saved = !root || root->shutdown();
    return status != 0 ? status : (saved ? 0 : 1);
}

} // namespace quillbox
