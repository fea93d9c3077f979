#include "app/startup.h"

#include "app/main_window.h"
#include "app/qt_translations.h"
#include "app/qt_workspace_dialogs.h"
#include "app/quillbox_app.h"
#include "app/single_instance.h"
#include "core/storage/known_folders.h"
#include "core/storage/local_storage_service.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>

#include <algorithm>

namespace quillbox {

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
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installQtTranslations();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillbox_icon_128.png")));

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
    const ThemeMode themeMode = LocalStorageService(path).loadThemeModeSync();

    QtWorkspaceDialogs dialogs(&window);
    QuillboxApp root(themeMode, path, folders, dialogs, window);
    // Shown once the root has given it its remembered size and place.
    window.show();
    window.raise();
    window.activateWindow();
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     [&window, &root](const QString& requestedPath) {
                         window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                         window.show();
                         window.raise();
                         window.activateWindow();
                         if (requestedPath.isEmpty() || !isDatabaseArgument(requestedPath) ||
                             isSameFile(requestedPath, root.databasePath())) {
                             return;
                         }
                         if (WorkspaceController* controller = root.controller()) {
                             controller->openDatabaseAt(requestedPath);
                         }
                     });
    const int status = QApplication::exec();
    root.shutdown();
    return status;
}

} // namespace quillbox
