// Over 600 lines: the sidebar is one unit and this its one test program; its cases share the
// modal driver, the scripted dialogs and the link sink below.

#include "fakes.h"

#include "app/qt_workspace_dialogs.h"
#include "core/storage/file_thread.h"
#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "ui/elided_label.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <functional>
#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// One character, U+2026, not three dots: `chopped(1)` removes the whole mark and `endsWith` can
// test for it directly.
const QChar kEllipsis(0x2026);

// Runs `act` on the modal dialog that the next click opens. That click blocks in exec()
// until the dialog closes, so the dialog is answered from a timer of the nested loop.
class ModalDriver {
public:
    // Construct the driver before the click, since nothing after the click runs until the dialog
    // has closed. The timer callback holds `this`, so the driver must stay where it was built and
    // outlive that click.
    explicit ModalDriver(std::function<void(QDialog*)> act) : m_act(std::move(act)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                // With a tick each 5 ms this gives up after about 2.5 seconds. `seen` then stays
                // false, which the tests check right after the click.
                if (++m_polls > 500) {
                    m_timer.stop();
                }
                return;
            }
            // Stopped before the action runs: a tick handled during the action's own clicks and
            // keys would otherwise run the action a second time on the same dialog.
            m_timer.stop();
            seen = true;
            // Copied while the dialog is up, because the tests read these only after the click has
            // returned and the dialog is done.
            objectName = dialog->objectName();
            title = dialog->windowTitle();
            m_act(dialog);
            // This still runs inside the dialog's exec(), so a dialog that the action accepted or
            // rejected is merely hidden here and can be asked.
            if (dialog->isVisible()) {
                // The action did not close it; close it so the test fails instead of hanging.
                leftOpen = true;
                dialog->reject();
            }
        });
        m_timer.start(5);
    }

    bool seen = false;
    bool leftOpen = false;
    QString objectName;
    QString title;

private:
    std::function<void(QDialog*)> m_act;
    QTimer m_timer;
    int m_polls = 0;
};

// The click goes to the dialog widget itself, at a point in its own coordinates near the top left
// corner. It counts as outside only while the dialog's content leaves that corner free.
void clickOutside(QDialog* dialog) {
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
}

