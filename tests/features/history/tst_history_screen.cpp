/*
 * Drives the history screen with key presses and clicks over a real workspace controller on a
 * temporary file, then checks what the screen shows and what it puts back into the document. Each
 * test starts from a screen over three hand-made versions; the last one adds a second screen over
 * a real version store. The screen owns the versions object, and the tests keep a raw pointer to
 * it so they can hold back its loads. Questions go to a scripted object that replays queued
 * answers and records what was asked. Lists and loads answer through the event loop, so checks
 * that depend on them wait.
 */
#include "accessible_walk.h"
#include "fakes.h"

#include "core/storage/file_thread.h"
#include "core/storage/version_store.h"
#include "features/history/history_screen.h"
#include "features/history/restore_questions.h"
#include "features/history/version_view.h"
#include "workspace/workspace_controller.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <map>
#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Kept versions made by hand. Loads wait until released, so a test can tell what the screen
// shows before any version was read.
class HandMadeVersions : public KeptVersions {
public:
    // The order here is the order of the rows. A version is summed up against the one that follows
    // it, so newest goes first.
    std::vector<KeptVersion> versions;
    // Keyed by revision; a revision that is not in the map loads as nullopt.
    std::map<std::string, LoadedWorkspace> contents;
    bool holdLoads = false;
    // Counts the loads let through, not those asked for: it stays 0 while requests are only
    // queued.
    int loads = 0;

    // Answers from a later turn of the event loop and reads the versions only then. With context
    // as the timer's receiver, done is not called once context has been destroyed.
    void list(QObject* context, std::function<void(std::vector<KeptVersion>)> done) override {
        QTimer::singleShot(0, context, [this, done] { done(versions); });
    }
    void load(const std::string& revision, QObject* context,
              std::function<void(std::optional<LoadedWorkspace>)> done) override {
        // Each request passes through the queue, held or not, so both cases take the same path and
        // keep the order of asking.
        m_waiting.push_back([this, revision, context, done] {
            ++loads;
            QTimer::singleShot(0, context, [this, revision, done] {
                const auto found = contents.find(revision);
                done(found == contents.end() ? std::nullopt : std::optional(found->second));
            });
        });
        if (!holdLoads) {
            release();
        }
    }
    void release() {
        // Cleared first, so a load asked for from now on runs at once instead of being queued.
        holdLoads = false;
        while (!m_waiting.empty()) {
            auto next = std::move(m_waiting.front());
            m_waiting.pop_front();
            next();
        }
    }

private:
    // Oldest first. An entry keeps the raw context pointer, so held loads have to be released
    // while the screen that asked is alive.
    std::deque<std::function<void()>> m_waiting;
};

class ScriptedQuestions : public RestoreQuestions {
public:
    std::deque<std::optional<ClashAnswer>> answers; // empty: cancelled
    QStringList asked;

    // With nothing queued the question counts as cancelled; a queued nullopt does the same in the
    // middle of a script.
    std::optional<ClashAnswer> askClash(QWidget*, const QString& question) override {
        asked << question;
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Agrees each time. The prefix tells these entries from the clash questions in the same list.
    bool confirmWorkspace(QWidget*, const QString& label) override {
        asked << QStringLiteral("workspace:") + label;
        return true;
    }
};

// A row is a title and its indent level. The lower-cased title goes in ahead of the title, so
// equal titles get equal values in each version: {"B", 1} gives "b", "B" and level 1.
TaskList tasks(std::initializer_list<std::pair<const char*, int>> rows) {
    std::vector<Task> list;
    for (const auto& row : rows) {
        list.emplace_back(QString::fromUtf8(row.first).toLower().toStdString(), row.first, false,
                          row.second);
    }
    return TaskList(std::move(list));
}

// Puts titles, order and nesting in one string, with a dash for each indent level: A at 0, B at 1
// and C at 0 give "A;-B;C".
QString titles(const TaskList& list) {
    QStringList out;
    for (const Task& task : list) {
        out << QString(int(task.indentLevel), QLatin1Char('-')) +
                   QString::fromStdString(task.title);
    }
    return out.join(QLatin1Char(';'));
}

} // namespace

