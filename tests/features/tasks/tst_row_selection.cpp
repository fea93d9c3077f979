/*
 * Tests selecting, editing, copying, painting and dragging whole rows in an outline view. Each
 * test writes its rows as a short string, starts a fixture that loads them from a file and shows
 * the view in an active window, sends keys or mouse events, then compares the rows, written back
 * as a string, with the expected ones. The undo stack is checked in many places too, as an action
 * on several rows has to count as one step. In the strings ";" parts the rows, leading "-" signs
 * give the level, "*" marks a completed row and "+" a folded one.
 */
#include "fakes.h"
#include "written_outline.h"

#include "core/records/uuid.h"
#include "core/storage/local_storage_service.h"
#include "features/tasks/outline_view.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <vector>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// The real outline over a real controller and file, in a window.
struct Fixture : WrittenOutlineFixture {
    // The base gets a single project, so the row numbers in the tests refer to it alone.
    Fixture(const QString& path, const QString& written)
        : WrittenOutlineFixture(path, {{"Projeto", written}}) {}
    // The window takes the view with it while the base, whose controller the view refers to, is
    // still whole.
    ~Fixture() { window.reset(); }
    // False if loading runs out of time or the window doesn't become active. Activation matters
    // because keys() sends to the focus widget, which an inactive window doesn't provide.
    bool show() {
        if (!loaded(20'000)) {
            return false;
        }
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Owned by the window through Qt's parent link; the raw pointer is good until the window
        // is reset.
        view = new OutlineView(*controller, window.get());
        layout->addWidget(view);
        window->resize(480, 520);
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    // Keys as written: "S+Down", "C+D", "A+S+Up", "Esc", "x".
    void keys(const QString& written) {
        // Names not listed here are sent as a character, using only their first letter.
        static const QHash<QString, Qt::Key> names{
            {"Up", Qt::Key_Up},      {"Down", Qt::Key_Down},
            {"Left", Qt::Key_Left},  {"Right", Qt::Key_Right},
            {"Tab", Qt::Key_Tab},    {"Backtab", Qt::Key_Backtab},
            {"Esc", Qt::Key_Escape}, {"Backspace", Qt::Key_Backspace}};
        for (const QString& token : written.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QStringList parts = token.split(QLatin1Char('+'));
            // The last part is the key and what remains are modifiers: "A+S+Up" gives Up with Alt
            // and Shift.
            const QString name = parts.takeLast();
            Qt::KeyboardModifiers mods;
            for (const QString& m : parts) {
                // A letter other than C, S or A counts as Meta; the table below writes it as "M".
                mods |= m == "C"   ? Qt::ControlModifier
                        : m == "S" ? Qt::ShiftModifier
                        : m == "A" ? Qt::AltModifier
                                   : Qt::MetaModifier;
            }
            // Asked again for every key, since the one before may have moved the focus to another
            // widget.
            QWidget* target = QApplication::focusWidget();
            if (names.contains(name)) {
                QTest::keyClick(target, names.value(name), mods);
            } else {
                QTest::keyClick(target, name.at(0).toLatin1(), mods);
            }
            // Lets work queued by this key run before the next one is sent.
            QCoreApplication::processEvents();
        }
    }
    // In viewport coordinates, at half the row's height. The row must be visible, as a hidden one
    // has no rectangle to take the centre of.
    QPoint rowPoint(int row, int x) const {
        return {x, view->visualRect(view->model()->index(row, 0)).center().y()};
    }
    // A point of the row's right margin, where its drag handle is.
    QPoint handle(int row) const { return rowPoint(row, view->viewport()->width() - 8); }

    std::unique_ptr<QWidget> window;
    OutlineView* view = nullptr;
};

} // namespace

class TstRowSelection : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the directory so that it's destroyed first, also without cleanup().
    std::unique_ptr<Fixture> m_f;

    bool start(const QString& written) {
        m_f = std::make_unique<Fixture>(m_dir->filePath(QStringLiteral("rows.qbxdb")), written);
        return m_f->show();
    }

private slots:
    void initTestCase() {
        // Points Qt's standard paths at test locations, away from the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        Theme::install(Theme::darkTheme());
    }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() {
        // The fixture works on a file in the directory, so it goes first.
        m_f.reset();
        m_dir.reset();
        // The painting test may have installed the light theme; the next test starts from the dark
        // one again.
        Theme::install(Theme::darkTheme());
    }

