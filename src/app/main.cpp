#include "app/command_line.h"
#include "app/startup.h"
#include "app/termination_signals.h"

#include <QApplication>

#include <optional>

using namespace quillbox;

int main(int argc, char* argv[]) {
    // Commands, --help and --version run before any GUI object exists, so they need no display.
    if (const std::optional<int> status = runCommandLine(argc, argv)) {
        return *status;
    }
    startBeforeApplication();
    QApplication app(argc, argv);
    exitEventLoopOnTerminationSignals();
    return runApplication();
}
