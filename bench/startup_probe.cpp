// Starts Quillbox exactly as its main() does and reports when the main screen's first frame
// (the loaded outline) has been painted. Used by quillbox_bench for the start-up figure.

#include "first_frame_reporter.h"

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
#include <QWidget>

using namespace quillbox;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    bench::FirstFrameReporter reporter([](QObject* watched) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->parentWidget() &&
               widget->parentWidget()->objectName() == QStringLiteral("outline");
    });

    // From here on, the steps of main().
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
