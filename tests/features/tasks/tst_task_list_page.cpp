// Over 600 lines: the main screen is one unit and this its one test program; its cases run the
// real application (RunningApp) and share the paint recorder below.

#include "fakes.h"
#include "running_app.h"
#include "test_files.h"

#include "core/records/uuid.h"
#include "core/storage/file_thread.h"
#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"
#include "features/notes/note_canvas.h"
#include "features/notes/note_card.h"
#include "features/notes/notes_panel.h"
#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "features/tasks/header_bar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/stat_chip.h"
#include "features/tasks/task_item_widget.h"
#include "features/tasks/task_list_page.h"
#include "ui/elided_label.h"
#include "ui/icon_button.h"
#include "ui/notice_button.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QBackingStore>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

const QString kNoTasksLine = QStringLiteral("Nenhuma tarefa ainda. Pressione Enter para começar.");

// A workspace file with one project whose first `done` of `total` tasks are completed. Every
// second task is a subtask, so completed parents sit above open subtasks.
void writeWorkspace(const QString& path, int total, int done,
                    const std::string& projectName = "Casa") {
    std::vector<Task> tasks;
    for (int i = 0; i < total; ++i) {
        tasks.emplace_back(newId(), "tarefa " + std::to_string(i), i < done, i % 2);
    }
    SaveRequest request;
    request.projects.emplace_back(newId(), projectName, std::move(tasks));
    LocalStorageService(path).saveSync(request);
}

// What the widgets of a window paint, in the window's coordinates, while it is alive.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    QRegion painted;
    // Widgets of the window whose layout was asked to run again.
    QStringList relaidOut;
    // Paints that reached outside `allowed`: the widget's class and the part outside.
    QStringList outside(const QRegion& allowed) const {
        QStringList out;
        for (const auto& [name, region] : m_byWidget) {
            for (const QRect& beyond : region - allowed) {
                const QString entry = QStringLiteral("%1 at %2,%3 %4x%5")
                                          .arg(name)
                                          .arg(beyond.x())
                                          .arg(beyond.y())
                                          .arg(beyond.width())
                                          .arg(beyond.height());
                if (!out.contains(entry)) {
                    out << entry;
                }
            }
        }
        return out;
    }
    QStringList widgets() const {
        QStringList names;
        for (const auto& entry : m_byWidget) {
            if (!names.contains(entry.first)) {
                names << entry.first;
            }
        }
        return names;
    }
    // What `widget` itself painted, in its window's coordinates.
    QRegion paintedBy(const QWidget* widget) const {
        QRegion region;
        for (const auto& [painter, part] : m_byPointer) {
            if (painter == widget) {
                region += part;
            }
        }
        return region;
    }
    // The first frame (1, 2, ...: the window's update requests since recording began) in
    // which `widget` painted; 0 when it did not.
    int firstFrameOf(const QWidget* widget) const {
        for (const auto& [painter, frame] : m_frames) {
            if (painter == widget) {
                return frame;
            }
        }
        return 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && watched == m_window) {
            ++m_frame;
        }
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            relaidOut << watched->objectName();
        }
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == m_window) {
                const QRegion region = static_cast<QPaintEvent*>(event)->region().translated(
                    widget->mapTo(m_window, QPoint(0, 0)));
                painted += region;
                m_byWidget.emplace_back(QString::fromLatin1(widget->metaObject()->className()),
                                        region);
                m_byPointer.emplace_back(widget, region);
                m_frames.emplace_back(widget, m_frame);
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    std::vector<std::pair<QString, QRegion>> m_byWidget;
    std::vector<std::pair<const QWidget*, QRegion>> m_byPointer;
    std::vector<std::pair<const QWidget*, int>> m_frames;
    int m_frame = 0;
};

// The full-width rectangle of a list view's row, in its window's coordinates.
QRegion rowRegion(QAbstractItemView* view, int row) {
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QWidget* viewport = view->viewport();
    return QRect(viewport->mapTo(viewport->window(), QPoint(0, rect.top())),
                 QSize(viewport->width(), rect.height()));
}

struct Running : RunningApp {
    using RunningApp::RunningApp;

    HeaderBar& header() { return *page().headerBar(); }

    template <typename T = QWidget> T* part(const char* name) {
        return page().findChild<T*>(QString::fromLatin1(name));
    }

    StatChip* chip(const QString& label) {
        for (StatChip* c : page().findChildren<StatChip*>()) {
            if (c->label() == label) {
                return c;
            }
        }
        return nullptr;
    }
};

} // namespace

class TstTaskListPage : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
    }
    void cleanup() { m_dir.reset(); }

    void firstFrame_paintedAtItsFinalGeometry();
    void emptyProject_firstTaskStartsTheFigures();
    void figures_followTheOutline_data();
    void figures_followTheOutline();
    void shortcuts_exactCombinations_data();
    void shortcuts_exactCombinations();
    void shortcuts_workWhileLoadingButDoNotSave();
    void focusMode_hidesSidebarAndWidensCard();
    void notesButton_createsAndDropsThePanel();
    void notesPanel_fitsItsCardsOnEveryChange();
    void headerAndCardButtons_leaveTheFocusInTheRow_data();
    void headerAndCardButtons_leaveTheFocusInTheRow();
    void themeButton_followsAndStoresTheMode_data();
    void themeButton_followsAndStoresTheMode();
    void workspaceMenu_runsEntryByValue_data();
    void workspaceMenu_runsEntryByValue();
    void saveFailure_showsWarningUntilNextGoodSave();
    void longProjectName_elidedOnOneLine();
    void longFileNotice_elidedInTheMiddleWholeInTooltip();
    void smallestWindow_showsFiguresAndHintsOnOneLine();
    void keyboard_reachesOutlineAtStartAndOnProjectKeys();
    void droppedFiles_importOrOpen();
    void edits_repaintOnlyWhatChanged_data();
    void edits_repaintOnlyWhatChanged();
    void anotherDevicesProject_paintsOnlyTheNewSidebarRow();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
};

