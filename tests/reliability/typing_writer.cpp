// Child program of the two-writers test: opens a workspace through the controller, as the
// program does, and types tasks into it at a steady pace for a given time, saving by the
// usual autosave (it pauses now and then, so saves and the other writer's changes are taken
// in while it types). Task k of writer T is typed letter by letter as "T-k escrito".
//
// Prints "ready" once loaded, and at the end, after its last save has reached the disk,
// "done <n>" with n the number of tasks it typed in full.

#include "fakes.h"

#include "workspace/workspace_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <set>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

constexpr int kKeyIntervalMs = 8;
constexpr int kTasksBetweenPauses = 8;
constexpr int kPauseMs = 600;

class TypingWriter {
public:
    TypingWriter(const QString& path, QString tag, int milliseconds)
        : m_tag(std::move(tag)), m_milliseconds(milliseconds),
          m_controller(path, m_host, m_dialogs) {
        QObject::connect(&m_controller.document(), &WorkspaceDocument::loadingChanged, [this] {
            if (!m_controller.document().isLoading() && !m_started) {
                m_started = true;
                std::puts("ready");
                std::fflush(stdout);
                m_clock.start();
                m_keys.start(kKeyIntervalMs);
            }
        });
        QObject::connect(&m_keys, &QTimer::timeout, [this] { typeKey(); });
        m_controller.start();
    }

private:
    QString titleOf(int k) const { return QStringLiteral("%1-%2 escrito").arg(m_tag).arg(k); }

    void typeKey() {
        if (m_clock.elapsed() >= m_milliseconds) {
            m_keys.stop();
            finish();
            return;
        }
        if (m_clock.elapsed() < m_pausedUntil) {
            return;
        }
        if (m_taskId.empty() || m_typed == titleOf(m_done).size()) {
            if (!m_taskId.empty()) {
                ++m_done;
            }
            if (m_done % kTasksBetweenPauses == kTasksBetweenPauses - 1) {
                // Long enough for the autosave to run, and to take in the other's saves.
                m_pausedUntil = m_clock.elapsed() + kPauseMs;
            }
            newTask();
            return;
        }
        ++m_typed;
        m_controller.focus().setFocusedTask(m_taskId);
        m_controller.edit(m_taskId, titleOf(m_done).left(m_typed));
    }

    void newTask() {
        std::set<std::string> before;
        for (const Task& task : m_controller.document().currentTasks()) {
            before.insert(task.id);
        }
        m_controller.addTask();
        for (const Task& task : m_controller.document().currentTasks()) {
            if (!before.count(task.id)) {
                m_taskId = task.id;
            }
        }
        m_typed = 0;
    }

    void finish() {
        // A task begun but not typed in full counts as not typed; it is removed, so the
        // file holds only whole titles.
        if (m_typed < titleOf(m_done).size()) {
            m_controller.removeTask(m_taskId);
        } else {
            ++m_done;
        }
        m_controller.session().forceSave([this](bool ok) {
            std::printf(ok ? "done %d\n" : "failed %d\n", m_done);
            std::fflush(stdout);
            QCoreApplication::exit(ok ? 0 : 2);
        });
    }

    QString m_tag;
    int m_milliseconds;
    RecordingHost m_host;
    ScriptedDialogs m_dialogs;
    WorkspaceController m_controller;
    QTimer m_keys;
    QElapsedTimer m_clock;
    bool m_started = false;
    std::string m_taskId;
    int m_done = 0;
    qint64 m_pausedUntil = 0;
    qsizetype m_typed = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: typing_writer <database file> <tag> <milliseconds>\n", stderr);
        return 1;
    }
    TypingWriter writer(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                        std::atoi(argv[3]));
    return QCoreApplication::exec();
}
