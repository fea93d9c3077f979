// Opens one workspace file through the controller, makes a change, saves it, and prints the
// process's peak resident memory in KB ("peak <n>"). Run in a process of its own so the
// figure belongs to that one file.

#include "fakes.h"

#include "workspace/workspace_controller.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// VmHWM, not getrusage(): ru_maxrss survives exec, so it would still hold the peak of the
// test process that started this one.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = -1;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: open_probe <database file>\n", stderr);
        return 1;
    }
    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller(QString::fromLocal8Bit(argv[1]), host, dialogs);
    QObject::connect(&controller.document(), &WorkspaceDocument::loadingChanged, [&] {
        controller.addTask();
        controller.session().forceSave([](bool ok) {
            std::printf("peak %ld\n", peakResidentKb());
            QCoreApplication::exit(ok ? 0 : 3);
        });
    });
    controller.start();
    return QCoreApplication::exec();
}
