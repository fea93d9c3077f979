/*
 * Drives undo and redo with key events and mouse clicks on a running page, then compares the
 * document, the focused row and the cursor with what they were. Each test writes a workspace file
 * into a fresh temporary folder, opens it in a Running and needs showLoaded to succeed before it
 * sends input. Keys go to the focused widget, so the focus set beforehand decides which handler is
 * tested. Document changes are compared at once, while focus is mostly waited for, because it
 * settles later.
 */
#include "fakes.h"
#include "running_app.h"
#include "undo_cases.h"

#include "features/notes/note_canvas.h"
#include "features/notes/note_card.h"
#include "features/tasks/header_bar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/task_list_page.h"
#include "ui/icon_button.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Every key goes to whatever has the keyboard focus, as typing would.
struct Running : RunningApp {
    Running(const QString& path, const KnownFolders& folders)
        : RunningApp(ThemeMode::Dark, path, folders) {}

    OutlineView& outline() { return *qobject_cast<OutlineView*>(page().outline()); }
    TaskItemWidget& editor() { return *outline().editor(); }
    QString tasks() { return render(controller().document().currentTasks()); }

    // Without a focused widget the page itself gets the key, so a shortcut can still be tested.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : &page(), key, modifiers);
    }
    void undoKey() { key(Qt::Key_Z, Qt::ControlModifier); }
    void redoKey() { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

    // The row's text has the keyboard focus with this selection.
    bool focusTask(const std::string& id, int anchor, int cursor) {
        // The row comes first: the outline has one editor, and the selection below must land in it
        // once it shows this task.
        outline().focusRow(controller().document().rowOf(id));
        // The second argument is a length, negative for a backward selection: anchor 3 and cursor
        // 1 give -2, which leaves the cursor at 1.
        editor().setSelection(anchor, cursor - anchor);
        if (anchor == cursor) {
            editor().setCursorPosition(cursor);
        }
        return editor().hasFocus() && outline().editorTaskId() == QString::fromStdString(id);
    }

    // Focus steps run after the next frame; this waits for the row's text to have it.
    bool waitForRow(const std::string& id, int cursor) {
        // The editor is looked up again on each poll, and a timeout returns false, so callers wrap
        // this in QVERIFY.
        return QTest::qWaitFor([&] {
            return editor().hasFocus() && outline().editorTaskId() == QString::fromStdString(id) &&
                   editor().cursorPosition() == cursor;
        });
    }
};

} // namespace

// Qt Test runs init and cleanup around every data row, and a slot named with _data supplies the
// rows of the slot it is named after.
class TstUndoKeys : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
    }
    // Deletes the folder and its workspace. Running is a local of each test, so it is already gone
    // by now.
    void cleanup() { m_dir.reset(); }

    void everyCommand_undoneAndRedoneByKeys_data();
    void everyCommand_undoneAndRedoneByKeys();
    void typing_undoneFromRowOrScreenWithOneHistory_data();
    void typing_undoneFromRowOrScreenWithOneHistory();
    void altShiftArrows_moveTaskWithSubtasks_data();
    void altShiftArrows_moveTaskWithSubtasks();
    void paste_linesBecomeTasks_data();
    void paste_linesBecomeTasks();
    void ctrlShiftV_pastesOneLine();
    void noteField_undoesInWorkspaceHistory();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("ws.qbxdb")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
};

void TstUndoKeys::everyCommand_undoneAndRedoneByKeys_data() {
    addCommandRows();
}

void TstUndoKeys::everyCommand_undoneAndRedoneByKeys() {
    QFETCH(Command, command);
    writeCommandWorkspace(path());
    Running r(path(), *m_folders);
    QVERIFY(r.showLoaded());
    const QByteArray before = storedDocument(r.controller());
    command(r.controller(), r.dialogs);
    const QByteArray after = storedDocument(r.controller());
    // A command that changes nothing would make the undo check below pass without proving
    // anything.
    QVERIFY(after != before);
    QTest::qWait(10); // the command's own focus step

    r.undoKey();
    // The stored bytes must match exactly, so undo has to restore everything that is saved, not
    // just what is visible.
    QCOMPARE(storedDocument(r.controller()), before);
    QTest::qWait(10);
    r.redoKey();
    QCOMPARE(storedDocument(r.controller()), after);
}