class TstHistoryScreen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void screen_listsOpensBringsBackAndCloses();
    void screen_everyControlNamed();
    void screen_tellsTheRoomTheStoreTakes();

private:
    void focusWait(QWidget* widget) { QTRY_VERIFY(widget->hasFocus()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The controller takes the host and the dialogs by reference. cleanup() leaves both standing,
    // and the next init() replaces them when that controller is already gone.
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<QWidget> m_window;
    // Not owned: the object is moved into the screen, and the pointer is good only as long as the
    // screen is.
    HandMadeVersions* m_versions = nullptr;
    ScriptedQuestions m_questions;
    HistoryScreen* m_screen = nullptr;
};

// Casa holds A and C now. The versions: B was removed and the project Trabalho with it (r3,
// this device); the version before had both (r2, from the notebook); the oldest had A and B.
void TstHistoryScreen::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath(QStringLiteral("w.qbxdb"));
    SaveRequest request;
    request.projects.emplace_back("casa", "Casa", tasks({{"A", 0}, {"C", 0}}));
    // Saved before the controller exists, so that start() finds a workspace to load.
    LocalStorageService(path).saveSync(request);
    m_host = std::make_unique<RecordingHost>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_controller = std::make_unique<WorkspaceController>(path, *m_host, *m_dialogs);
    // A long delay, to keep a timed save from running in the middle of a test.
    m_controller->session().setAutoSaveDelay(60'000);
    m_controller->start();
    QTRY_VERIFY(!m_controller->document().isLoading());

    auto versions = std::make_unique<HandMadeVersions>();
    m_versions = versions.get();
    const qint64 t = QDateTime(QDate(2026, 12, 17), QTime(9, 30)).toMSecsSinceEpoch();
    // Times are in milliseconds: r2 is one hour after r1 and r3 two hours after it.
    versions->versions = {{"r3", t + 7'200'000, {}, KeptVersion::Origin::Saved},
                          {"r2", t + 3'600'000, "notebook", KeptVersion::Origin::OtherDevice},
                          {"r1", t, {}, KeptVersion::Origin::Saved}};
    LoadedWorkspace r3;
    r3.projects.emplace_back("casa", "Casa", tasks({{"A", 0}, {"C", 0}}));
    LoadedWorkspace r2;
    r2.projects.emplace_back("casa", "Casa", tasks({{"A", 0}, {"B", 1}, {"C", 0}}));
    r2.projects.emplace_back("trabalho", "Trabalho", tasks({{"X", 0}}));
    LoadedWorkspace r1;
    r1.projects.emplace_back("casa", "Casa", tasks({{"A", 0}, {"B", 1}}));
    versions->contents = {{"r3", r3}, {"r2", r2}, {"r1", r1}};

    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 700);
    m_window->show();
    m_window->activateWindow();
    // A widget has keyboard focus only in an active window, and the tests wait for focus.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // One object serves all the tests, so answers and questions left by the test before are
    // dropped here.
    m_questions = {};
    m_screen = new HistoryScreen(*m_controller, std::move(versions), m_window.get(), &m_questions);
}

void TstHistoryScreen::cleanup() {
    // The window takes the screen with it, before the controller the screen refers to; the
    // controller goes before the directory that holds its file.
    m_window.reset();
    m_controller.reset();
    m_dir.reset();
}

