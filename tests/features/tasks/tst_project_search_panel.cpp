/*
 * Runs one long scenario against the running app: it saves two projects to a temporary workspace,
 * opens the app on that file and searches, opens matches and closes the panel with key presses.
 * Many of the keys go to the widget that has the focus, so a focus that lands in the wrong place
 * fails the test too. The steps build on each other: the selected project, the query left in the
 * field and the focused row of one step are the start of the next, so they can't be reordered.
 */
#include "fakes.h"
#include "running_app.h"

#include "core/records/uuid.h"
#include "core/storage/local_storage_service.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/project_search_panel.h"
#include "features/tasks/task_item_widget.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Nesting is given by level and order alone: a task belongs to the nearest earlier one of a lower
// level.
Task task(const char* title, std::int64_t level = 0, bool collapsed = false) {
    Task t(newId(), title, false, level);
    t.collapsed = collapsed;
    return t;
}

} // namespace

// The Ctrl+Shift+F panel on the real main screen, driven by keys alone.
class TstProjectSearchPanel : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Takes the directory's path, so the directory has to exist first; cleanup() goes the
        // other way round.
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
    }
    void cleanup() {
        m_folders.reset();
        m_dir.reset();
    }

    void typeEnterEscape_findOpenAndClose() {
        const QString path = m_dir->filePath(QStringLiteral("ws.qbxdb"));
        SaveRequest request;
        // The match in Casa lies two folded levels down.
        request.projects.emplace_back(
            newId(), "Casa",
            std::vector<Task>{task("lavar louça"), task("Cozinha", 0, true),
                              task("Armário", 1, true), task("trocar lâmpada", 2), task("Sala")});
        request.projects.emplace_back(newId(), "Trabalho",
                                      std::vector<Task>{task("revisar"), task("LÂMPADA de mesa")});
        // Written synchronously, so the file is complete before the app opens the same path.
        LocalStorageService(path).saveSync(request);

        RunningApp r(ThemeMode::Dark, path, *m_folders);
        QVERIFY(r.showLoaded());
        auto* outline = static_cast<OutlineView*>(r.page().outline());
        ProjectSearchPanel* panel = r.page().projectSearch();
        // Stays attached to the results model until the end, so an inconsistent model change
        // during a later step fails the test as well.
        QAbstractItemModelTester tester(panel->results()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Looks up the focus at the moment of the press; the focus must therefore have settled
        // before a call.
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), k, m);
        };
        const auto shownResults = [&] {
            QStringList out;
            const QAbstractItemModel* model = panel->results()->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                out << model->index(row, 0).data().toString();
            }
            return out;
        };
        QTRY_COMPARE(QApplication::focusWidget(), outline->editor());
        // Leaves Casa, so that opening its match later has to switch the project back from 1 to 0.
        key(Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(r.controller().document().selectedIndex(), 1);

        // Typing lists the matches of every project, accents and case aside, with the
        // project's name.
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(panel->isVisible());
        QCOMPARE(QApplication::focusWidget(), panel->field());
        QTest::keyClicks(panel->field(), QStringLiteral("lampada"));
        QCOMPARE(shownResults(), (QStringList{QStringLiteral("trocar lâmpada  —  Casa"),
                                              QStringLiteral("LÂMPADA de mesa  —  Trabalho")}));
        QTest::keyClicks(panel->field(), QStringLiteral(" mesa"));
        QCOMPARE(shownResults().size(), 1);
        // Five presses take away " mesa", space included, which leaves "lampada" and its two
        // matches.
        QTest::keyClick(panel->field(), Qt::Key_Backspace);
        QTest::keyClick(panel->field(), Qt::Key_Backspace);
        QTest::keyClick(panel->field(), Qt::Key_Backspace);
        QTest::keyClick(panel->field(), Qt::Key_Backspace);
        QTest::keyClick(panel->field(), Qt::Key_Backspace);
        QCOMPARE(shownResults().size(), 2);

        // Enter opens the first match: its project, its folded ancestors unfolded, the focus
        // in the task with the caret at its end.
        key(Qt::Key_Return);
        QVERIFY(!panel->isVisible());
        QCOMPARE(r.controller().document().selectedIndex(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), outline->editor());
        QCOMPARE(outline->editor()->text(), QStringLiteral("trocar lâmpada"));
        // "trocar" is 6, the space 1 and "lâmpada" 7, so the end is at 14.
        QCOMPARE(outline->editor()->cursorPosition(), 14);
        // Row 3 counts Cozinha and Armário as rows 1 and 2; both had to be unfolded for it to
        // exist on screen.
        QCOMPARE(outline->editorRow(), 3);
        QVERIFY(!r.controller().document().currentTasks()[1].collapsed);
        QVERIFY(!r.controller().document().currentTasks()[2].collapsed);

        // The first match is chosen while typing; Down goes from the field to the next one in
        // the list, and no further than the last. Enter there opens the chosen match.
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), panel->field());
        // The old query comes back selected, so typing replaces it. The "sala" typed further down
        // relies on this.
        QCOMPARE(panel->field()->selectedText(), QStringLiteral("lampada"));
        QCOMPARE(panel->results()->currentIndex().row(), 0);
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), panel->results());
        QCOMPARE(panel->results()->currentIndex().row(), 1);
        key(Qt::Key_Down);
        QCOMPARE(panel->results()->currentIndex().row(), 1);
        key(Qt::Key_Return);
        QCOMPARE(r.controller().document().selectedIndex(), 1);
        QTRY_COMPARE(outline->editor()->text(), QStringLiteral("LÂMPADA de mesa"));
        QTRY_COMPARE(QApplication::focusWidget(), outline->editor());

        // Escape closes the panel and gives the keyboard back to the outline, where it was.
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(panel->field(), QStringLiteral("sala"));
        QCOMPARE(shownResults(), QStringList{QStringLiteral("Sala  —  Casa")});
        key(Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        // The only match shown was in Casa, yet Trabalho stays selected: listing matches doesn't
        // switch projects, opening one does.
        QCOMPARE(r.controller().document().selectedIndex(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), outline->editor());
        QCOMPARE(outline->editor()->text(), QStringLiteral("LÂMPADA de mesa"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
};

// Supplies main() with a QApplication, which the widgets need.
QTEST_MAIN(TstProjectSearchPanel)
#include "tst_project_search_panel.moc"