void TstUndoKeys::typing_undoneFromRowOrScreenWithOneHistory_data() {
    QTest::addColumn<bool>("fromRow");
    QTest::addColumn<bool>("ctrlY");
    QTest::newRow("row, Ctrl+Shift+Z") << true << false;
    QTest::newRow("row, Ctrl+Y") << true << true;
    QTest::newRow("screen, Ctrl+Shift+Z") << false << false;
    QTest::newRow("screen, Ctrl+Y") << false << true;
}

void TstUndoKeys::typing_undoneFromRowOrScreenWithOneHistory() {
    QFETCH(bool, fromRow);
    QFETCH(bool, ctrlY);
    writeOutline(path(), QStringLiteral("0alpha 0beta"));
    Running r(path(), *m_folders);
    QVERIFY(r.showLoaded());
    IconButton* undoButton = r.page().headerBar()->undoButton();
    IconButton* redoButton = r.page().headerBar()->redoButton();
    QCOMPARE(undoButton->toolTip(), QStringLiteral("Desfazer (Ctrl+Z)"));
    QCOMPARE(redoButton->toolTip(), QStringLiteral("Refazer (Ctrl+Shift+Z)"));
    QVERIFY(!undoButton->isEnabled());
    QVERIFY(!redoButton->isEnabled());

    QVERIFY(r.focusTask("t-beta", 2, 2));
    QTest::keyClicks(&r.editor(), QStringLiteral("XY"));
    QCOMPARE(r.tasks(), QStringLiteral("0alpha 0beXYta"));
    QVERIFY(undoButton->isEnabled());
    if (!fromRow) {
        // Takes the focus out of the text, so the next key reaches the page instead of the row's
        // editor.
        r.page().setFocus(Qt::OtherFocusReason);
        QVERIFY(!r.editor().hasFocus());
    }

    r.undoKey();
    // One undo removes both letters: the two keystrokes form a single step, which is why the undo
    // button is disabled below.
    QCOMPARE(r.tasks(), QStringLiteral("0alpha 0beta"));
    // Undo brings the focus back to the row even when the key went to the page, with the cursor
    // where typing began.
    QVERIFY(r.waitForRow("t-beta", 2));
    QCOMPARE(r.editor().text(), QStringLiteral("beta"));
    QVERIFY(!undoButton->isEnabled());
    QVERIFY(redoButton->isEnabled());
    // Nothing left: the field's own undo does not get the key either.
    r.undoKey();
    QCOMPARE(r.editor().text(), QStringLiteral("beta"));

    // The undo above moved the focus into the row, so the page case has to take it away again.
    if (!fromRow) {
        r.page().setFocus(Qt::OtherFocusReason);
    }
    ctrlY ? r.key(Qt::Key_Y, Qt::ControlModifier) : r.redoKey();
    QCOMPARE(r.tasks(), QStringLiteral("0alpha 0beXYta"));
    // Redo leaves the cursor after the restored text: 2 plus two letters is 4.
    QVERIFY(r.waitForRow("t-beta", 4));
    QCOMPARE(r.editor().text(), QStringLiteral("beXYta"));
    QVERIFY(undoButton->isEnabled());
    QVERIFY(!redoButton->isEnabled());

    // The header buttons do the same.
    QTest::mouseClick(undoButton, Qt::LeftButton);
    QCOMPARE(r.tasks(), QStringLiteral("0alpha 0beta"));
    QTest::mouseClick(redoButton, Qt::LeftButton);
    QCOMPARE(r.tasks(), QStringLiteral("0alpha 0beXYta"));
}

void TstUndoKeys::altShiftArrows_moveTaskWithSubtasks_data() {
    addMoveRows();
}

