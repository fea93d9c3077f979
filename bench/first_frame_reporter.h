#pragma once

#include "bench_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace quillbox::bench {

// Watches every paint of the application. Once `isFirstFrame` accepts a painted object, it
// lets the event loop finish that frame, prints the moment on the monotonic clock and quits.
class FirstFrameReporter : public QObject {
public:
    explicit FirstFrameReporter(std::function<bool(QObject*)> isFirstFrame)
        : m_isFirstFrame(std::move(isFirstFrame)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && m_isFirstFrame(watched)) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::printf("%.3f\n", nowMs());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    std::function<bool(QObject*)> m_isFirstFrame;
    bool m_seen = false;
};

} // namespace quillbox::bench
