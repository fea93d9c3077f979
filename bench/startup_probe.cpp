// Starts Quillbox exactly as its main() does and reports two moments: the window's first
// frame (its background and header), then the main screen's first frame of the loaded
// outline. Used by quillbox_bench for the start-up figures.

#include "first_frame_reporter.h"

#include "app/main_window.h"
#include "app/startup.h"

#include <QApplication>
#include <QWidget>

using namespace quillbox;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    bench::FirstFrameReporter reporter({
        [](QObject* watched) { return qobject_cast<MainWindow*>(watched) != nullptr; },
        [](QObject* watched) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            return widget && widget->parentWidget() &&
                   widget->parentWidget()->objectName() == QStringLiteral("outline");
        },
    });

    // From here on, exactly what main() does.
    return runApplication();
}
