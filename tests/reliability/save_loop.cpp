// Child program of the kill test: opens a workspace through the controller and saves it
// again and again until it is killed. Save n carries n in the workspace name, in every task
// title and in the note, so a reader can tell one save from another and spot a mix of two.
//
// Prints "ready <n>" once loaded (n: the last save found in the file) and "saved <n>" after
// each save has reached the disk, so the parent knows which saves were committed.

#include "fakes.h"
#include "save_loop_document.h"

#include "workspace/workspace_controller.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

class SaveLoop {
public:
    explicit SaveLoop(const QString& path) : m_controller(path, m_host, m_dialogs) {
        QObject::connect(&m_controller.document(), &WorkspaceDocument::loadingChanged, [this] {
            if (!m_controller.document().isLoading()) {
                begin();
            }
        });
        m_controller.start();
    }

private:
    void begin() {
        const std::int64_t last = saveloop::sequenceOf(m_controller.document().workspaceName());
        m_next = last + 1;
        std::printf("ready %lld\n", static_cast<long long>(last));
        std::fflush(stdout);
        while (m_controller.document().currentTasks().size() < saveloop::kTasks) {
            m_controller.addTask();
        }
        if (m_controller.document().currentNotes().empty()) {
            m_controller.addNote();
        }
        saveNext();
    }

    void saveNext() {
        const std::int64_t n = m_next++;
        m_dialogs.names.push_back(saveloop::workspaceName(n));
        m_controller.renameWorkspace();
        for (std::size_t k = 0; k < saveloop::kTasks; ++k) {
            m_controller.edit(m_controller.document().currentTasks()[k].id,
                              saveloop::taskTitle(n, k));
        }
        m_controller.editNote(m_controller.document().currentNotes().front().id,
                              saveloop::noteText(n));
        m_controller.session().forceSave([this, n](bool ok) {
            if (!ok) {
                std::printf("failed %lld %s\n", static_cast<long long>(n),
                            qPrintable(m_controller.session().lastSaveError()));
                std::fflush(stdout);
                QCoreApplication::exit(2);
                return;
            }
            std::printf("saved %lld\n", static_cast<long long>(n));
            std::fflush(stdout);
            saveNext();
        });
    }

    RecordingHost m_host;
    ScriptedDialogs m_dialogs;
    WorkspaceController m_controller;
    std::int64_t m_next = 1;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: save_loop <database file>\n", stderr);
        return 1;
    }
    SaveLoop loop(QString::fromLocal8Bit(argv[1]));
    return QCoreApplication::exec();
}
