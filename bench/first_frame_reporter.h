#pragma once

#include "bench_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace quillbox::bench {

// Watches every paint of the application for a series of frames, each told by a test of the
// painted object. Once the next one in the series is painted, it lets the event loop finish
// that frame and prints the moment on the monotonic clock, one line each; after the last it
// quits.
class FirstFrameReporter : public QObject {
public:
    using IsFrame = std::function<bool(QObject*)>;

    explicit FirstFrameReporter(std::vector<IsFrame> frames) : m_frames(std::move(frames)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_next < m_frames.size() && event->type() == QEvent::Paint &&
            m_frames[m_next](watched)) {
            const bool last = ++m_next == m_frames.size();
            QTimer::singleShot(0, [last] {
                std::printf("%.3f\n", nowMs());
                std::fflush(stdout);
                if (last) {
                    QCoreApplication::exit(0);
                }
            });
        }
        return false;
    }

private:
    std::vector<IsFrame> m_frames;
    std::size_t m_next = 0;
};

} // namespace quillbox::bench
