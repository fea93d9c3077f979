// The yardstick for start-up: a bare QWidget window of the main window's size, started the
// same way as the program, reporting when its first frame has been painted.

#include "first_frame_reporter.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    quillbox::bench::FirstFrameReporter reporter(
        [&window](QObject* watched) { return watched == &window; });
    window.resize(1100, 720);
    window.show();
    return QApplication::exec();
}
