/*
 * Runs the whole application against a temporary folder and checks what becomes of the window
 * geometry and the sidebar width while dragging, resizing, switching databases and restarting.
 * Running is one session, shut down when it goes out of scope; two of them in a row over the same
 * folders act out a restart. init() prepares a new folder before each test row. The window must be
 * shown and the document loaded before the sidebar is measured or dragged.
 */
#include "fakes.h"
#include "test_files.h"

#include "app/main_window.h"
#include "app/quillbox_app.h"
#include "app/window_state.h"
#include "core/storage/config_service.h"
#include "features/projects/sidebar.h"
#include "features/tasks/task_list_page.h"
#include "workspace/workspace_controller.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

struct Running {
    Running(const QString& path, const KnownFolders& folders)
        : app(ThemeMode::Dark, path, folders, dialogs, window) {}
    // False when the window is not exposed in time or the document is still loading after 5
    // seconds, so callers wrap it in QVERIFY.
    bool showLoaded() {
        window.show();
        return QTest::qWaitForWindowExposed(&window) &&
               QTest::qWaitFor([&] { return !app.controller()->document().isLoading(); }, 5000);
    }
    Sidebar& sidebar() { return *app.page()->sidebar(); }
    QWidget& grip() { return *app.page()->findChild<QWidget*>(QStringLiteral("sidebarGrip")); }
    // Drags the line beside the sidebar by `dx` pixels, as the mouse does.
    void dragDivider(int dx) {
        QWidget& g = grip();
        const QPoint at = g.rect().center();
        QTest::mousePress(&g, Qt::LeftButton, {}, at);
        QTest::mouseMove(&g, at + QPoint(dx / 2, 0));
        QTest::mouseMove(&g, at + QPoint(dx, 0));
        QTest::mouseRelease(&g, Qt::LeftButton, {}, at + QPoint(dx, 0));
    }
    ~Running() { app.shutdown(); }

    // The constructor hands dialogs and window to app, so both are declared before it: members are
    // built in this order and destroyed in reverse.
    ScriptedDialogs dialogs;
    MainWindow window;
    QuillboxApp app;
};

} // namespace

class TstWindowState : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
        m_db = m_dir->filePath(QStringLiteral("w.qbxdb"));
        // Creates the configuration file that closeAndReopen_restoresWindowAndSidebar() later
        // compares byte for byte; the database file is not created here.
        ConfigService(*m_folders).saveDatabasePath(m_db);
    }

    void firstRun_defaults() {
        Running run(m_db, *m_folders);
        QVERIFY(run.showLoaded());
        QCOMPARE(run.sidebar().width(), Sidebar::kWidth);
    }

    void dragDivider_clampedAndKeptAcrossASwitch_data() {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("width");
        QTest::newRow("wider") << 90 << Sidebar::kWidth + 90;
        QTest::newRow("narrower") << -40 << Sidebar::kWidth - 40;
        QTest::newRow("too narrow") << -200 << Sidebar::kMinWidth;
        QTest::newRow("too wide") << 600 << Sidebar::kMaxWidth;
    }
    void dragDivider_clampedAndKeptAcrossASwitch() {
        QFETCH(int, dx);
        QFETCH(int, width);
        Running run(m_db, *m_folders);
        // Wide enough for a sidebar at its maximum; a narrow window would squeeze it and hide the
        // result of the drag.
        run.window.resize(1300, 720);
        QVERIFY(run.showLoaded());
        run.dragDivider(dx);
        QCOMPARE(run.sidebar().width(), width);
        // Grip and divider are separate widgets whose centres must line up after the drag. The
        // comparison retries because the layout may settle in a later event.
        QTRY_COMPARE(run.grip().geometry().center().x(),
                     run.app.page()
                         ->findChild<QWidget*>(QStringLiteral("sidebarDivider"))
                         ->geometry()
                         .center()
                         .x());

        const QString other = m_dir->filePath(QStringLiteral("other.qbxdb"));
        QVERIFY(writeBytes(other, R"({"projects":[]})"));
        QVERIFY(run.app.changeDatabasePath(other));
        // Wait until the page has a sidebar again before sidebar() dereferences it.
        QTRY_VERIFY(run.app.page()->sidebar());
        QCOMPARE(run.sidebar().width(), width);
    }

    // A wide sidebar gives way to the content when the window narrows, and comes back.
    void narrowWindow_sidebarGivesWay() {
        Running run(m_db, *m_folders);
        run.window.resize(1300, 720);
        QVERIFY(run.showLoaded());
        run.dragDivider(Sidebar::kMaxWidth);
        QCOMPARE(run.sidebar().width(), Sidebar::kMaxWidth);
        run.window.resize(MainWindow::kMinimumWidth, 720);
        QTRY_COMPARE(run.sidebar().width(), Sidebar::kWidth);
        // The preferred width stays at the dragged value while the actual one shrinks; without it,
        // widening the window would have nothing to return to.
        QCOMPARE(run.sidebar().preferredWidth(), Sidebar::kMaxWidth);
        run.window.resize(1300, 720);
        QTRY_COMPARE(run.sidebar().width(), Sidebar::kMaxWidth);
    }

    // Closing the window records size, place and sidebar width; the next run takes them
    // up again, and the configuration file is left alone.
    void closeAndReopen_restoresWindowAndSidebar() {
        const QString config = ConfigService(*m_folders).configFilePath();
        const QByteArray configBefore = readBytes(config);
        const QRect placed(40, 30, 1120, 640);
        {
            // The inner scope ends the first session, shutdown included, before the second one
            // reads the saved state.
            Running run(m_db, *m_folders);
            QVERIFY(run.showLoaded());
            run.window.setGeometry(placed);
            // The window system may apply a new geometry with a delay, so wait for it before
            // closing records it.
            QTRY_COMPARE(run.window.geometry(), placed);
            run.dragDivider(50);
            QVERIFY(run.window.close());
        }
        QVERIFY(QFile::exists(QDir(m_folders->appSupportDir())
                                  .filePath(QString::fromLatin1(WindowState::kFileName))));
        QCOMPARE(readBytes(config), configBefore);

        Running again(m_db, *m_folders);
        // Checked before show(): the geometry is already restored once the session is constructed.
        QCOMPARE(again.window.geometry(), placed);
        QVERIFY(again.showLoaded());
        QCOMPARE(again.sidebar().width(), Sidebar::kWidth + 50);
    }

    void unreadableFile_defaults() {
        QVERIFY(writeBytes(
            QDir(m_folders->appSupportDir()).filePath(QString::fromLatin1(WindowState::kFileName)),
            "not json"));
        Running run(m_db, *m_folders);
        QCOMPARE(run.window.size(), QSize(1100, 720));
        QVERIFY(run.showLoaded());
        QCOMPARE(run.sidebar().width(), Sidebar::kWidth);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
    QString m_db;
};

QTEST_MAIN(TstWindowState)
#include "tst_window_state.moc"