void TstTaskListPage::droppedFiles_importOrOpen() {
    writeWorkspace(path("ws.qbxdb"), 2, 0);
    writeWorkspace(path("other.qbxdb"), 1, 0, "Outra casa");
    QFile md(path("plan.md"));
    QVERIFY(md.open(QIODevice::WriteOnly));
    md.write("# Viagem\n- [ ] malas\n");
    md.close();
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    const auto drop = [&](const QStringList& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : files) {
            urls << QUrl::fromLocalFile(path(file));
        }
        mime.setUrls(urls);
        // Onto the row being edited: the row's field leaves files to the screen.
        QWidget* editor = static_cast<OutlineView*>(r.page().outline())->editor();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(editor, &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&r.page(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };
    // Not one of ours: refused.
    QVERIFY(!drop({"notes.pdf"}));

    QVERIFY(drop({"plan.md"}));
    QTRY_COMPARE(r.controller().document().projects().size(), std::size_t(2));
    QCOMPARE(r.controller().document().projects().back().name, std::string("Viagem"));
    QCOMPARE(r.controller().document().undoStack()->count(), 1);

    // A workspace opens in place of this one, once the import is saved.
    QVERIFY(drop({"other.qbxdb", "plan.md"}));
    QTRY_COMPARE(r.app->databasePath(), path("other.qbxdb"));
    QTRY_VERIFY(!r.controller().document().isLoading());
    QCOMPARE(r.controller().document().projects().front().name, std::string("Outra casa"));
    QCOMPARE(LocalStorageService(path("ws.qbxdb")).loadWorkspaceSync().projects.size(),
             std::size_t(2));
}

void TstTaskListPage::edits_repaintOnlyWhatChanged_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("rowsFrom");       // the first row that moved (-1: none)
    QTest::addColumn<bool>("figuresChange"); // the sidebar's row and the figures repaint too
    // A chip's figure changes its width (2 of 12 done, 17 %, becomes 3 of 12, 25 %): the
    // strip's layout runs. Otherwise no layout runs, also not for a new progress line.
    QTest::addColumn<bool>("chipWidens");
    const auto none = Qt::KeyboardModifiers();
    QTest::newRow("a letter") << int(Qt::Key_X) << none << -1 << false << false;
    QTest::newRow("a deletion") << int(Qt::Key_Backspace) << none << -1 << false << false;
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::ControlModifier) << -1
                            << true << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << 3 << true << false;
    // The task goes and the focus moves up to the row above: the focus never leaves the row
    // editor on the way, which would repaint the whole outline.
    QTest::newRow("Shift+Backspace")
        << int(Qt::Key_Backspace) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 2 << true << true;
}