    // The keys are pressed with the editor in startRow. The rows, the selection and the editor's
    // row are compared afterwards.
    void selectionKeys_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("selected"); // "first,last" on screen, or "" for none
        QTest::addColumn<int>("focus");
        // Undo steps on the stack at the end; 0 means that the keys left the document alone.
        QTest::addColumn<int>("steps");
        const QString abcde = "A;B;C;D;E";
        // The start row stays as one end while the focus moves with the other: from 1 over 2 to 3.
        QTest::newRow("Shift+Down twice")
            << abcde << 1 << "S+Down S+Down" << abcde << "1,3" << 3 << 0;
        QTest::newRow("Shift+Up twice") << abcde << 3 << "S+Up S+Up" << abcde << "1,3" << 1 << 0;
        // Coming back leaves the start row itself selected, "1,1", which differs from no
        // selection.
        QTest::newRow("back to the start row")
            << abcde << 1 << "S+Down S+Up" << abcde << "1,1" << 1 << 0;
        // Only one row lies below row 3, so the second and third press change nothing.
        QTest::newRow("past the end stays")
            << abcde << 3 << "S+Down S+Down S+Down" << abcde << "3,4" << 4 << 0;
        // Shift+Down brings the focus to 2, and the plain Down moves on from there to 3, not from
        // the start row.
        QTest::newRow("a plain arrow ends it")
            << abcde << 1 << "S+Down Down" << abcde << "" << 3 << 0;
        QTest::newRow("Left ends it") << abcde << 1 << "S+Down Left" << abcde << "" << 2 << 0;
        QTest::newRow("Escape ends it") << abcde << 1 << "S+Down Esc" << abcde << "" << 2 << 0;
        // The letter isn't lost: it ends the selection and lands at the end of the focused row's
        // text.
        QTest::newRow("typing ends it") << abcde << 1 << "S+Down x"
                                        << "A;B;Cx;D;E"
                                        << "" << 2 << 1;
        // The focus goes from row 1 straight to the last row, with nothing selected or moved.
        QTest::newRow("Ctrl+Shift+Down is not a selection")
            << abcde << 1 << "C+S+Down" << abcde << "" << 4 << 0;
        QTest::newRow("Alt+Down is not a selection")
            << abcde << 1 << "A+Down" << abcde << "" << 2 << 0;
        QTest::newRow("Meta+Shift+Down is not a selection")
            << abcde << 1 << "M+S+Down" << abcde << "" << 4 << 0;
        // Three rows change in a single undo step, and they stay selected for a further command.
        QTest::newRow("Tab indents all") << abcde << 1 << "S+Down S+Down Tab"
                                         << "A;-B;-C;-D;E"
                                         << "1,3" << 3 << 1;
        QTest::newRow("Shift+Tab outdents all") << "A;-B;-C;D" << 1 << "S+Down Backtab"
                                                << "A;B;C;D"
                                                << "1,2" << 2 << 1;
        // C and D pass B as a block. The selection goes with them, from "2,3" to "1,2".
        QTest::newRow("Alt+Shift+Up moves all") << abcde << 2 << "S+Down A+S+Up"
                                                << "A;C;D;B;E"
                                                << "1,2" << 2 << 1;
        QTest::newRow("Alt+Shift+Down moves all") << abcde << 1 << "S+Down A+S+Down"
                                                  << "A;D;B;C;E"
                                                  << "2,3" << 3 << 1;
        QTest::newRow("Ctrl+D completes all") << abcde << 0 << "S+Down C+D"
                                              << "*A;*B;C;D;E"
                                              << "0,1" << 1 << 1;
        QTest::newRow("Ctrl+Shift+D does nothing")
            << abcde << 0 << "S+Down C+S+D" << abcde << "0,1" << 1 << 0;
        // Nothing is left to select, so the focus falls to row 0, just above the removed rows.
        QTest::newRow("Shift+Backspace removes all") << abcde << 1 << "S+Down S+Down S+Backspace"
                                                     << "A;E"
                                                     << "" << 0 << 1;
        // The hidden b isn't in the selection, yet it gets a level too, "-b" to "--b"; otherwise
        // it would end up beside B instead of under it.
        QTest::newRow("a folded row moves with its hidden subtree")
            << "Z;A;+B;-b;C" << 1 << "S+Down Tab"
            << "Z;-A;-+B;--b;C"
            << "1,2" << 2 << 1;
        // Rows are counted as shown: with b hidden, C is row 2. The selection starts at the top,
        // so the move up has nowhere to go and adds no undo step.
        QTest::newRow("selection steps over a folded subtree")
            << "A;+B;-b;C" << 0 << "S+Down S+Down A+S+Up"
            << "A;+B;-b;C"
            << "0,2" << 2 << 0;
    }
    void selectionKeys() {
        QFETCH(QString, written);
        QFETCH(int, startRow);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        QFETCH(QString, selected);
        QFETCH(int, focus);
        QFETCH(int, steps);
        QVERIFY(start(written));
        m_f->view->focusRow(startRow);
        QVERIFY(m_f->view->editor()->hasFocus());

        m_f->keys(keys);
        QCoreApplication::processEvents();

        QCOMPARE(m_f->all(), after);
        const auto [first, last] = m_f->view->selectedRows();
        // A negative first row stands for no selection and becomes the empty string of the table.
        QCOMPARE(first < 0 ? QString() : QStringLiteral("%1,%2").arg(first).arg(last), selected);
        // Retried, as the editor may reach its row only after further events.
        QTRY_COMPARE(m_f->view->editorRow(), focus);
        QCOMPARE(m_f->controller->document().undoStack()->count(), steps);
        // One undo has to restore the starting string exactly, levels, folding and completion
        // included. Cases that change nothing have no step to take back.
        if (steps == 1 && after != written) {
            m_f->controller->document().undoStack()->undo();
            QCOMPARE(m_f->all(), written);
        }
    }

    void copyAndCut_putMarkdownOnClipboard_pasteRecreatesRows() {
        QVERIFY(start("A;-*B;--C;D;E"));
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Without a row selection, Ctrl+C copies the text selected in the row.
        m_f->view->focusRow(0);
        // Text selected inside the editor is not a row selection, so the copy gives the bare title
        // without a Markdown marker.
        m_f->view->editor()->selectAll();
        m_f->keys("C+C");
        QCOMPARE(clipboard->text(), QStringLiteral("A"));

        // B with its (unselected) subtree and D.
        m_f->view->focusRow(1);
        m_f->keys("S+Down S+Down C+C");
        // Two spaces of indentation for each level: B, at level 1, has two and C four. The [x]
        // carries the completed state.
        const QString copied = QStringLiteral("  - [x] B\n    - [ ] C\n- [ ] D\n");
        QCOMPARE(clipboard->text(), copied);
        QCOMPARE(m_f->all(), QStringLiteral("A;-*B;--C;D;E"));

        // Cutting writes the same text as copying and removes the rows in one undo step, after
        // which no selection remains.
        m_f->keys("C+X");
        QCOMPARE(clipboard->text(), copied);
        QCOMPARE(m_f->all(), QStringLiteral("A;E"));
        QVERIFY(!m_f->view->hasRowSelection());
        QCOMPARE(m_f->controller->document().undoStack()->count(), 1);

        // Pasted into a new empty row at the end: the rows again.
        QTRY_VERIFY(m_f->view->editor()->hasFocus());
        // Row 1 is E by now; Return there opens the empty row 2.
        m_f->view->focusRow(1);
        m_f->keys("Esc");
        QTest::keyClick(m_f->view->editor(), Qt::Key_Return);
        QTRY_COMPARE(m_f->view->editorRow(), 2);
        m_f->keys("C+V");
        // The pasted rows take the place of the empty one. B comes in at level 0 although it was
        // copied at level 1, and C stays one level below it.
        QCOMPARE(m_f->all(), QStringLiteral("A;E;*B;-C;D"));
    }

    void selectedRows_arePaintedInTheThemesSelectionColour_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void selectedRows_arePaintedInTheThemesSelectionColour() {
        QFETCH(bool, dark);
        // Installed before start(), so the view is created and painted under the theme being
        // tested.
        Theme::install(dark ? Theme::darkTheme() : Theme::light());
        QVERIFY(start("A;B;C;D"));
        m_f->view->focusRow(1);
        m_f->keys("S+Down");
        const QImage shot = m_f->view->viewport()->grab().toImage();
        const QColor edge = Theme::current().palette().color(QPalette::Highlight);
        const auto pixel = [&](int row, int x) {
            const int y = m_f->rowPoint(row, 0).y();
            // The image is in device pixels while the points are in logical ones: at a ratio of 2,
            // (1, 20) is read at (2, 40).
            return shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
        };
        // Near the right edge, away from these one-letter titles, so the fill is read rather than
        // a letter.
        const int margin = m_f->view->viewport()->width() - 4;
        // One pixel in from the left edge, a selected row shows the pure highlight colour; the
        // rows next to the selection must not.
        QCOMPARE(pixel(1, 1), edge);
        QCOMPARE(pixel(2, 1), edge);
        QVERIFY(pixel(0, 1) != edge);
        QVERIFY(pixel(3, 1) != edge);
        // The fill: selected rows differ from the others, and stay light enough (dark theme)
        // or dark enough (light theme) behind the text.
        QCOMPARE(pixel(1, margin), pixel(2, margin));
        QVERIFY(pixel(1, margin) != pixel(0, margin));
        const QColor text = m_f->view->rowStyle().openText;
        // Lightness runs from 0 to 1, and the absolute difference serves both themes. Text at 0.9
        // on a fill at 0.3 gives 0.6 and passes; on a fill at 0.6 it gives 0.3 and fails.
        const double contrast = std::abs(pixel(1, margin).lightnessF() - text.lightnessF());
        QVERIFY2(contrast > 0.35, qPrintable(QString::number(contrast)));
    }

    void dragHandle_movesRowWithSubtree_levelFollowsPointer() {
        QVERIFY(start("A;B;-b;C"));
        QWidget* viewport = m_f->view->viewport();
        // B by its handle, to below C, two indentation steps to the right: one deeper than C
        // is all that is valid.
        const QPoint press = m_f->handle(1);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
        QVERIFY(m_f->view->isDragHandleAt(press));
        const QRect last = m_f->view->visualRect(m_f->view->model()->index(3, 0));
        // Close to the bottom of the last row, so the drop falls below it, at position 4, and not
        // above it.
        const QPoint target(press.x() - 1, last.bottom() - 2);
        // The press alone starts no drag; the pointer has to travel some way first.
        QTest::mouseMove(viewport, press + QPoint(0, 10));
        QVERIFY(m_f->view->isDragging());
        QTest::mouseMove(viewport, target);
        QCOMPARE(m_f->view->dropTarget().to, 4);
        QCOMPARE(m_f->view->dropTarget().gap, 4);
        // The sideways distance asks for two levels more. C is at level 0, so a row after it can
        // be at level 1 at most, and the drop is held there.
        QTest::mouseMove(viewport, target + QPoint(2 * TaskRowStyle::kIndentStep, 0));
        QCOMPARE(m_f->view->dropTarget().level, 1);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier,
                            target + QPoint(2 * TaskRowStyle::kIndentStep, 0));
        QVERIFY(!m_f->view->isDragging());
        // B goes from level 0 to 1, and b, which moves along, from 1 to 2.
        QCOMPARE(m_f->all(), QStringLiteral("A;C;-B;--b"));
        QCOMPARE(m_f->controller->document().undoStack()->count(), 1);
        QTRY_COMPARE(m_f->view->editorRow(), 2);
        m_f->controller->document().undoStack()->undo();
        QCOMPARE(m_f->all(), QStringLiteral("A;B;-b;C"));
    }

    // As the README has it: a row is dragged by any part of it beside its title, the empty
    // part of the text field included; a press on the title itself places the caret.
    void pressBesideTitle_dragsRow_pressOnTitlePlacesCaret() {
        QVERIFY(start("Alpha;B;C"));
        QWidget* viewport = m_f->view->viewport();
        const QModelIndex first = m_f->view->model()->index(0, 0);
        const TaskRowGeometry g = m_f->view->rowGeometry(first);
        const QRect title = m_f->view->titleArea(first, g);
        // Makes sure that the field has an empty part wide enough for the press beside the title
        // below.
        QVERIFY(title.width() < g.text.width() / 2);

        // On the title, within "Alpha": the caret goes there.
        const QFontMetrics metrics(m_f->view->editor()->font());
        // The width of "Alp" puts the click around the third letter boundary. One position either
        // way is accepted, since font metrics differ between systems.
        const QPoint onTitle(g.text.left() + metrics.horizontalAdvance(QStringLiteral("Alp")),
                             g.text.center().y());
        QVERIFY(!m_f->view->isDragHandleAt(onTitle));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onTitle);
        QTRY_COMPARE(m_f->view->editorRow(), 0);
        TaskItemWidget* editor = m_f->view->editor();
        const int caret = editor->cursorPosition();
        QVERIFY2(caret >= 2 && caret <= 4, qPrintable(QString::number(caret)));
        // The editor works in its own coordinates, so the viewport point is mapped before the two
        // are compared.
        QCOMPARE(caret, editor->cursorPositionAt(editor->mapFrom(viewport, onTitle)));

        // Beside it, in the empty part of the field: no text selected, the row moves.
        const QPoint beside(title.right() + 20, g.text.center().y());
        QVERIFY(g.text.contains(beside));
        QVERIFY(m_f->view->isDragHandleAt(beside));
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, beside);
        QTest::mouseMove(viewport, beside + QPoint(0, 10));
        QVERIFY(m_f->view->isDragging());
        // Keeps the x of the press, so the row changes its place but not its level.
        QTest::mouseMove(viewport, m_f->rowPoint(2, beside.x()));
        // The press was inside the text field, where moving the mouse could also have selected
        // text.
        QVERIFY(!m_f->view->editor()->hasSelectedText());
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, m_f->rowPoint(2, beside.x()));
        QCOMPARE(m_f->all(), QStringLiteral("B;C;Alpha"));
        QCOMPARE(m_f->controller->document().undoStack()->count(), 1);
    }

    void drag_fromTextEditsText_escapeCancels_smallMovesAreClicks() {
        QVERIFY(start("A;B;C"));
        QWidget* viewport = m_f->view->viewport();
        const TaskRowGeometry g = m_f->view->rowGeometry(m_f->view->model()->index(0, 0));
        // A press on the title selects text as before: no drag.
        const QPoint onTitle(g.text.left() + 2, g.text.center().y());
        // The same downward movement as in a drag; only the place of the press decides that it
        // isn't one.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, onTitle);
        QTest::mouseMove(viewport, m_f->rowPoint(2, onTitle.x()));
        QVERIFY(!m_f->view->isDragging());
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier,
                            m_f->rowPoint(2, onTitle.x()));
        QCOMPARE(m_f->all(), QStringLiteral("A;B;C"));

        // Escape drops nothing.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, m_f->handle(0));
        // Past the last row, so a drop here would have changed the order and the comparison below
        // would notice it.
        QTest::mouseMove(viewport, m_f->handle(2) + QPoint(0, 10));
        QVERIFY(m_f->view->isDragging());
        // Sent with the button still down. The release that follows must then drop nothing and add
        // no undo step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!m_f->view->isDragging());
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, m_f->handle(2));
        QCOMPARE(m_f->all(), QStringLiteral("A;B;C"));
        QCOMPARE(m_f->controller->document().undoStack()->count(), 0);

        // While a search is typed, rows are not dragged.
        m_f->controller->navigation().setSearchQuery(QStringLiteral("a"));
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, m_f->handle(0));
        QTest::mouseMove(viewport, m_f->handle(0) + QPoint(0, 40));
        QVERIFY(!m_f->view->isDragging());
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, m_f->handle(0));
    }
};

QTEST_MAIN(TstRowSelection)
#include "tst_row_selection.moc"
