#include "app/main_window.h"
#include "app/qt_workspace_dialogs.h"
#include "app/quillbox_app.h"
#include "app/startup.h"
#include "core/storage/config_service.h"
#include "core/storage/known_folders.h"
#include "core/storage/local_storage_service.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

using namespace quillbox;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Gives a per-user data folder of our own (~/.local/share/quillbox on Linux).
    QCoreApplication::setApplicationName(QStringLiteral("quillbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillbox_icon_128.png")));

    MainWindow window;
    window.setWindowTitle(QStringLiteral("Quillbox"));
    window.show();
    window.raise();
    window.activateWindow();

    const StandardKnownFolders folders;
    const ConfigService config(folders);
    QString path;
    try {
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        path = chooseDatabasePath(arguments, config);
    } catch (const std::exception&) {
        return 1;
    }
    const ThemeMode themeMode = LocalStorageService(path).loadThemeModeSync();

    QtWorkspaceDialogs dialogs(&window);
    QuillboxApp root(themeMode, path, folders, dialogs, window);
    const int status = QApplication::exec();
    root.shutdown();
    return status;
}