void TstTaskListPage::edits_repaintOnlyWhatChanged() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, rowsFrom);
    QFETCH(bool, figuresChange);
    QFETCH(bool, chipWidens);
    writeWorkspace(path("ws.qbxdb"), 12, 2);
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    auto* outline = static_cast<OutlineView*>(r.page().outline());
    outline->focusRow(3);
    QTRY_COMPARE(QApplication::focusWidget(), outline->editor());
    // The first edits enable Desfazer; the one measured leaves it enabled (a deletion does not
    // bring back the title as loaded).
    QTest::keyClicks(outline->editor(), QStringLiteral("AB"));
    QTest::qWait(50);

    auto* sidebar = r.page().findChild<ProjectListView*>();
    QVERIFY(sidebar);
    const auto area = [&](QWidget* w) {
        return QRegion(QRect(w->mapTo(&r.window, QPoint()), w->size()));
    };
    QRegion allowed = rowRegion(outline, 3);
    if (rowsFrom >= 0) {
        allowed += rowRegion(outline, rowsFrom);
        const QRect port(outline->viewport()->mapTo(&r.window, QPoint()),
                         outline->viewport()->size());
        allowed += QRect(port.left(), allowed.boundingRect().top(), port.width(),
                         port.bottom() - allowed.boundingRect().top() + 1);
        // One more row may change the scroll bar's range.
        allowed += area(outline->verticalScrollBar());
    }
    const QRegion sidebarRow = rowRegion(sidebar, 0);
    if (figuresChange) {
        // In the sidebar only the project list is looked at here: it is the part that used to
        // repaint whole at every change.
        allowed += area(r.page().findChild<Sidebar*>()) - area(sidebar);
        allowed += sidebarRow;
        allowed += area(r.part("statsStrip"));
        allowed += area(r.part("progressLine"));
    }
    PaintRecorder recorder(&r.window);
    QTest::keyClick(outline->editor(), Qt::Key(key), modifiers);
    QTest::qWait(50);

    if (!chipWidens) {
        QCOMPARE(recorder.relaidOut.join(QStringLiteral("; ")), QString());
    }
    QVERIFY(!recorder.painted.isEmpty());
    QCOMPARE(recorder.outside(allowed).join(QStringLiteral("; ")), QString());
    // A changed figure does reach the sidebar.
    QCOMPARE(recorder.painted.intersects(sidebarRow), figuresChange);
    if (figuresChange && rowsFrom >= 0) {
        // The rows come first on screen, the figures in a frame after them.
        const int rowsFrame = recorder.firstFrameOf(outline->viewport());
        QVERIFY(rowsFrame > 0);
        QCOMPARE_GT(recorder.firstFrameOf(r.chip("Total")), rowsFrame);
        QCOMPARE_GT(recorder.firstFrameOf(r.part("progressLine")), rowsFrame);
    }
    if (figuresChange) {
        // The figures and the progress line paint their own ground: nothing beneath them
        // repaints for a new figure.
        QRegion figures = area(r.part("progressLine"));
        for (StatChip* chip : r.page().findChildren<StatChip*>()) {
            figures += area(chip);
        }
        for (const char* beneath : {"contentCard", "cardHeader", "statsStrip"}) {
            QVERIFY2(!recorder.paintedBy(r.part(beneath)).intersects(figures), beneath);
        }
        QVERIFY(!recorder.paintedBy(&r.page()).intersects(figures));
        // The sidebar paints the page beneath its changed row itself.
        QVERIFY(!recorder.paintedBy(&r.page()).intersects(sidebarRow));
    }
    if (rowsFrom < 0 && !figuresChange) {
        // The text alone changed: the row editor paints its row itself, nothing beneath it.
        QCOMPARE(recorder.widgets().join(QStringLiteral(", ")),
                 QStringLiteral("quillbox::TaskItemWidget"));
    }
    // What is on screen (rows moved as they stood, the rest repainted) is what a fresh paint of
    // the whole outline shows.
    auto* screen = dynamic_cast<QImage*>(r.window.backingStore()->paintDevice());
    QVERIFY(screen);
    QWidget* port = outline->viewport();
    const QImage shown = screen->copy(QRect(port->mapTo(&r.window, QPoint()), port->size()))
                             .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown, port->grab().toImage().convertToFormat(QImage::Format_RGB32));
    if (figuresChange) {
        // The ground they paint is what lies beside them: the band's gradient above the
        // progress line's right end, the card's surface left of a chip's rounded end.
        const auto pixel = [&](QWidget* w, int x, int y) {
            return screen->pixelColor(w->mapTo(&r.window, QPoint(x, y)));
        };
        QWidget* line = r.part("progressLine");
        QCOMPARE(pixel(line, line->width() - 2, 1), pixel(line, line->width() - 2, -2));
        QWidget* chip = r.page().findChildren<StatChip*>().front();
        QCOMPARE(pixel(chip, 0, 0), pixel(chip, -2, 0));
        // The sidebar's ground is the page's background where it lies (below the rows).
        QImage page(r.page().size(), QImage::Format_RGB32);
        QPainter background(&page);
        paintPageBackground(background, page.rect());
        background.end();
        QWidget* list = sidebar->viewport();
        for (const QPoint at : {QPoint(1, list->height() - 2), QPoint(list->width() - 2, 120)}) {
            QCOMPARE(pixel(list, at.x(), at.y()), page.pixelColor(list->mapTo(&r.page(), at)));
        }
    }
}

void TstTaskListPage::anotherDevicesProject_paintsOnlyTheNewSidebarRow() {
    const QString file = path("ws.qbxdb");
    writeWorkspace(file, 12, 2);
    Running r(ThemeMode::Dark, file, *m_folders);
    QVERIFY(r.showLoaded());
    auto* outline = static_cast<OutlineView*>(r.page().outline());
    outline->focusRow(3);
    QTRY_COMPARE(QApplication::focusWidget(), outline->editor());
    QTest::keyClicks(outline->editor(), QStringLiteral("AB"));
    QTRY_VERIFY(!r.controller().session().hasPendingSave() && !r.controller().session().saveInProgress());

    auto* sidebar = r.page().findChild<ProjectListView*>();
    QVERIFY(sidebar);
    const auto area = [&](QWidget* w) {
        return QRegion(QRect(w->mapTo(&r.window, QPoint()), w->size()));
    };
    // The new row and what lies under it; the history is cleared, so Desfazer greys out; the
    // caret may blink.
    const QRect port(sidebar->viewport()->mapTo(&r.window, QPoint()), sidebar->viewport()->size());
    const int top = rowRegion(sidebar, 0).boundingRect().bottom() + 1;
    QRegion allowed = QRect(port.left(), top, port.width(), port.bottom() - top + 1);
    allowed += area(sidebar->verticalScrollBar());
    allowed += area(r.part("undoButton"));
    allowed += rowRegion(outline, 3);

    // Another device's sync tool writes its version beside the file and renames it over.
    SaveRequest theirs;
    theirs.projects = LocalStorageService(file).loadWorkspaceSync().projects;
    theirs.projects.emplace_back(newId(), "Remoto");
    LocalStorageService(file + ".sync").saveSync(theirs);
    PaintRecorder recorder(&r.window);
    QCOMPARE(std::rename(QFile::encodeName(file + ".sync").constData(),
                         QFile::encodeName(file).constData()),
             0);
    QTRY_COMPARE_WITH_TIMEOUT(r.controller().document().projects().size(), std::size_t(2), 3000);
    QTest::qWait(50);

    QVERIFY(recorder.painted.intersects(rowRegion(sidebar, 1)));
    QCOMPARE(recorder.outside(allowed).join(QStringLiteral("; ")), QString());
    QCOMPARE(QApplication::focusWidget(), outline->editor());
}

