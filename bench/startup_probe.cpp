// Starts Quillbox exactly as its main() does and reports when the main screen's first frame
// (the loaded outline) has been painted. Used by quillbox_bench for the start-up figure.

#include "first_frame_reporter.h"

#include "app/startup.h"

#include <QApplication>
#include <QWidget>

using namespace quillbox;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    bench::FirstFrameReporter reporter([](QObject* watched) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->parentWidget() &&
               widget->parentWidget()->objectName() == QStringLiteral("outline");
    });

    // From here on, exactly what main() does.
    return runApplication();
}
