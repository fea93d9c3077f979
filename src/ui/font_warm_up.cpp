#include "ui/font_warm_up.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QTextLayout>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <future>
#include <thread>

namespace quillbox::font_warm_up {

namespace {

struct State {
    std::thread configuration; // started before the application exists, so not on a pool
    std::shared_future<void> configured;
    QThreadPool pool;
};

State& state() {
    static State s;
    return s;
}

// Qt's fonts need the application: every step ends before it goes. The application's
// destructor calls this first, while it can still answer the font database.
void finish() {
    State& s = state();
    if (s.configuration.joinable()) {
        s.configuration.join();
    }
    s.pool.waitForDone();
}

void finishWithTheApplication() {
    static const bool added = (qAddPostRoutine(&finish), true);
    Q_UNUSED(added);
}

} // namespace

void startConfiguration() {
    State& s = state();
    if (s.configuration.joinable()) {
        return;
    }
    finishWithTheApplication();
    std::packaged_task<void()> init([] { FcInit(); });
    s.configured = init.get_future().share();
    s.configuration = std::thread(std::move(init));
}

void startDatabase() {
    finishWithTheApplication();
    state().pool.start([configured = state().configured] {
        if (configured.valid()) {
            configured.wait();
        }
        QFontDatabase::families();
    });
}

void startLayouts(const QFont& font, const QStringList& texts) {
    if (texts.isEmpty()) {
        return;
    }
    finishWithTheApplication();
    // A font of the thread's own (a QFont's engines belong to the thread that uses it), asked
    // for in the same terms, since the fallbacks are kept by family, style and script.
    state().pool.start([description = font.toString(), families = font.families(), texts] {
        QFont own;
        own.fromString(description);
        own.setFamilies(families);
        for (const QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
            own.setWeight(weight);
            for (const QString& text : texts) {
                QTextLayout layout(text, own);
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
            }
        }
    });
}

} // namespace quillbox::font_warm_up