void TstTaskListPage::keyboard_reachesOutlineAtStartAndOnProjectKeys() {
    writeWorkspace(path("ws.qbxdb"), 4, 2);
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    auto* outline = static_cast<OutlineView*>(r.page().outline());
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    };
    // At start: the first task, caret at the end.
    QTRY_COMPARE(QApplication::focusWidget(), outline->editor());
    QCOMPARE(outline->editorRow(), 0);
    QCOMPARE(outline->editor()->cursorPosition(), int(outline->editor()->text().size()));

    // Hiding completed tasks leaves the figures alone.
    key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(r.part("hideCompletedButton")->toolTip(), QStringLiteral("Mostrar concluídas"));
    QCOMPARE(outline->model()->rowCount(), 2);
    QCOMPARE(r.chip("Total")->value(), QStringLiteral("4"));
    QTest::mouseClick(r.part("hideCompletedButton"), Qt::LeftButton);
    QCOMPARE(r.part("hideCompletedButton")->toolTip(), QStringLiteral("Ocultar concluídas"));
    QCOMPARE(outline->model()->rowCount(), 4);

    // Zoom: the breadcrumb replaces the progress line, the figures count the subtree.
    outline->focusRow(0);
    key(Qt::Key_Right, Qt::AltModifier);
    QVERIFY(r.part("breadcrumb")->isVisible());
    QVERIFY(!r.part("progressLine")->isVisible());
    QVERIFY(r.part<QLabel>("breadcrumb")->text().contains(QStringLiteral("tarefa 0")));
    QCOMPARE(r.chip("Total")->value(), QStringLiteral("1"));
    key(Qt::Key_Left, Qt::AltModifier);
    QVERIFY(!r.part("breadcrumb")->isVisible());

    // A new project: the keyboard waits on its empty outline, where Enter starts it.
    r.controller().addProject();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(outline));
    key(Qt::Key_Return);
    QCOMPARE(r.controller().document().currentTasks().size(), std::size_t(1));

    QCOMPARE(r.controller().document().selectedIndex(), 1);
    key(Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier); // not the combination
    QCOMPARE(r.controller().document().selectedIndex(), 1);
    key(Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(r.controller().document().selectedIndex(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), outline->editor());
    QCOMPARE(outline->editorRow(), 0);
    key(Qt::Key_PageUp, Qt::ControlModifier); // no wrap
    QCOMPARE(r.controller().document().selectedIndex(), 0);
    key(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(r.controller().document().selectedIndex(), 1);
}

// The screen comes with its margins, figures and scroll bar in place as the load ends, so its
// first frame is painted at its final geometry, not painted again a moment later.
void TstTaskListPage::firstFrame_paintedAtItsFinalGeometry() {
    writeWorkspace(path("ws.qbxdb"), 60, 2);
    // As at start-up: the window shows first, the screen comes into it and loads.
    ScriptedDialogs dialogs;
    MainWindow window;
    window.resize(1100, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QuillboxApp app(ThemeMode::Dark, path("ws.qbxdb"), *m_folders, dialogs, window);
    QSize atLoad;
    connect(&app.controller()->document(), &WorkspaceDocument::loadingChanged, &window, [&] {
        if (!app.controller()->document().isLoading() && app.page()->outline()) {
            atLoad = app.page()->outline()->viewport()->size();
        }
    });
    QTRY_VERIFY(atLoad.isValid());
    QTest::qWait(100);
    QVERIFY(app.page()->outline()->verticalScrollBar()->isVisible());
    QCOMPARE(atLoad, app.page()->outline()->viewport()->size());
    app.shutdown();
}

void TstTaskListPage::emptyProject_firstTaskStartsTheFigures() {
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    auto* line = r.part<ElidedLabel>("progressLine");
    QVERIFY(line);
    QCOMPARE(line->shownText(), kNoTasksLine);
    QVERIFY(!r.part("statsStrip")->isVisible());

    QTest::mouseClick(r.part("addTaskButton"), Qt::LeftButton);
    QCOMPARE(r.controller().document().currentTasks().size(), std::size_t(1));
    // The figures follow in the frame after the new row.
    QTRY_COMPARE(line->shownText(), QStringLiteral("0 de 1 tarefas concluídas"));
    QVERIFY(r.part("statsStrip")->isVisible());
    QCOMPARE(r.chip("Total")->value(), QStringLiteral("1"));
    QCOMPARE(r.chip("Concluídas")->value(), QStringLiteral("0"));
    QCOMPARE(r.chip("Pendentes")->value(), QStringLiteral("1"));
    QCOMPARE(r.chip("Progresso")->value(), QStringLiteral("0%"));
    // Only the percent is drawn in the accent.
    QVERIFY(r.chip("Progresso")->highlight());
    QVERIFY(!r.chip("Total")->highlight() && !r.chip("Concluídas")->highlight() &&
            !r.chip("Pendentes")->highlight());
}

void TstTaskListPage::figures_followTheOutline_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("percent");
    // Halves round away from zero, in the order done / total * 100.
    QTest::newRow("1 of 8 rounds 12.5 up") << 8 << 1 << "1 de 8 tarefas concluídas"
                                           << "7"
                                           << "13%";
    QTest::newRow("57 of 200 is just below 28.5") << 200 << 57 << "57 de 200 tarefas concluídas"
                                                  << "143"
                                                  << "28%";
    QTest::newRow("199 of 200 shows 100 with one pending")
        << 200 << 199 << "199 de 200 tarefas concluídas"
        << "1"
        << "100%";
    QTest::newRow("1 of 200") << 200 << 1 << "1 de 200 tarefas concluídas"
                              << "199"
                              << "1%";
    QTest::newRow("2 of 3") << 3 << 2 << "2 de 3 tarefas concluídas"
                            << "1"
                            << "67%";
}

void TstTaskListPage::figures_followTheOutline() {
    QFETCH(int, total);
    QFETCH(int, done);
    QFETCH(QString, line);
    QFETCH(QString, pending);
    QFETCH(QString, percent);
    writeWorkspace(path("ws.qbxdb"), total, done);
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());

    QCOMPARE(r.part<ElidedLabel>("progressLine")->shownText(), line);
    QVERIFY(r.part("statsStrip")->isVisible());
    QCOMPARE(r.chip("Total")->value(), QString::number(total));
    QCOMPARE(r.chip("Concluídas")->value(), QString::number(done));
    QCOMPARE(r.chip("Pendentes")->value(), pending);
    QCOMPARE(r.chip("Progresso")->value(), percent);

    // Completing the last open task (a subtask under a completed parent or not) moves them.
    r.controller().toggle(r.controller().document().currentTasks().back().id);
    QTRY_COMPARE(r.part<ElidedLabel>("progressLine")->shownText(),
                 QStringLiteral("%1 de %2 tarefas concluídas").arg(done + 1).arg(total));
    QCOMPARE(r.chip("Concluídas")->value(), QString::number(done + 1));
}

