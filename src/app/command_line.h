#pragma once

#include <QStringList>

#include <optional>

namespace quillbox {

// Whether these arguments (program name excluded) start the window, as they always have: no
// argument, a first argument that is neither a command nor an option (a database path is
// one), or one of Qt's own window options such as -platform or -style.
bool startsWindow(const QStringList& arguments);

// Runs what the command line asks for when it does not start the window: --help, --version,
// "export", "import", or a usage error. Only a QCoreApplication is made, so none of these
// needs a display. Gives the exit status, or none (having made nothing) for the window.
std::optional<int> runCommandLine(int argc, char* argv[]);

} // namespace quillbox
