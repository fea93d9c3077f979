#include "app/main_window.h"
#include "app/qt_workspace_dialogs.h"
#include "app/quillbox_app.h"
#include "app/startup.h"
#include "core/storage/config_service.h"
#include "core/storage/known_folders.h"
#include "core/storage/local_storage_service.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace quillbox;

namespace {

#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}

// A session logout or `kill` sends SIGTERM/SIGHUP; quitting the event loop instead of dying
// on the spot lets the last keystrokes reach the file. The handler only writes to a socket;
// the quit happens on the UI thread.
void quitCleanlyOnTermination(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[1], &byte, 1);
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(sig, &action, nullptr);
    }
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
#ifdef Q_OS_UNIX
    quitCleanlyOnTermination(app);
#endif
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