void TstTaskListPage::shortcuts_exactCombinations_data() {
    QTest::addColumn<bool>("inRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<bool>("togglesFocusMode");
    for (bool inRow : {false, true}) {
        const char* where = inRow ? "in a row" : "on the page";
        const auto row = [&](const char* name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, where)));
        };
        *row("Ctrl+S") << inRow << int(Qt::Key_S) << Qt::KeyboardModifiers(Qt::ControlModifier)
                       << true << false;
        *row("Meta+S") << inRow << int(Qt::Key_S) << Qt::KeyboardModifiers(Qt::MetaModifier) << true
                       << false;
        *row("Ctrl+Shift+S") << inRow << int(Qt::Key_S)
                             << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
                             << false << false;
        *row("Ctrl+Alt+S") << inRow << int(Qt::Key_S)
                           << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << false
                           << false;
        *row("F11") << inRow << int(Qt::Key_F11) << Qt::KeyboardModifiers() << false << true;
        *row("Shift+F11") << inRow << int(Qt::Key_F11) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                          << false << false;
    }
}

void TstTaskListPage::shortcuts_exactCombinations() {
    QFETCH(bool, inRow);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, saves);
    QFETCH(bool, togglesFocusMode);
    writeWorkspace(path("ws.qbxdb"), 2, 0);
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    WorkspaceController& c = r.controller();
    c.session().setAutoSaveDelay(60'000); // only the key itself may save

    QWidget* target = r.app->page();
    if (inRow) {
        c.addTask(0);
        // The new row's editor takes the keyboard after the next frame.
        QTRY_VERIFY(QApplication::focusWidget() &&
                    r.page().outline()->isAncestorOf(QApplication::focusWidget()));
        target = QApplication::focusWidget();
    } else {
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
    }
    const auto titlesBefore = c.document().currentTasks().size();
    QSignalSpy saved(&c.session(), &FileSession::saved);

    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCOMPARE(c.session().saveInProgress(), saves);
    QCOMPARE(c.focusMode(), togglesFocusMode);
    FileThread(path("ws.qbxdb")).wait();
    QCoreApplication::processEvents();
    QCOMPARE(saved.size(), saves ? 1 : 0);
    // None of these keys edits the outline.
    QCOMPARE(c.document().currentTasks().size(), titlesBefore);
}

void TstTaskListPage::shortcuts_workWhileLoadingButDoNotSave() {
    // A controller that never finishes loading: the screen shows only the header bar and the
    // progress indicator.
    RecordingHost host;
    ScriptedDialogs dialogs;
    const QString file = path("loading.qbxdb");
    WorkspaceController controller(file, host, dialogs);
    TaskListPage page(controller);
    page.resize(900, 600);
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QTRY_VERIFY(page.hasFocus());
    QVERIFY(page.headerBar()->isVisible());
    QVERIFY(page.loadingIndicator()->isVisible());
    QVERIFY(!page.contentCard());

    QTest::keyClick(&page, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&page, Qt::Key_S, Qt::MetaModifier);
    QVERIFY(!controller.session().saveInProgress());
    FileThread(file).wait();
    QVERIFY(!QFile::exists(file));

    QTest::keyClick(&page, Qt::Key_F11);
    QVERIFY(controller.focusMode());
    QCOMPARE(page.headerBar()->focusButton()->toolTip(), QStringLiteral("Sair do modo foco (F11)"));
}

void TstTaskListPage::focusMode_hidesSidebarAndWidensCard() {
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    IconButton* button = r.header().focusButton();
    QWidget* sidebar = r.page().sidebar();
    QWidget* card = r.page().contentCard();
    QVERIFY(sidebar->isVisible());
    QCOMPARE(button->toolTip(), QStringLiteral("Modo foco (F11)"));
    QCOMPARE(button->iconName(), QStringLiteral("focus_outline"));
    QCOMPARE(card->parentWidget()->layout()->contentsMargins(), QMargins(18, 16, 18, 16));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(r.controller().focusMode());
    QVERIFY(!sidebar->isVisible());
    QVERIFY(!r.part("sidebarDivider")->isVisible());
    QCOMPARE(button->toolTip(), QStringLiteral("Sair do modo foco (F11)"));
    QCOMPARE(button->iconName(), QStringLiteral("focus_filled"));
    QCOMPARE(card->parentWidget()->layout()->contentsMargins(), QMargins(64, 16, 64, 16));
    // Everything but the sidebar stays.
    QVERIFY(r.header().isVisible() && card->isVisible() && r.part("cardHeader")->isVisible());

    r.page().setFocus();
    QTest::keyClick(&r.page(), Qt::Key_F11);
    QVERIFY(!r.controller().focusMode());
    QVERIFY(sidebar->isVisible());
    QCOMPARE(button->toolTip(), QStringLiteral("Modo foco (F11)"));
}