// A failed QVERIFY2 returns from this helper alone. The test is marked as failed, the dialog stays
// open, and ModalDriver then rejects it.
void clickButton(QDialog* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The workspace questions come from the script; the project rename and delete questions are
// the program's real dialogs, so the tests answer them with clicks and keys.
class SidebarDialogs final : public WorkspaceDialogs {
public:
    ScriptedDialogs scripted;
    // Has no parent widget until `TstSidebar::open` replaces it with one that belongs to the test
    // window.
    QtWorkspaceDialogs real{nullptr};

    std::optional<QString> askWorkspaceName(const QString& c) override {
        return scripted.askWorkspaceName(c);
    }
    std::optional<QString> askProjectName(const QString& c) override {
        return real.askProjectName(c);
    }
    bool confirmDeleteProject(const QString& name) override {
        return real.confirmDeleteProject(name);
    }
    void explainLastProject() override { real.explainLastProject(); }
    std::optional<QString> askNewDatabasePath() override { return scripted.askNewDatabasePath(); }
    std::optional<QString> askOpenDatabasePath(const QString& currentPath) override {
        return scripted.askOpenDatabasePath(currentPath);
    }
    UnsavedAnswer askUnsavedOnClose() override { return scripted.askUnsavedOnClose(); }
    std::optional<QString> askSaveElsewherePath(const QString& currentPath) override {
        return scripted.askSaveElsewherePath(currentPath);
    }
    RecoveryAnswer askRecoverUnsaved(const QDateTime& written) override {
        return scripted.askRecoverUnsaved(written);
    }
    std::optional<ExportChoice> askExportChoice(const QString& name) override {
        return scripted.askExportChoice(name);
    }
    std::optional<QString> askExportPath(const QString& path, interchange::Format f) override {
        return scripted.askExportPath(path, f);
    }
    QStringList askImportPaths(const QString& path) override {
        return scripted.askImportPaths(path);
    }
    void explainFailure(const QString& title, const QString& message) override {
        scripted.explainFailure(title, message);
    }
};

// Names in document order, so a comparison with a list checks the order of the projects as well as
// their names.
QStringList projectNames(const WorkspaceController& controller) {
    QStringList out;
    for (const auto& p : controller.document().projects()) {
        out << QString::fromStdString(p.name);
    }
    return out;
}

// Receives the URLs that QDesktopServices would hand to the browser.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Grows with each opened URL and is not emptied here; a test that checks several links clears
    // it between them.
    QList<QUrl> urls;
public slots:
    // Must be a slot taking one QUrl, since QDesktopServices finds it by the name "open" and not
    // through a function pointer.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// Drives a real sidebar on top of a real controller and database file. A test that needs them
// calls `open` first, optionally `addTasks`, then acts through clicks or controller commands.
// Results are read from two sides: the controller's document for what was stored, and `rowLayout`
// for what the list shows. `rowLayout` also supplies the rectangles to click, so no pixel
// positions are written into the tests.
class TstSidebar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus `_data` and runs it once per row of
    // that table, with `init` and `cleanup` around each row.
    void progressFigure_countsWholeOutline_data();
    void progressFigure_countsWholeOutline();
    void toggleTask_updatesFigureAndRepaints();
    void clickRow_selectsProject();
    void rowButtons_doNotSelectAndHaveTooltips();
    void renameProject_data();
    void renameProject();
    void deleteProject_data();
    void deleteProject();
    void headerButtons_callTheirCommands();
    void linkRows_openHttpsHosts();
    void openAbout_asksAgainOnlyAfterFailure_data();
    void openAbout_asksAgainOnlyAfterFailure();
    void longNames_elidedOnOneLine();
    void hintDescriptions_oneLineCutWithTooltip();
    void nameBeforeFigures_data();
    void nameBeforeFigures();
    void rowTexts_measuredAgainInAnotherFont();
    void themeChange_recolours();

private:
    // A workspace with these projects (the first selected), shown in a window.
    void open(const QStringList& projects);
    // Adds tasks to the selected project: "x" done, "o" open, each followed by its level.
    void addTasks(const QString& outline);
    void clickRow(int row, ProjectListView::Part part);

    // Shared by all tests of the run and deleted with this object, so separate workspaces need
    // separate file names within it.
    QTemporaryDir m_dir;
    // Never reset: the files are ws1.qbxdb, ws2.qbxdb and so on, and no test opens a workspace
    // that an earlier one has filled.
    int m_fileCount = 0;
    RecordingHost m_host;
    SidebarDialogs m_answers;
    // A short name for the scripted half of `m_answers`, which has to be declared first because
    // this reference binds to its member.
    ScriptedDialogs& m_dialogs = m_answers.scripted;
    std::unique_ptr<WorkspaceController> m_controller;
    // Declared after the controller so that it is destroyed before it; the sidebar inside is built
    // on a reference to that controller.
    std::unique_ptr<QWidget> m_window;
    // This and `m_list` are owned by `m_window`. They are valid from `open` until `cleanup` and
    // are not set to null in between tests.
    Sidebar* m_sidebar = nullptr;
    ProjectListView* m_list = nullptr;
};

void TstSidebar::initTestCase() {
    // Sends QStandardPaths to its test locations, so the run does not touch the user's own
    // application data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TstSidebar::init() {
    // Assigns through the reference, so it is `m_answers.scripted` that starts afresh. Queued
    // names and the log of questions do not carry over from one test or data row to the next.
    m_dialogs = ScriptedDialogs();
}

// The order matters: the widgets go first because they refer to the controller, then the
// controller. The wait comes last so that it also covers file work begun while the controller is
// being destroyed.
void TstSidebar::cleanup() {
    m_window.reset();
    m_controller.reset();
    FileThread::waitForAll();
}

