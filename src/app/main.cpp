#include "app/command_line.h"
#include "app/startup.h"

#include <QApplication>

#include <optional>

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
    // Commands, --help and --version run before any GUI object exists, so they need no display.
    if (const std::optional<int> status = runCommandLine(argc, argv)) {
        return *status;
    }
    QApplication app(argc, argv);
#ifdef Q_OS_UNIX
    quitCleanlyOnTermination(app);
#endif
    return runApplication();
}