void TstTaskListPage::notesButton_createsAndDropsThePanel() {
    writeWorkspace(path("ws.qbxdb"), 3, 1);
    Running r(ThemeMode::Light, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    auto* button = r.part<IconButton>("notesButton");
    QVERIFY(!r.page().noteCanvas());
    QCOMPARE(button->toolTip(), QStringLiteral("Mostrar notas do projeto"));
    QCOMPARE(button->iconName(), QStringLiteral("note_outline"));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(r.controller().showNotes());
    QPointer<QWidget> first = r.page().noteCanvas();
    QVERIFY(first && first->isVisible());
    QCOMPARE(button->toolTip(), QStringLiteral("Ocultar notas do projeto"));
    QCOMPARE(button->iconName(), QStringLiteral("note_filled"));
    // Between the figures and the outline, which keeps some height.
    QVERIFY(first->mapTo(&r.page(), QPoint()).y() >
            r.part("statsStrip")->mapTo(&r.page(), QPoint()).y());
    QVERIFY(first->mapTo(&r.page(), QPoint()).y() <
            r.page().outline()->mapTo(&r.page(), QPoint()).y());
    QVERIFY(r.page().outline()->height() > 0);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!r.page().noteCanvas());
    QCOMPARE(button->toolTip(), QStringLiteral("Mostrar notas do projeto"));
    QTRY_VERIFY(first.isNull());

    // Shown again: a new panel, not the old one kept hidden.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(r.page().noteCanvas() && r.page().noteCanvas()->isVisible());
}

// The panel is as tall as its cards need, at once after every kind of change, up to its share
// of the card; only past that share does it scroll.
void TstTaskListPage::notesPanel_fitsItsCardsOnEveryChange() {
    writeWorkspace(path("ws.qbxdb"), 3, 1);
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    r.window.resize(1100, 1000);
    WorkspaceController& c = r.controller();
    c.addProject(); // without notes
    c.document().selectProject(0);
    QTest::mouseClick(r.part("notesButton"), Qt::LeftButton);
    auto* panel = r.part<NotesPanel>("notesPanel");
    QVERIFY(panel);
    auto* canvas = panel->canvas();
    QWidget* body = r.part("cardBody");

    // Settled within a few turns of the event loop, well before anyone could see it.
    const auto fits = [&] {
        QTest::qWait(100);
        return panel->height() == panel->contentHeight() && panel->height() == canvas->height() &&
               !panel->verticalScrollBar()->isVisible();
    };
    const auto typeLines = [&](int card, int lines) {
        QTextEdit* field = canvas->cards().at(card)->findChild<QTextEdit*>("noteField");
        field->setFocus();
        for (int i = 0; i < lines; ++i) {
            QTest::keyClicks(field, QStringLiteral("linha"));
            QTest::keyClick(field, Qt::Key_Return);
        }
    };

    QVERIFY(fits());
    const int empty = panel->height();
    auto* hint = canvas->findChild<QLabel*>("emptyNotesText");
    // The empty line is one line: text beside the icon, not pushed down in a tall box.
    QVERIFY(hint->height() < 2 * hint->fontMetrics().height());

    QTest::mouseClick(canvas->findChild<QWidget*>("addNoteButton"), Qt::LeftButton);
    QVERIFY(fits());
    const int oneRow = panel->height();
    QVERIFY(oneRow > empty + 60);

    // Enough cards to wrap onto a second row.
    const int perRow =
        (canvas->width() + NoteCanvas::kCardSpacing) / (260 + NoteCanvas::kCardSpacing);
    for (int i = 0; i < perRow; ++i) {
        c.addNote();
    }
    QTRY_VERIFY(panel->height() > oneRow + 100);
    QVERIFY(fits());

    c.document().selectProject(1);
    QVERIFY(fits());
    QCOMPARE(panel->height(), empty);
    c.document().selectProject(0);
    QVERIFY(fits());

    while (c.document().currentNotes().size() > 1) {
        c.deleteNote(c.document().currentNotes().back().id);
    }
    QVERIFY(fits());
    QCOMPARE(panel->height(), oneRow);

    typeLines(0, 8);
    QTRY_VERIFY(panel->height() > oneRow);
    QVERIFY(fits());

    // Past its share the panel stops growing and scrolls; the outline keeps the rest.
    typeLines(0, 40);
    QTRY_VERIFY(panel->verticalScrollBar()->isVisible());
    QVERIFY(panel->height() <= body->height() * NotesPanel::kMaxShare + 1);
    QVERIFY(r.page().outline()->height() > body->height() * (1 - NotesPanel::kMaxShare) - 40);
}

void TstTaskListPage::headerAndCardButtons_leaveTheFocusInTheRow_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("save") << QStringLiteral("saveButton");
    QTest::newRow("theme") << QStringLiteral("themeButton");
    QTest::newRow("focus mode") << QStringLiteral("focusModeButton");
    QTest::newRow("notes") << QStringLiteral("notesButton");
}