// Leaves the projects in the given order with row 0 selected and the window on screen. The list
// should hold at least one name, because the first one is given to the project that a fresh file
// already has.
void TstSidebar::open(const QStringList& projects) {
    const QString path = m_dir.filePath(QStringLiteral("ws%1.qbxdb").arg(++m_fileCount));
    // The controller gets `m_answers` as its abstract base, by reference, so replacing
    // `m_answers.real` further down still takes effect for it.
    m_controller = std::make_unique<WorkspaceController>(path, m_host, m_answers);
    m_controller->start();
    // Loading ends only while events are processed. The macro runs the event loop until then, and
    // the renames below need the loaded document.
    QTRY_VERIFY(!m_controller->document().isLoading());
    // A fresh file holds one project; the others are added through the commands.
    m_controller->renameProject(0, projects.value(0));
    // A new project goes to the end, so the one just added has index `i`. For Alfa, Beta, Gama,
    // the pass with i = 1 adds a project and names it Beta, and the pass with i = 2 does the same
    // for Gama.
    for (int i = 1; i < projects.size(); ++i) {
        m_controller->addProject();
        m_controller->renameProject(i, projects[i]);
    }
    // Adding a project also selects it, so the selection has to be brought back to the first.
    m_controller->document().selectProject(0);

    m_window = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(m_window.get());
    row->setContentsMargins(0, 0, 0, 0);
    m_sidebar = new Sidebar(*m_controller, m_window.get());
    row->addWidget(m_sidebar);
    // The stretch takes the spare width of the 700 pixel window; the sidebar keeps its own width,
    // on which the eliding tests depend.
    row->addStretch();
    // Only now is there a window for the real dialogs to belong to.
    m_answers.real = QtWorkspaceDialogs(m_window.get());
    m_window->resize(700, 600);
    m_window->show();
    // The tests click at positions taken from the layout, which needs a window that is really
    // shown and has its final size.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_list = m_sidebar->findChild<ProjectListView*>(QStringLiteral("projectList"));
    QVERIFY(m_list);
}

// For example "x0 o1" adds a done task at level 0 and then an open one at level 1. Items are
// separated by blanks, and an empty outline adds nothing.
void TstSidebar::addTasks(const QString& outline) {
    for (const QString& item : outline.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        m_controller->addTask();
        // A new task is the last of the list, so `back()` is the one just added. Its id is copied
        // because `indent` and `toggle` change the tasks it is read from.
        const std::string id = m_controller->document().currentTasks().back().id;
        m_controller->indent(id, item.mid(1).toInt());
        if (item.startsWith(QLatin1Char('x'))) {
            m_controller->toggle(id);
        }
    }
}

// Any part other than the two buttons is clicked at the centre of the name.
void TstSidebar::clickRow(int row, ProjectListView::Part part) {
    const auto layout = m_list->rowLayout(row);
    QPoint pos;
    switch (part) {
    case ProjectListView::Part::RenameButton:
        pos = layout.renameButton.center();
        break;
    case ProjectListView::Part::DeleteButton:
        pos = layout.deleteButton.center();
        break;
    default:
        pos = layout.name.center();
        break;
    }
    // An absent part has a null rectangle, whose centre is (0, 0). The check stops such a click
    // from landing in the corner of the list and passing for a click on the row.
    QVERIFY(!pos.isNull());
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, pos);
}

void TstSidebar::progressFigure_countsWholeOutline_data() {
    QTest::addColumn<QString>("tasks");
    QTest::addColumn<QString>("figure");
    QTest::newRow("no tasks") << ""
                              << "";
    QTest::newRow("2 of 5") << "x0 o0 x0 o0 o0"
                            << "2/5";
    // Three of the five items start with "x", at different levels, so the expected 3/5 shows that
    // nested tasks weigh the same as top ones.
    QTest::newRow("done at every level") << "o0 x1 x2 o3 x8"
                                         << "3/5";
    QTest::newRow("none done") << "o0 o1"
                               << "0/2";
    QTest::newRow("all done") << "x0 x1 x0"
                              << "3/3";
}