void TstUndoKeys::altShiftArrows_moveTaskWithSubtasks() {
    QFETCH(QString, before);
    QFETCH(QString, task);
    QFETCH(int, direction);
    QFETCH(QString, after);
    writeOutline(path(), before);
    Running r(path(), *m_folders);
    QVERIFY(r.showLoaded());
    // Must leave the history empty, since a refused move is later expected to have nothing to
    // undo.
    setLevels(r.controller(), before);
    const std::string id = "t-" + task.toStdString();
    QVERIFY(r.focusTask(id, 1, 1));

    r.key(direction < 0 ? Qt::Key_Up : Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    // An empty "after" marks a move that is refused: the outline stays as it was and no undo step
    // is added.
    QCOMPARE(r.tasks(), after.isEmpty() ? before : after);
    QVERIFY(r.waitForRow(id, 1));
    QCOMPARE(r.controller().document().undoStack()->canUndo(), !after.isEmpty());
    if (after.isEmpty()) {
        return;
    }
    QCOMPARE(r.outline().editorRow(), r.controller().document().rowOf(id));
    r.undoKey();
    QCOMPARE(r.tasks(), before);
    QVERIFY(r.waitForRow(id, 1));
}

void TstUndoKeys::paste_linesBecomeTasks_data() {
    addPasteRows();
}

void TstUndoKeys::paste_linesBecomeTasks() {
    QFETCH(int, rowLevel);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QString, text);
    QFETCH(QString, after);
    writeOutline(path(), pasteOutline(rowLevel));
    Running r(path(), *m_folders);
    QVERIFY(r.showLoaded());
    setLevels(r.controller(), pasteOutline(rowLevel));
    // Taken after setLevels, so it is the exact state that undo must return to.
    const QString before = r.tasks();
    QVERIFY(r.focusTask("t-ab", anchor, cursor));
    QApplication::clipboard()->setText(text);

    r.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(r.tasks(), after);
    // The keyboard ends at the end of the last line pasted.
    const auto lines = parsePastedLines(text);
    const auto row = static_cast<std::size_t>(r.controller().document().rowOf("t-ab"));
    // The first pasted line stays in t-ab and the others follow it: with t-ab at row 0, three
    // lines end at row 2. This needs at least one parsed line.
    const Task& last = r.controller().document().currentTasks()[row + lines.size() - 1];
    // A single line goes in at the start of the selection, whichever way it was made: "xyz" at 1
    // ends at 4. With more lines the end is the last title's length, counted in QString units, not
    // UTF-8 bytes.
    const auto end = lines.size() == 1 ? std::min(anchor, cursor) + lines.back().text.size()
                                       : QString::fromStdString(last.title).size();
    QVERIFY(r.waitForRow(last.id, static_cast<int>(end)));

    r.undoKey();
    QCOMPARE(r.tasks(), before);
    // The whole paste is one step, however many tasks it made.
    QVERIFY(!r.controller().document().undoStack()->canUndo());
}

void TstUndoKeys::ctrlShiftV_pastesOneLine() {
    writeOutline(path(), QStringLiteral("0ab 0next"));
    Running r(path(), *m_folders);
    QVERIFY(r.showLoaded());
    QVERIFY(r.focusTask("t-ab", 1, 1));
    QApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\nthree\rfour"));
    r.key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(r.tasks(), QStringLiteral("0aone two three fourb 0next"));
    // Each line break, "\r\n" included, becomes one space, so 18 characters go in at position 1
    // and the cursor ends at 19.
    QCOMPARE(r.editor().cursorPosition(), 19);
    r.undoKey();
    QCOMPARE(r.tasks(), QStringLiteral("0ab 0next"));
}

void TstUndoKeys::noteField_undoesInWorkspaceHistory() {
    writeCommandWorkspace(path());
    Running r(path(), *m_folders);
    QVERIFY(r.showLoaded());
    r.controller().toggleNotesPanel();
    auto* canvas = qobject_cast<NoteCanvas*>(r.page().noteCanvas());
    QVERIFY(canvas);
    // The cards are not expected right after the panel opens, so this polls until both exist
    // before one is picked.
    QTRY_COMPARE(canvas->cards().size(), std::size_t(2));
    NoteCard* card = canvas->cards()[1];
    card->focusField(2, 2);
    QTRY_VERIFY(card->field()->hasFocus());
    QTest::keyClicks(card->field(), QStringLiteral("!!"));
    QCOMPARE(r.controller().document().currentNotes()[1].text, std::string("do!!is"));

    r.undoKey();
    QCOMPARE(r.controller().document().currentNotes()[1].text, std::string("dois"));
    // The same card pointer is used after undo and redo, so both must update the card in place and
    // not replace it.
    QCOMPARE(card->fieldText(), QStringLiteral("dois"));
    QTRY_COMPARE(card->field()->textCursor().position(), 2);
    QVERIFY(card->field()->hasFocus());

    r.key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(card->fieldText(), QStringLiteral("do!!is"));
    QTRY_COMPARE(card->field()->textCursor().position(), 4);
}

QTEST_MAIN(TstUndoKeys)
#include "tst_undo_keys.moc"