// A click on a button that is not for typing leaves the row focused with its caret, so that
// typing goes on where it was.
void TstTaskListPage::headerAndCardButtons_leaveTheFocusInTheRow() {
    QFETCH(QString, button);
    writeWorkspace(path("ws.qbxdb"), 3, 1);
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    auto* outline = qobject_cast<OutlineView*>(r.page().outline());
    outline->focusRow(1);
    TaskItemWidget* row = outline->editor();
    QTRY_VERIFY(row->hasFocus());
    row->setCursorPosition(3);

    QTest::mouseClick(r.page().findChild<QWidget*>(button), Qt::LeftButton);
    QTRY_VERIFY(row->hasFocus());
    QCOMPARE(row->cursorPosition(), 3);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QCOMPARE(QString::fromStdString(r.controller().document().currentTasks()[1].title),
             QStringLiteral("tarxefa 1"));
}

void TstTaskListPage::themeButton_followsAndStoresTheMode_data() {
    QTest::addColumn<ThemeMode>("start");
    QTest::addColumn<ThemeMode>("toggled");
    QTest::newRow("dark") << ThemeMode::Dark << ThemeMode::Light;
    QTest::newRow("light") << ThemeMode::Light << ThemeMode::Dark;
    QTest::newRow("system") << ThemeMode::System << ThemeMode::Dark;
}

void TstTaskListPage::themeButton_followsAndStoresTheMode() {
    QFETCH(ThemeMode, start);
    QFETCH(ThemeMode, toggled);
    const QString file = path("ws.qbxdb");
    writeWorkspace(file, 1, 0);
    Running r(start, file, *m_folders);
    QVERIFY(r.showLoaded());
    IconButton* button = r.header().themeButton();
    // A sun over the dark theme, a moon over the light one, whatever the mode says.
    const auto expectedIcon = [] {
        return Theme::current().dark ? QStringLiteral("sun") : QStringLiteral("moon");
    };
    QCOMPARE(Theme::current().dark, Theme::forMode(start).dark);
    QCOMPARE(button->iconName(), expectedIcon());

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(r.app->themeMode(), toggled);
    QCOMPARE(Theme::current().dark, toggled == ThemeMode::Dark);
    QCOMPARE(button->iconName(), expectedIcon());
    // The old look fades out on top of the window and is gone afterwards.
    const auto overlays = [&] {
        int n = 0;
        for (auto* label : r.window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            n += qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect()) ? 1 : 0;
        }
        return n;
    };
    QCOMPARE(overlays(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(overlays(), 0, 2000);
    QTRY_COMPARE(LocalStorageService(file).loadThemeModeSync(), toggled);
}

void TstTaskListPage::workspaceMenu_runsEntryByValue_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("open") << "open" << QStringList{"open"};
    QTest::newRow("new") << "new" << QStringList{"new"};
    QTest::newRow("import") << "import" << QStringList{"import"};
    QTest::newRow("export") << "export" << QStringList{"export:Projeto 1"};
    QTest::newRow("history") << "history" << QStringList{};
    QTest::newRow("other value") << "close" << QStringList{};
}

void TstTaskListPage::workspaceMenu_runsEntryByValue() {
    QFETCH(QString, value);
    QFETCH(QStringList, asked);
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    QMenu* menu = r.header().workspaceMenu();
    QCOMPARE(r.header().workspaceButton()->toolTip(), QStringLiteral("Workspace"));
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        texts << action->text();
        QVERIFY(!action->icon().isNull());
    }
    QCOMPARE(texts, (QStringList{"Abrir workspace...", "Novo workspace...", "Importar...",
                                 "Exportar...", "Histórico"}));

    QAction* entry = nullptr;
    for (QAction* action : menu->actions()) {
        entry = action->data().toString() == value ? action : entry;
    }
    if (!entry) {
        entry = menu->addAction(QStringLiteral("Fechar"));
        entry->setData(value);
    }
    entry->trigger();
    // The dialogs answer "cancelled": only the question shows which command ran.
    QTest::qWait(20);
    QCOMPARE(r.dialogs.asked, asked);
    auto* history = r.page().findChild<QWidget*>(QStringLiteral("historyScreen"));
    QCOMPARE(history && history->isVisible(), value == QLatin1String("history"));
}