void TstSidebar::progressFigure_countsWholeOutline() {
    QFETCH(QString, tasks);
    QFETCH(QString, figure);
    open({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    addTasks(tasks);

    auto selected = m_list->rowLayout(0);
    QCOMPARE(selected.figureText, figure);
    // Without tasks there is neither a text nor a rectangle reserved for it; with tasks there must
    // be both.
    QCOMPARE(selected.figure.isEmpty(), figure.isEmpty());
    // The figure does not depend on the row being the selected one.
    m_controller->document().selectProject(1);
    auto other = m_list->rowLayout(0);
    QVERIFY(!other.selected);
    QCOMPARE(other.figureText, figure);
    // All tasks were added to Alfa, the project that `open` had selected, so Beta must show no
    // figure even while it is the selected row.
    QCOMPARE(m_list->rowLayout(1).figureText, QString());
    if (!figure.isEmpty()) {
        // The label sits between the name and the buttons.
        QVERIFY(other.name.right() < other.figure.left());
        QVERIFY(other.figure.right() < other.renameButton.left());
    }
}

void TstSidebar::toggleTask_updatesFigureAndRepaints() {
    open({QStringLiteral("Alfa"), QStringLiteral("Beta")});
    addTasks(QStringLiteral("o0 o1 o0"));
    QCOMPARE(m_list->rowLayout(0).figureText, QStringLiteral("0/3"));
    // Lets the repaints caused by adding the tasks finish, so that they are not counted as the
    // result of the toggle.
    QTest::qWait(20);

    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        // Returning false passes every event on, so the list still paints while it is being
        // counted.
        bool eventFilter(QObject*, QEvent* e) override {
            *count += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter(&paints);
    // An item view paints on its viewport, so a filter on the list itself would miss these events.
    m_list->viewport()->installEventFilter(&counter);

    // Task 1 is the nested one of the outline "o0 o1 o0", so the figure must go from 0/3 to 1/3.
    // The text is compared at once, while the repaint is waited for, since Qt delivers it through
    // the event loop.
    m_controller->toggle(m_controller->document().currentTasks()[1].id);
    QCOMPARE(m_list->rowLayout(0).figureText, QStringLiteral("1/3"));
    QTRY_VERIFY(paints > 0);
    m_list->viewport()->removeEventFilter(&counter);
}

void TstSidebar::clickRow_selectsProject() {
    open({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")});
    // Gives row 0 a figure, which is clicked below; without tasks its rectangle would be empty.
    addTasks(QStringLiteral("x0 o0"));

    clickRow(2, ProjectListView::Part::Row);
    QCOMPARE(m_controller->document().selectedIndex(), 2);
    QVERIFY(m_list->rowLayout(2).selected);
    QVERIFY(!m_list->rowLayout(0).selected);

    // The folder icon and the figure label are part of the row too.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, m_list->rowLayout(0).figure.center());
    QCOMPARE(m_controller->document().selectedIndex(), 0);
    // Moves the selection away from row 2 first, so that the click on its icon has something to
    // change.
    clickRow(1, ProjectListView::Part::Row);
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, m_list->rowLayout(2).icon.center());
    QCOMPARE(m_controller->document().selectedIndex(), 2);
}

void TstSidebar::rowButtons_doNotSelectAndHaveTooltips() {
    open({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")});

    ModalDriver rename([](QDialog* d) { clickButton(d, "cancelButton"); });
    clickRow(1, ProjectListView::Part::RenameButton);
    QVERIFY(rename.seen);
    QCOMPARE(m_controller->document().selectedIndex(), 0);

    // The first driver's timer has stopped by now, so this dialog is answered by the second one
    // alone.
    ModalDriver remove([](QDialog* d) { clickButton(d, "cancelButton"); });
    clickRow(2, ProjectListView::Part::DeleteButton);
    QVERIFY(remove.seen);
    QCOMPARE(m_controller->document().selectedIndex(), 0);
    QCOMPARE(m_controller->document().projects().size(), 3u);

    const auto layout = m_list->rowLayout(1);
    const struct {
        QPoint pos;
        QString tip;
    } tips[] = {{layout.renameButton.center(), QStringLiteral("Renomear")},
                {layout.deleteButton.center(), QStringLiteral("Excluir projeto")}};
    for (const auto& t : tips) {
        // Sent straight to the viewport, which asks for the tooltip without moving the mouse or
        // waiting for the hover delay.
        QHelpEvent help(QEvent::ToolTip, t.pos, m_list->viewport()->mapToGlobal(t.pos));
        QApplication::sendEvent(m_list->viewport(), &help);
        // The text is polled because the second tip has to take the place of the first.
        QTRY_COMPARE(QToolTip::text(), t.tip);
    }
    QToolTip::hideText();
}

void TstSidebar::renameProject_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("stored");
    // Row 1 ("Beta") is renamed while row 0 stays selected.
    QTest::newRow("Salvar strips") << "  Novo nome "
                                   << "save"
                                   << "Novo nome";
    QTest::newRow("Enter keeps blanks") << "  Novo nome "
                                        << "enter"
                                        << "  Novo nome ";
    // Stripping leaves nothing here, and an empty name is not stored, so Beta stays.
    QTest::newRow("Salvar on blanks") << "   "
                                      << "save"
                                      << "Beta";
    QTest::newRow("Enter on empty field") << ""
                                          << "enter"
                                          << "Beta";
    QTest::newRow("Cancelar") << "Outro"
                              << "cancel"
                              << "Beta";
    QTest::newRow("Escape") << "Outro"
                            << "escape"
                            << "Beta";
    QTest::newRow("click outside") << "Outro"
                                   << "outside"
                                   << "Beta";
}

void TstSidebar::renameProject() {
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    open({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")});

    QString initial;
    // Capturing locals by reference is fine because the driver's action runs during `clickRow`
    // below, before that call returns.
    ModalDriver driver([&](QDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
        QVERIFY(field);
        initial = field->text();
        // The field opens with the current name in it, so it is emptied first. That also covers
        // the row that types nothing and needs a really empty field.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        if (answer == QLatin1String("save")) {
            clickButton(dialog, "saveButton");
        } else if (answer == QLatin1String("enter")) {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (answer == QLatin1String("cancel")) {
            clickButton(dialog, "cancelButton");
        } else if (answer == QLatin1String("escape")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            clickOutside(dialog);
        }
    });
    clickRow(1, ProjectListView::Part::RenameButton);

    QVERIFY(driver.seen);
    QVERIFY(!driver.leftOpen);
    QCOMPARE(driver.title, QStringLiteral("Renomear projeto"));
    QCOMPARE(initial, QStringLiteral("Beta"));
    QCOMPARE(projectNames(*m_controller),
             QStringList({QStringLiteral("Alfa"), stored, QStringLiteral("Gama")}));
    // The list is checked apart from the document, so a rename that is stored but does not reach
    // the row also fails.
    QCOMPARE(m_list->rowLayout(1).fullName, stored);
    QCOMPARE(m_controller->document().selectedIndex(), 0);
}

void TstSidebar::deleteProject_data() {
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("remaining");

    // Serves as both the starting list and the expected rest, since the last project must survive.
    const QStringList one{QStringLiteral("Único")};
    const QStringList three{QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")};
    const QString refuse = QStringLiteral("Não é possível excluir");
    const QString refuseText = QStringLiteral("É necessário ter pelo menos um projeto.");
    const QString confirm = QStringLiteral("Excluir projeto");
    const QString question = QStringLiteral("Tem certeza que deseja excluir o projeto \"Beta\"?");

    QTest::newRow("last project, Escape") << one << 0 << "escape" << refuse << refuseText << one;
    QTest::newRow("last project, click outside")
        << one << 0 << "outside" << refuse << refuseText << one;
    QTest::newRow("Excluir removes that row")
        << three << 1 << "delete" << confirm << question
        << QStringList{QStringLiteral("Alfa"), QStringLiteral("Gama")};
    QTest::newRow("Cancelar") << three << 1 << "cancel" << confirm << question << three;
    QTest::newRow("Escape") << three << 1 << "escape" << confirm << question << three;
    QTest::newRow("click outside") << three << 1 << "outside" << confirm << question << three;
}

void TstSidebar::deleteProject() {
    QFETCH(QStringList, projects);
    QFETCH(int, row);
    QFETCH(QString, answer);
    QFETCH(QString, dialog);
    QFETCH(QString, text);
    QFETCH(QStringList, remaining);
    open(projects);

    QString shownText;
    QStringList buttons;
    ModalDriver driver([&](QDialog* d) {
        auto* label = d->findChild<QLabel*>(QStringLiteral("dialogText"));
        // A missing label becomes an empty string, which matches none of the expected texts, so
        // the comparison after the click fails.
        shownText = label ? label->text() : QString();
        // Collected in the order of the dialog's children, and compared in that order later:
        // Cancelar must come before Excluir.
        for (auto* b : d->findChildren<QAbstractButton*>()) {
            buttons << b->text();
        }
        if (answer == QLatin1String("delete")) {
            clickButton(d, "deleteButton");
        } else if (answer == QLatin1String("cancel")) {
            clickButton(d, "cancelButton");
        } else if (answer == QLatin1String("escape")) {
            QTest::keyClick(d, Qt::Key_Escape);
        } else {
            clickOutside(d);
        }
    });
    clickRow(row, ProjectListView::Part::DeleteButton);

    QVERIFY(driver.seen);
    QVERIFY(!driver.leftOpen);
    QCOMPARE(driver.title, dialog);
    QCOMPARE(shownText, text);
    // With a single project the dialog only explains the refusal and has no buttons at all, so it
    // can be left only by Escape or a click outside.
    if (projects.size() == 1) {
        QCOMPARE(buttons, QStringList());
    } else {
        QCOMPARE(buttons, QStringList({QStringLiteral("Cancelar"), QStringLiteral("Excluir")}));
    }
    QCOMPARE(projectNames(*m_controller), remaining);
    QCOMPARE(m_list->model()->rowCount(), remaining.size());
}

void TstSidebar::headerButtons_callTheirCommands() {
    open({QStringLiteral("Alfa")});
    auto* add = m_sidebar->findChild<QToolButton*>(QStringLiteral("addProjectButton"));
    auto* rename = m_sidebar->findChild<QToolButton*>(QStringLiteral("renameWorkspaceButton"));
    auto* name = m_sidebar->findChild<ElidedLabel*>(QStringLiteral("workspaceName"));
    QVERIFY(add && rename && name);
    QCOMPARE(add->toolTip(), QStringLiteral("Novo projeto"));
    QCOMPARE(rename->toolTip(), QStringLiteral("Renomear workspace"));

    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(projectNames(*m_controller),
             QStringList({QStringLiteral("Alfa"), QStringLiteral("Novo projeto")}));
    QCOMPARE(m_controller->document().selectedIndex(), 1);
    QCOMPARE(m_list->model()->rowCount(), 2);
    QVERIFY(m_list->rowLayout(1).selected);
    // Adding a project takes a default name and asks nothing; the name can be changed afterwards.
    QVERIFY(m_dialogs.asked.isEmpty());

    // Queued before the click, because the scripted answer is taken while the click is being
    // handled.
    m_dialogs.names.push_back(QStringLiteral("Casa"));
    QTest::mouseClick(rename, Qt::LeftButton);
    // The log entry holds the current name passed to the question, here the one a fresh file
    // starts with.
    QCOMPARE(m_dialogs.asked, QStringList{QStringLiteral("name:Meu Workspace")});
    QCOMPARE(m_controller->document().workspaceName(), QStringLiteral("Casa"));
    QCOMPARE(name->shownText(), QStringLiteral("Casa"));
    QCOMPARE(m_controller->document().projects().size(), 2u);
}

void TstSidebar::linkRows_openHttpsHosts() {
    open({QStringLiteral("Alfa")});
    UrlSink sink;
    // From here on https URLs go to `sink` instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    const struct {
        const char* name;
        QString label;
        QUrl url;
    } links[] = {
        {"productLink", QStringLiteral("App · " QUILLBOX_PRODUCT_HOST),
         QUrl(QStringLiteral("https://" QUILLBOX_PRODUCT_HOST))},
        {"makerLink", QStringLiteral("About · " QUILLBOX_MAKER_HOST),
         QUrl(QStringLiteral("https://" QUILLBOX_MAKER_HOST))},
    };
    for (const auto& link : links) {
        // The sink serves both links, so the counts below hold only if each pass starts with an
        // empty list.
        sink.urls.clear();
        auto* label = m_sidebar->findChild<QLabel*>(QLatin1String(link.name));
        QVERIFY(label);
        QCOMPARE(label->text(), link.label);
        QVERIFY(label->font().underline());
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(sink.urls, QList<QUrl>{link.url});
        // From the keyboard too, and named for a screen reader.
        QVERIFY(label->focusPolicy() & Qt::TabFocus);
        QCOMPARE(label->accessibleName(), link.label);
        QTest::keyClick(label, Qt::Key_Return);
        QTest::keyClick(label, Qt::Key_Space);
        // Three in total: the mouse click from above, then one each for Return and Space.
        QCOMPARE(sink.urls, QList<QUrl>(3, link.url));
    }
    // Gives https URLs back to the platform for the tests that follow.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TstSidebar::openAbout_asksAgainOnlyAfterFailure_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("firstSucceeds");
    QTest::addColumn<QStringList>("asked");
    const QString url = QStringLiteral("https://quillbox.example");
    // An address without a scheme gets https in front; one that already has http keeps it, as the
    // "scheme given" row shows.
    QTest::newRow("accepted") << "quillbox.example" << true << QStringList{url};
    QTest::newRow("refused, asked once more")
        << "quillbox.example" << false << QStringList{url, url};
    QTest::newRow("scheme given") << "http://maker.example" << true
                                  << QStringList{QStringLiteral("http://maker.example")};
    // For this row and the two after it the opener must not be called at all, so the expected list
    // is empty whatever `firstSucceeds` says.
    QTest::newRow("no host") << "" << true << QStringList();
    QTest::newRow("not a host name") << "bad host" << true << QStringList();
    QTest::newRow("not the web") << "ftp://files.example" << true << QStringList();
}

void TstSidebar::openAbout_asksAgainOnlyAfterFailure() {
    QFETCH(QString, address);
    QFETCH(bool, firstSucceeds);
    QFETCH(QStringList, asked);
    QStringList calls;
    openAbout(address, [&](const QUrl& url) {
        calls << url.toString();
        // The first call answers `firstSucceeds` and later calls answer true. With false the calls
        // go refused, accepted, which makes two; a third attempt would show up as an extra entry.
        return calls.size() > 1 || firstSucceeds;
    });
    QCOMPARE(calls, asked);
}

void TstSidebar::longNames_elidedOnOneLine() {
    const QString longName =
        QStringLiteral("Um nome de projeto muito comprido que não cabe na barra");
    open({longName, QStringLiteral("Curto")});
    m_dialogs.names.push_back(QStringLiteral("Workspace com um nome comprido demais para o topo"));
    // Takes the name queued above as the answer to its question, so no dialog opens.
    m_controller->renameWorkspace();
    // Lets the layout settle, so that the label has its final width before its text is compared
    // with it.
    QCoreApplication::processEvents();

    auto* name = m_sidebar->findChild<ElidedLabel*>(QStringLiteral("workspaceName"));
    QVERIFY(name);
    QVERIFY2(name->shownText().endsWith(kEllipsis), qPrintable(name->shownText()));
    QVERIFY(name->shownText().startsWith(QStringLiteral("Workspace")));
    QVERIFY(name->fontMetrics().horizontalAdvance(name->shownText()) <= name->width());
    // A label of less than two line heights cannot have wrapped the name onto a second line.
    QVERIFY(name->height() < 2 * name->fontMetrics().lineSpacing());
    QCOMPARE(name->toolTip(), m_controller->document().workspaceName());

    // Both the selected and the plain form of the row elide.
    for (int selected : {0, 1}) {
        m_controller->document().selectProject(selected);
        const auto row = m_list->rowLayout(0);
        QVERIFY2(row.shownName.endsWith(kEllipsis), qPrintable(row.shownName));
        QVERIFY(row.shownName.startsWith(QStringLiteral("Um nome")));
        QVERIFY(row.name.right() < row.renameButton.left());
        QVERIFY(row.card.right() < m_list->viewport()->width());
    }
    // The loop ended with row 1 selected, so this checks that a short name stays whole in the
    // selected form.
    QCOMPARE(m_list->rowLayout(1).shownName, QStringLiteral("Curto"));
}

// A keyboard hint's description stays on one line: at the narrowest sidebar one that does
// not fit ends in an ellipsis, and its tooltip holds it whole; one that fits has no tooltip.
void TstSidebar::hintDescriptions_oneLineCutWithTooltip() {
    open({QStringLiteral("Casa")});
    m_sidebar->setPreferredWidth(Sidebar::kMinWidth);
    QCoreApplication::processEvents();
    const QList<ElidedLabel*> hints =
        m_sidebar->findChildren<ElidedLabel*>(QStringLiteral("hintDescription"));
    QCOMPARE(hints.size(), 5);
    int cut = 0;
    for (const ElidedLabel* hint : hints) {
        const QString text = hint->fullText();
        // Height and width are checked for every hint, cut or not; only the checks further down
        // depend on whether it was cut.
        QVERIFY2(hint->height() < 2 * hint->fontMetrics().lineSpacing(), qPrintable(text));
        QVERIFY2(hint->fontMetrics().horizontalAdvance(hint->shownText()) <= hint->width(),
                 qPrintable(text));
        if (hint->shownText() == text) {
            QVERIFY2(hint->toolTip().isEmpty(), qPrintable(text));
            continue;
        }
        ++cut;
        QVERIFY2(hint->shownText().endsWith(kEllipsis), qPrintable(hint->shownText()));
        // Without its last character, the ellipsis, the shown text must be an unchanged beginning
        // of the full one.
        QVERIFY(text.startsWith(hint->shownText().chopped(1)));
        QCOMPARE(hint->toolTip(), text);
    }
    // If every hint fitted at the narrowest width, the checks on cut ones would never have run and
    // the test would prove nothing.
    QVERIFY(cut > 0);
    // Wide enough, every hint is whole.
    m_sidebar->setPreferredWidth(Sidebar::kMaxWidth);
    QCoreApplication::processEvents();
    for (const ElidedLabel* hint : hints) {
        QCOMPARE(hint->shownText(), hint->fullText());
    }
}

void TstSidebar::nameBeforeFigures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("below");
    QTest::newRow("short: beside") << "Alfa" << false;
    QTest::newRow("fills the line: below") << "Relatório do mês" << true;
}

// A name that fits the row's line is never shortened for the figures: they drop below it.
void TstSidebar::nameBeforeFigures() {
    QFETCH(QString, name);
    QFETCH(bool, below);
    open({name});
    // One done out of twelve gives 1/12, a figure with a two-digit total, which takes more room
    // from the name than 0/3 would.
    addTasks(QStringLiteral("x0 o0 o0 o0 o0 o0 o0 o0 o0 o0 o0 o0"));
    const auto row = m_list->rowLayout(0);
    // Equality with the full name is the main point: it must hold in both rows of the table, with
    // the figure beside the name or below it.
    QCOMPARE(row.shownName, name);
    QCOMPARE(row.figureBelow, below);
    QVERIFY(!row.name.intersects(row.figure));
    QVERIFY(row.figure.right() < row.renameButton.left());
    // When the figure drops below the name, the card has to be tall enough to hold both.
    QVERIFY(row.card.contains(row.figure));
    QVERIFY(row.card.contains(row.name));
}

// A row's texts are measured once per font: in another font they are measured and elided again.
void TstSidebar::rowTexts_measuredAgainInAnotherFont() {
    const QString longName =
        QStringLiteral("Um nome de projeto muito comprido que não cabe na barra");
    open({longName});
    addTasks(QStringLiteral("o0 o0 o0"));
    const auto before = m_list->rowLayout(0);
    // The font rebuilt at the end is that of a selected row, so the comparison is valid only if
    // this row is selected.
    QVERIFY(before.selected);
    QFont mono = m_list->font();
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    m_list->setFont(mono);
    // Asked for right after the font change, with no events processed in between, so texts kept
    // from the old font would show up here.
    const auto after = m_list->rowLayout(0);
    QVERIFY(after.shownName != before.shownName);
    QFont name = mono;
    name.setPixelSize(14);
    name.setWeight(QFont::DemiBold); // the selected row's
    // Works out the expected text independently, from the new font and the width the row now gives
    // to the name.
    QCOMPARE(after.shownName,
             QFontMetrics(name).elidedText(longName, Qt::ElideRight, after.name.width()));
}

void TstSidebar::themeChange_recolours() {
    open({QStringLiteral("Alfa")});
    auto* name = m_sidebar->findChild<ElidedLabel*>(QStringLiteral("workspaceName"));
    QVERIFY(name);
    // A copy, because the current theme is shared by the whole program and has to be put back for
    // the other tests.
    const Theme before = Theme::current();
    // Both themes are applied, so at least one of them is a real change whichever was current
    // before.
    for (const Theme& theme : {Theme::light(), Theme::darkTheme()}) {
        Theme::setCurrent(theme);
        // Read right after `setCurrent`, without processing events, so the label must be
        // recoloured within that call.
        QCOMPARE(name->palette().color(QPalette::WindowText), theme.bodyText);
    }
    Theme::setCurrent(before);
}

// Supplies `main` with the QApplication that the widgets need. The moc include after it is
// required because classes with Q_OBJECT are defined in this .cpp and not in a header.
QTEST_MAIN(TstSidebar)
#include "tst_sidebar.moc"