void TstHistoryScreen::screen_listsOpensBringsBackAndCloses() {
    QSignalSpy closed(m_screen, &HistoryScreen::closed);
    QListView* list = m_screen->versionList();
    HistoryScreen& s = *m_screen;

    // The list is there before any version has been read; the summaries follow.
    m_versions->holdLoads = true;
    s.open();
    // The rows come from list(), which is not held back; only the loads are.
    QTRY_COMPARE(s.model()->rowCount(), 3);
    focusWait(list);
    QCOMPARE(m_versions->loads, 0);
    QVERIFY(s.model()
                ->data(s.model()->index(0), VersionHistoryModel::SummaryRole)
                .toString()
                .isEmpty());
    QCOMPARE(s.model()->data(s.model()->index(1), VersionHistoryModel::DeviceRole).toString(),
             QStringLiteral("notebook"));
    m_versions->release();
    const auto summary = [&](int row) {
        return s.model()->data(s.model()->index(row), VersionHistoryModel::SummaryRole).toString();
    };
    // r3 has A and C, r2 had A, B, C and Trabalho. B is the one task counted: X left with its
    // project and is not counted as well.
    QTRY_COMPARE(summary(0),
                 QStringLiteral("1 tarefa removida, projeto \u201CTrabalho\u201D removido"));
    // Against r1, which had A and B, r2 adds C and Trabalho; X is again left out of the count.
    QTRY_COMPARE(summary(1),
                 QStringLiteral("1 tarefa adicionada, projeto \u201CTrabalho\u201D adicionado"));
    // r1 has no version before it to be compared with, so it gets a fixed text.
    QTRY_COMPARE(summary(2), QStringLiteral("Versão mais antiga guardada"));
    QVERIFY(s.model()
                ->data(s.model()->index(1), Qt::AccessibleTextRole)
                .toString()
                .contains(QStringLiteral("notebook, de outro aparelho, 1 tarefa adicionada")));

    // ↓ and Enter open the version from the notebook, marked against the one before it.
    QTest::keyClick(list, Qt::Key_Down);
    // The list starts on its first row, so one step down lands on r2.
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(s.showsVersion());
    VersionView* view = s.versionView();
    focusWait(view->projectList());
    QCOMPARE(view->projectList()->count(), 2);
    QCOMPARE(view->projectList()->item(1)->data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Trabalho, novo"));

    // Enter on the project goes to its tasks, C marked as new in that version; ↓ to B and
    // Enter brings it back under A, as one step of the history.
    QTest::keyClick(view->projectList(), Qt::Key_Return);
    focusWait(view->outline());
    QCOMPARE(view->outline()->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("C, aberta, nível 1, nova"));
    QTest::keyClick(view->outline(), Qt::Key_Down);
    // B was already in r1, so it is not marked as new. The spoken level counts from 1: indent 1 is
    // "nível 2".
    QCOMPARE(view->outline()->currentIndex().data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("B, aberta, nível 2"));
    QCOMPARE(view->restoreButton()->text(), QStringLiteral("Trazer de volta a tarefa"));
    const int steps = m_controller->document().undoStack()->count();
    QTest::keyClick(view->outline(), Qt::Key_Return);
    QCOMPARE(titles(m_controller->document().currentTasks()), QStringLiteral("A;-B;C"));
    QCOMPARE(m_controller->document().undoStack()->count(), steps + 1);
    QVERIFY2(s.status()->text().contains(QStringLiteral("sob \u201CA\u201D")),
             qPrintable(s.status()->text()));
    m_controller->document().undoStack()->undo();
    QCOMPARE(titles(m_controller->document().currentTasks()), QStringLiteral("A;C"));

    // A, changed since (it has no B now): asked first; cancelled, nothing changes.
    QTest::keyClick(view->outline(), Qt::Key_Up);
    QTest::keyClick(view->outline(), Qt::Key_R, Qt::ControlModifier);
    // A count of 1 also shows that bringing back B, which clashed with nothing, asked no question.
    // No answer is queued yet, so this one is cancelled.
    QCOMPARE(m_questions.asked.size(), 1);
    QVERIFY(m_questions.asked.front().contains(QStringLiteral("mudou")));
    QCOMPARE(titles(m_controller->document().currentTasks()), QStringLiteral("A;C"));
    // Answered "keep both": the old A with its B goes in below the current one as a copy.
    m_questions.answers = {ClashAnswer::KeepBoth};
    QTest::keyClick(view->outline(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(titles(m_controller->document().currentTasks()), QStringLiteral("A;A;-B;C"));

    // The whole workspace as that version had it, once confirmed, as one step.
    QTest::mouseClick(view->workspaceButton(), Qt::LeftButton);
    QCOMPARE(m_questions.asked.last(), QStringLiteral("workspace:") + view->label());
    QCOMPARE(m_controller->document().projects().size(), std::size_t(2));
    // The copy of A is gone, since the version's tasks replace the current ones and are not merged
    // into them.
    QCOMPARE(titles(m_controller->document().projects()[0].tasks), QStringLiteral("A;-B;C"));
    // One undo has to bring back both the single project and its tasks, copy included.
    m_controller->document().undoStack()->undo();
    QCOMPARE(m_controller->document().projects().size(), std::size_t(1));
    QCOMPARE(titles(m_controller->document().currentTasks()), QStringLiteral("A;A;-B;C"));
    view->outline()->setFocus();

    // Escape goes back to the list, on the version it came from; again, out of the screen.
    QTest::keyClick(view->outline(), Qt::Key_Escape);
    QVERIFY(!s.showsVersion());
    focusWait(list);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Escape);
    // Two presses of Escape, one signal: the first only left the version.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!s.isVisible());
}

// Every control a person acts on in the screen, list and version alike, has a name.
void TstHistoryScreen::screen_everyControlNamed() {
    m_screen->open();
    QTRY_COMPARE(m_screen->model()->rowCount(), 3);
    // No step down here, so Enter opens the newest version, r3. Its C was in r2 too, and is
    // therefore looked for below without "nova".
    QTest::keyClick(m_screen->versionList(), Qt::Key_Return);
    QTRY_VERIFY(m_screen->showsVersion());
    QStringList unnamed;
    QStringList named;
    walkAccessibles(QAccessible::queryAccessibleInterface(m_screen), [&](QAccessibleInterface* a) {
        switch (a->role()) {
        case QAccessible::PushButton:
        case QAccessible::List:
        case QAccessible::ListItem:
            break;
        default:
            return;
        }
        // Trimmed, so a name made of spaces counts as missing. The role number is kept to help
        // find the control when the check fails.
        const QString name = a->text(QAccessible::Name).trimmed();
        (name.isEmpty() ? unnamed : named)
            << name + QStringLiteral(" (") + QString::number(a->role()) + ')';
    });
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
    // The walk reached the version's records, not only the screen's top.
    QVERIFY2(named.join('\n').contains(QStringLiteral("C, aberta, nível 1")),
             qPrintable(named.join('\n')));
}

// The real store of the workspace's file: what its versions take on disk, and its limit.
void TstHistoryScreen::screen_tellsTheRoomTheStoreTakes() {
    const QString path = m_dir->filePath(QStringLiteral("kept.qbxdb"));
    VersionLimits limits;
    // The first factor is widened to 64 bits: the product, 2,147,483,648, is one more than a
    // 32-bit int can hold.
    limits.bytes = qint64(2) * 1024 * 1024 * 1024;
    const LocalStorageService storage(path);
    // Set before the save, so that the save has a store to keep its version in.
    storage.useVersionStore(
        std::make_shared<VersionStore>(m_dir->filePath(QStringLiteral("versions")), limits));
    SaveRequest request;
    request.projects.emplace_back("casa", "Casa", tasks({{"A", 0}, {"B", 0}}));
    storage.saveSync(request);
    // Waits for the file's thread, because the size checked below needs the kept version on disk.
    FileThread(storage.filePath()).wait();

    // Shares the controller and window with m_screen, but its versions come from kept.qbxdb and
    // not from the controller's w.qbxdb.
    auto* screen = new HistoryScreen(*m_controller, std::make_unique<StoredVersions>(path),
                                     m_window.get(), &m_questions);
    screen->open();
    QTRY_VERIFY(screen->storeUse()->isVisible());
    const QString told = screen->storeUse()->text();
    QVERIFY2(told.contains(QStringLiteral(" de 2 GB")), qPrintable(told));
    // The version the save kept takes a few kilobytes.
    QVERIFY2(!told.startsWith(QStringLiteral("As versões guardadas ocupam 0 KB")),
             qPrintable(told));
    QVERIFY(told.contains(QStringLiteral("quillbox_history.json")));
    QCOMPARE(screen->storeUse()->accessibleName(), told);
}

QTEST_MAIN(TstHistoryScreen)
#include "tst_history_screen.moc"