void TstTaskListPage::saveFailure_showsWarningUntilNextGoodSave() {
    // The database's folder is a regular file, so no save can create it.
    const QString blocker = path("blocker");
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    Running r(ThemeMode::Dark, blocker + QStringLiteral("/ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    QWidget* warning = r.header().saveWarning();
    QVERIFY(!warning->isVisible());

    QTest::mouseClick(r.header().saveButton(), Qt::LeftButton);
    QTRY_VERIFY(warning->isVisible());
    QVERIFY(r.controller().session().lastSaveFailed());
    QCOMPARE(warning->toolTip(), r.controller().session().lastSaveError());
    QVERIFY(!warning->toolTip().isEmpty());
    bool hasText = false;
    for (QLabel* label : warning->findChildren<QLabel*>()) {
        hasText = hasText || label->text() == QStringLiteral("Não foi possível salvar");
    }
    QVERIFY(hasText);

    QVERIFY(QFile::remove(blocker));
    r.page().setFocus();
    QTest::keyClick(&r.page(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!warning->isVisible());
    QVERIFY(QFile::exists(blocker + QStringLiteral("/ws.qbxdb")));
}

void TstTaskListPage::longProjectName_elidedOnOneLine() {
    Running r(ThemeMode::Dark, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    auto* name = r.part<ElidedLabel>("projectName");
    QCOMPARE(name->shownText(), QStringLiteral("Projeto 1"));

    const QString longName = QStringLiteral("Um projeto de nome muito comprido ").repeated(12);
    r.controller().renameProject(0, longName);
    QTRY_VERIFY(name->shownText() != longName);
    QVERIFY(name->shownText().endsWith(QChar(0x2026)));
    QVERIFY(longName.startsWith(name->shownText().chopped(1)));
    QVERIFY(name->height() < 2 * name->fontMetrics().height());
    QVERIFY(name->fontMetrics().horizontalAdvance(name->shownText()) <= name->width());
    // The header's buttons keep their place at the right of the card.
    QVERIFY(r.part("addTaskButton")->isVisible());
    QVERIFY(r.part("addTaskButton")->geometry().right() <= r.part("cardHeader")->width());

    // A name that fits is shown whole, on one line even if it holds a line break.
    r.controller().renameProject(0, QStringLiteral("Casa"));
    QCOMPARE(name->shownText(), QStringLiteral("Casa"));
    QVERIFY(name->toolTip().isEmpty());
    r.controller().renameProject(0, QStringLiteral("Casa\nnova"));
    QCOMPARE(name->shownText(), QStringLiteral("Casa nova"));
    QVERIFY(name->toolTip().isEmpty());
}

// A conflict copy with a long name, taken in at start: the notice keeps the start of its text
// and the end of the file name, and its tooltip has it all.
void TstTaskListPage::longFileNotice_elidedInTheMiddleWholeInTooltip() {
    const QString workspace = path("ws.qbxdb");
    {
        LocalStorageService storage(workspace);
        SaveRequest request;
        request.projects.emplace_back("p", "Casa");
        QVERIFY(storage.saveSync(request).ok);
    }
    const QString copyName = QStringLiteral("ws (Ana Maria da Silva Pereira de Albuquerque e "
                                            "Souza's conflicted copy 2026-12-17).qbxdb");
    Json root = *LocalStorageService(workspace).readRoot();
    const lineage::Lineage onDisk = lineage::of(root);
    lineage::stamp(root, {&onDisk});
    root["projects"][0]["tasks"] = Json::array({{{"id", "x"},
                                                 {"title", "do outro aparelho"},
                                                 {"completed", false},
                                                 {"indentLevel", 0},
                                                 {"children", Json::array()}}});
    QVERIFY(writeBytes(path(copyName), QByteArray::fromStdString(root.dump())));

    Running r(ThemeMode::Dark, workspace, *m_folders);
    QVERIFY(r.showLoaded());
    NoticeButton* notice = r.header().fileNotice();
    QTRY_VERIFY(notice->isVisible());
    const QString whole =
        QStringLiteral("Alterações de outro aparelho foram recuperadas de ") + copyName;
    QCOMPARE(notice->notice(), whole);
    QVERIFY(notice->toolTip().contains(whole));
    const QString shown = notice->text().chopped(QStringLiteral("  \u2715").size());
    const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
    QVERIFY2(ellipsis > 0, qPrintable(shown));
    QVERIFY(whole.startsWith(shown.left(ellipsis)));
    QVERIFY(whole.endsWith(shown.mid(ellipsis + 1)));
    QVERIFY(shown.endsWith(QStringLiteral(".qbxdb")));
    QVERIFY(notice->geometry().right() <= r.header().width());
    QVERIFY(notice->fontMetrics().horizontalAdvance(notice->text()) <= notice->width());
    QTRY_COMPARE(r.controller().document().currentTasks().size(), std::size_t(1));
}

QTEST_MAIN(TstTaskListPage)
#include "tst_task_list_page.moc"

// Squeezed as far as it goes, the window still shows five-digit figures, and every keyboard
// hint on one line.
void TstTaskListPage::smallestWindow_showsFiguresAndHintsOnOneLine() {
    writeWorkspace(path("ws.qbxdb"), 10000, 1046);
    Running r(ThemeMode::Light, path("ws.qbxdb"), *m_folders);
    QVERIFY(r.showLoaded());
    r.window.resize(300, 200);
    QTRY_VERIFY(r.window.width() >= MainWindow::kMinimumWidth &&
                r.window.height() >= MainWindow::kMinimumHeight);
    QTest::qWait(50);

    int right = 0;
    for (const char* label : {"Total", "Concluídas", "Pendentes", "Progresso"}) {
        StatChip* c = r.chip(label);
        QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(label));
        QVERIFY2(c->x() >= right, qPrintable(label)); // no overlap
        right = c->x() + c->width();
    }
    QVERIFY(right <= r.part("statsStrip")->width());
    QCOMPARE(r.part<ElidedLabel>("progressLine")->shownText(),
             QStringLiteral("1046 de 10000 tarefas concluídas"));

    // Each hint keeps to one line; one that does not fit is cut and whole in its tooltip.
    for (const char* text : {"indentar/desindentar", "remover tarefa", "navegar entre tarefas"}) {
        ElidedLabel* hint = nullptr;
        for (ElidedLabel* l : r.page().sidebar()->findChildren<ElidedLabel*>()) {
            if (l->fullText() == text) {
                hint = l;
            }
        }
        QVERIFY2(hint && hint->isVisible(), qPrintable(text));
        QVERIFY2(hint->height() < 2 * hint->fontMetrics().lineSpacing(), qPrintable(text));
        QVERIFY2(hint->shownText() == text || hint->toolTip() == text, qPrintable(text));
    }
}
