// Starts Quillbox exactly as its main() does and reports two moments: the window's first
// frame (its background and header), then the main screen's first frame of the loaded
// outline. Used by quillbox_bench for the start-up figures.
//
// With --unreadable (taken out before the program sees its arguments), the second moment is
// instead the first paint of the notice that the workspace cannot be read.

#include "first_frame_reporter.h"

#include "app/main_window.h"
#include "app/startup.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace quillbox;

namespace {

bool isUnder(const QObject* watched, const QString& name) {
    for (const QObject* o = watched; o; o = o->parent()) {
        if (o->objectName() == name) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<char*> arguments(argv, argv + argc);
    const auto flag = std::find_if(arguments.begin(), arguments.end(), [](const char* a) {
        return std::strcmp(a, "--unreadable") == 0;
    });
    const bool unreadable = flag != arguments.end();
    if (unreadable) {
        arguments.erase(flag);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    // As main() does: the font configuration is read while the application is made.
    startBeforeApplication();
    QApplication app(count, arguments.data());
    const bench::FirstFrameReporter::IsFrame outline = [](QObject* watched) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->parentWidget() &&
               widget->parentWidget()->objectName() == QStringLiteral("outline");
    };
    const bench::FirstFrameReporter::IsFrame notice = [](QObject* watched) {
        return watched->isWidgetType() && isUnder(watched, QStringLiteral("unreadableNotice"));
    };
    bench::FirstFrameReporter reporter({
        [](QObject* watched) { return qobject_cast<MainWindow*>(watched) != nullptr; },
        unreadable ? notice : outline,
    });

    // From here on, exactly what main() does.
    return runApplication();
}
