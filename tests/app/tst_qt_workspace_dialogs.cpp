/*
 * Opens the program's dialogs for real and answers them with keys, clicks or a plain reject. A
 * dialog call does not return until the dialog is closed, so each such test first queues a
 * zero-delay timer; its lambda runs inside the dialog's event loop, finds the dialog as the active
 * modal widget, inspects it and ends it. Variables captured by reference carry what the lambda saw
 * back to the test, which compares them once the call has returned. Qt's own texts and the notice
 * button are checked without a dialog.
 */
#include "app/main_window.h"
#include "app/qt_workspace_dialogs.h"
#include "app/startup.h"
#include "ui/notice_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace quillbox;

// The real dialogs: the one-line name dialog, the questions' answers and how every dialog
// shows its buttons. The project dialogs are driven through the sidebar's tests.
class TstQtWorkspaceDialogs : public QObject {
    Q_OBJECT
private slots:
    void renameDialog_enterKeepsTextSaveStrips_data();
    void renameDialog_enterKeepsTextSaveStrips();
    void openDialog_startsInTheWorkspaceFolder();
    void qtOwnTexts_englishAfterStart();
    void unsavedAndRecoveryQuestions_buttonsGiveTheirAnswers_data();
    void unsavedAndRecoveryQuestions_buttonsGiveTheirAnswers();
    void questions_enterPressesTheDefaultOrTheButton_data();
    void questions_enterPressesTheDefaultOrTheButton();
    void everyDialog_buttonsFitTheirText_data();
    void everyDialog_buttonsFitTheirText();
    void userText_ampersandShownNotTakenAsShortcut_data();
    void userText_ampersandShownNotTakenAsShortcut();
};

namespace {

// The text a button draws for `text`: "&&" is an '&', a single '&' marks the next character
// as the shortcut key and is not drawn.
QString drawnText(const QString& text) {
    // For example "P&&D" gives "P&D", while "P&D" gives "PD" because D would be the shortcut.
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // Stepping on before the test skips the marker and takes the character after it, so a
            // pair yields one '&'. A single '&' at the very end has nothing to mark and is
            // dropped.
            if (++i < text.size()) {
                drawn += text[i];
            }
        } else {
            drawn += text[i];
        }
    }
    return drawn;
}

} // namespace

// The result column counts only where hasResult is true; Cancelar and Escape give no text at all,
// whatever was typed.
void TstQtWorkspaceDialogs::renameDialog_enterKeepsTextSaveStrips_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<QString>("result");
    QTest::newRow("enter keeps blanks") << "  word  "
                                        << "enter" << true << "  word  ";
    QTest::newRow("save strips") << "  word  "
                                 << "save" << true << "word";
    // Blanks stripped at both ends leave an empty text, which is still an answer. A caller has to
    // tell it from a cancelled dialog, which gives none.
    QTest::newRow("save on blanks") << "   "
                                    << "save" << true << "";
    QTest::newRow("enter on blanks") << "   "
                                     << "enter" << true << "   ";
    QTest::newRow("cancel") << "word"
                            << "cancel" << false << "";
    QTest::newRow("escape") << "word"
                            << "escape" << false << "";
}

void TstQtWorkspaceDialogs::renameDialog_enterKeepsTextSaveStrips() {
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(bool, hasResult);
    QFETCH(QString, result);
    // Queued before the dialog is opened, because askName returns only after the dialog has been
    // closed and nothing placed after it could answer.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Renomear workspace"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
        QVERIFY(field);
        // The field must open with the current name, which the typed text then replaces
        // completely.
        QCOMPARE(field->text(), QStringLiteral("old"));
        field->setText(typed);
        if (how == QLatin1String("enter")) {
            // The key goes to the field, not to a button: Enter typed there is what keeps the
            // blanks, while a click on the save button strips them.
            QTest::keyClick(field, Qt::Key_Return);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            // The buttons are found by object name, so their labels may change without breaking
            // this test. Of the two ways left, anything but "save" presses cancel.
            auto* button = dialog->findChild<QPushButton*>(how == QLatin1String("save")
                                                               ? QStringLiteral("saveButton")
                                                               : QStringLiteral("cancelButton"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    QWidget parent;
    const auto answer =
        askName(&parent, QStringLiteral("Renomear workspace"), QStringLiteral("old"));
    // Whether there is an answer is settled first, since an empty optional must not be
    // dereferenced below.
    QCOMPARE(answer.has_value(), hasResult);
    if (hasResult) {
        QCOMPARE(*answer, result);
    }
}

void TstQtWorkspaceDialogs::openDialog_startsInTheWorkspaceFolder() {
    QTemporaryDir dir;
    // A folder below the temporary one, made only for this test, so that no dialog would start
    // there by chance.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QString shown;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Read while the dialog is open; after the reject the call returns and the dialog can no
        // longer be asked.
        shown = dialog->directory().absolutePath();
        dialog->reject();
    });
    QWidget window;
    QtWorkspaceDialogs dialogs(&window);
    // The file work.qbxdb is never created: only the folder part of the path matters here.
    // Rejecting the dialog has to give no path.
    QCOMPARE(dialogs.askOpenDatabasePath(folder + QStringLiteral("/work.qbxdb")), std::nullopt);
    QCOMPARE(shown, folder);
}

// Qt's own texts (a text field's context menu, the file dialogs, standard buttons) stay in
// English (United States) once the start is complete, beside the program's Portuguese.
void TstQtWorkspaceDialogs::qtOwnTexts_englishAfterStart() {
    // Has to come first, since the texts below are promised for the state after this step.
    completeStartAfterFirstFrame();
    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu returns, so the pointer deletes it.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // An entry such as "&Undo", a tab and "Ctrl+Z" is cut at the tab, because the key's
            // name depends on the platform.
            entries << action->text().section(QLatin1Char('\t'), 0, 0); // without the key
        }
    }
    // value(0) gives an empty text for an empty list, so a missing menu fails the comparison
    // instead of stopping the program.
    QCOMPARE(entries.value(0), QStringLiteral("&Undo"));
    QVERIFY2(entries.contains(QStringLiteral("&Paste")), qPrintable(entries.join(", ")));
    // translate returns the source text when no installed translator has an entry for it, so
    // equality shows that these contexts are left in English.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Open"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// Answers are stored as int because the two questions have different enum types. The same number
// can occur in both, and the question column tells which type is meant.
void TstQtWorkspaceDialogs::unsavedAndRecoveryQuestions_buttonsGiveTheirAnswers_data() {
    QTest::addColumn<QString>("question"); // "unsaved" or "recovery"
    QTest::addColumn<QString>("button");   // its text; empty: Escape
    QTest::addColumn<int>("answer");
    using U = WorkspaceDialogs::UnsavedAnswer;
    using R = WorkspaceDialogs::RecoveryAnswer;
    QTest::newRow("close: save elsewhere") << "unsaved"
                                           << "Salvar em outro lugar..." << int(U::SaveElsewhere);
    QTest::newRow("close: quit") << "unsaved"
                                 << "Sair sem salvar" << int(U::QuitWithoutSaving);
    QTest::newRow("close: cancel") << "unsaved"
                                   << "Cancelar" << int(U::Cancel);
    // Escape must never lose work: here it keeps the program open, and for the recovery question
    // it means Later, so the question is asked again.
    QTest::newRow("close: escape") << "unsaved"
                                   << "" << int(U::Cancel);
    QTest::newRow("recovery: recover") << "recovery"
                                       << "Recuperar" << int(R::Recover);
    QTest::newRow("recovery: discard") << "recovery"
                                       << "Descartar" << int(R::Discard);
    QTest::newRow("recovery: escape") << "recovery"
                                      << "" << int(R::Later);
}

void TstQtWorkspaceDialogs::unsavedAndRecoveryQuestions_buttonsGiveTheirAnswers() {
    QFETCH(QString, question);
    QFETCH(QString, button);
    QFETCH(int, answer);
    QString text;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("dialogText"));
        QVERIFY(label);
        // Copied while the dialog is open, and compared only after the call has returned.
        text = label->text();
        if (button.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // Looks the button up by the label that the user reads, so the row ties each visible text
        // to its answer.
        for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
            if (candidate->text() == button) {
                QTest::mouseClick(candidate, Qt::LeftButton);
                // The click has answered the dialog, so the remaining buttons are not looked at
                // any more.
                return;
            }
        }
        QFAIL("no such button");
    });
    QWidget window;
    QtWorkspaceDialogs dialogs(&window);
    if (question == QLatin1String("unsaved")) {
        QCOMPARE(int(dialogs.askUnsavedOnClose()), answer);
        QCOMPARE(text, QStringLiteral("Não foi possível salvar suas alterações."));
    } else {
        // Day, month and minute have one digit each, so the expected 09/03/2025 and 14:05 show the
        // leading zeros as well as the day standing before the month.
        const QDateTime when(QDate(2025, 3, 9), QTime(14, 5));
        QCOMPARE(int(dialogs.askRecoverUnsaved(when)), answer);
        QCOMPARE(text, QStringLiteral("Recuperar alterações não salvas de 09/03/2025 às 14:05?"));
    }
}

// Enter presses the default button, or the button that has the keyboard; deleting is never
// the default.
void TstQtWorkspaceDialogs::questions_enterPressesTheDefaultOrTheButton_data() {
    QTest::addColumn<QString>("question"); // "delete", "unsaved" or "recovery"
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("answer"); // for "delete": 1 when it deletes
    using U = WorkspaceDialogs::UnsavedAnswer;
    using R = WorkspaceDialogs::RecoveryAnswer;
    // The cancelling button has the keyboard at first, one Tab reaches the deleting one and a
    // second Tab leaves it again. The five rows together fix that order.
    QTest::newRow("delete: Enter cancels") << "delete"
                                           << "enter" << 0;
    QTest::newRow("delete: Tab, Enter deletes") << "delete"
                                                << "tab,enter" << 1;
    QTest::newRow("delete: Tab, Space deletes") << "delete"
                                                << "tab,space" << 1;
    // Escape cancels even while the deleting button has the keyboard.
    QTest::newRow("delete: Tab, Escape cancels") << "delete"
                                                 << "tab,escape" << 0;
    QTest::newRow("delete: Tab, Tab, Enter cancels") << "delete"
                                                     << "tab,tab,enter" << 0;
    QTest::newRow("unsaved: Enter saves elsewhere") << "unsaved"
                                                    << "enter" << int(U::SaveElsewhere);
    // One step back from the default reaches the button that quits, so leaving without saving
    // takes a deliberate move.
    QTest::newRow("unsaved: Shift+Tab, Enter quits")
        << "unsaved"
        << "backtab,enter" << int(U::QuitWithoutSaving);
    QTest::newRow("recovery: Enter recovers") << "recovery"
                                              << "enter" << int(R::Recover);
    QTest::newRow("recovery: Escape waits") << "recovery"
                                            << "escape" << int(R::Later);
}

void TstQtWorkspaceDialogs::questions_enterPressesTheDefaultOrTheButton() {
    QFETCH(QString, question);
    QFETCH(QString, keys);
    QFETCH(int, answer);
    QWidget window;
    // The keyboard goes to a dialog only once its window is active, so this test shows the parent
    // first and waits for the dialog too.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // The keys are sent one by one, and the control with the keyboard is looked up again each
        // time, since Tab has moved it.
        for (const QString& key : keys.split(QLatin1Char(','))) {
            // Where the dialog's keyboard is (the offscreen platform activates it late).
            QWidget* focus = dialog->focusWidget();
            if (!focus) {
                // Ends the dialog with a code that is neither accepted nor rejected before QFAIL
                // leaves the lambda; otherwise the question would go on waiting and the test would
                // hang.
                dialog->done(-2);
                QFAIL("no control of the dialog has the keyboard");
            }
            if (key == QLatin1String("tab")) {
                QTest::keyClick(focus, Qt::Key_Tab);
            } else if (key == QLatin1String("backtab")) {
                // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the modifier still
                // set.
                QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
            } else if (key == QLatin1String("space")) {
                QTest::keyClick(focus, Qt::Key_Space);
            } else if (key == QLatin1String("escape")) {
                QTest::keyClick(focus, Qt::Key_Escape);
            } else {
                QTest::keyClick(focus, Qt::Key_Return);
            }
        }
    });
    QtWorkspaceDialogs dialogs(&window);
    if (question == QLatin1String("delete")) {
        // The bool becomes 0 or 1 to share the answer column with the enums.
        QCOMPARE(int(dialogs.confirmDeleteProject(QStringLiteral("Casa"))), answer);
    } else if (question == QLatin1String("unsaved")) {
        QCOMPARE(int(dialogs.askUnsavedOnClose()), answer);
    } else {
        QCOMPARE(int(dialogs.askRecoverUnsaved(QDateTime::currentDateTime())), answer);
    }
}

// A new dialog needs a name here and a branch in the test below, where a name without a branch
// falls through to the failure message.
void TstQtWorkspaceDialogs::everyDialog_buttonsFitTheirText_data() {
    QTest::addColumn<QString>("dialog");
    for (const char* name :
         {"rename", "delete", "lastProject", "unsaved", "recovery", "export", "failure"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// Over the smallest main window, every button of every dialog is at least as wide as it asks
// to be, so no text is cut.
void TstQtWorkspaceDialogs::everyDialog_buttonsFitTheirText() {
    QFETCH(QString, dialog);
    QWidget window;
    // The tightest case: a dialog that takes its room from the main window has the least of it
    // here.
    window.resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList cut;
    // Stays -1 unless the lambda has found the dialog, which the check after the call relies on;
    // without it, a dialog that never appeared would count as having no cut text.
    int buttons = -1;
    QTimer::singleShot(0, this, [&] {
        auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(shown);
        buttons = 0;
        for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
            // A hidden button is not laid out, so its width says nothing.
            if (!button->isVisible()) {
                continue;
            }
            ++buttons;
            // Measured the way it is drawn, without the '&' of a shortcut. The larger of this and
            // the size hint counts, so a hint that is too small cannot hide a cut text.
            const int text =
                QFontMetrics(button->font()).size(Qt::TextShowMnemonic, button->text()).width();
            const int needed = std::max(button->sizeHint().width(), text);
            if (button->width() < needed) {
                // Collected instead of failing at once, so that the message names all narrow
                // buttons with both widths and the dialog still gets closed below.
                cut << QStringLiteral("%1: %2 < %3")
                           .arg(button->text())
                           .arg(button->width())
                           .arg(needed);
            }
        }
        shown->reject();
    });
    QtWorkspaceDialogs dialogs(&window);
    const QString name = QStringLiteral("Casa e jardim");
    // The answers are ignored, because each dialog is rejected as soon as its buttons have been
    // measured.
    if (dialog == QLatin1String("rename")) {
        dialogs.askProjectName(name);
    } else if (dialog == QLatin1String("delete")) {
        dialogs.confirmDeleteProject(name);
    } else if (dialog == QLatin1String("lastProject")) {
        dialogs.explainLastProject();
    } else if (dialog == QLatin1String("unsaved")) {
        dialogs.askUnsavedOnClose();
    } else if (dialog == QLatin1String("recovery")) {
        dialogs.askRecoverUnsaved(QDateTime(QDate(2025, 3, 9), QTime(14, 5)));
    } else if (dialog == QLatin1String("export")) {
        dialogs.askExportChoice(name);
    } else {
        dialogs.explainFailure(QStringLiteral("Exportar"), QStringLiteral("Disco cheio."));
    }
    QVERIFY(buttons >= 0);
    // Comparing the joined list with an empty text prints the offending buttons on failure.
    QCOMPARE(cut.join(QStringLiteral("; ")), QString());
}

void TstQtWorkspaceDialogs::userText_ampersandShownNotTakenAsShortcut_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text"); // a project's name, a file's name
    QTest::newRow("export scope, name") << "export"
                                        << "Casa & Vida";
    // Holds a single and a double '&'. To be drawn as typed, each one has to be doubled on the
    // button: "P&&D&&&&Co".
    QTest::newRow("export scope, letters") << "export"
                                           << "P&D&&Co";
    QTest::newRow("file notice, name") << "notice"
                                       << "Casa & Vida.qbxdb";
    QTest::newRow("file notice, letters") << "notice"
                                          << "R&D.sync-conflict.qbxdb";
}

// Where a user's text becomes a button's, its '&' shows as typed and grabs no shortcut key.
void TstQtWorkspaceDialogs::userText_ampersandShownNotTakenAsShortcut() {
    QFETCH(QString, where);
    QFETCH(QString, text);
    QString buttonText;
    if (where == QLatin1String("export")) {
        QTimer::singleShot(0, this, [&] {
            auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(shown);
            const QList<QRadioButton*> choices = shown->findChildren<QRadioButton*>();
            QVERIFY(!choices.isEmpty());
            // Relies on the project choice being the last radio button of the dialog; another one
            // added after it would be read instead.
            buttonText = choices.back()->text();
            shown->reject();
        });
        QWidget window;
        QtWorkspaceDialogs(&window).askExportChoice(text);
        QCOMPARE(drawnText(buttonText), QStringLiteral("Só o projeto \"%1\"").arg(text));
    } else {
        NoticeButton notice;
        notice.resize(800, 30);
        notice.setNotice(QStringLiteral("Alterações recuperadas de ") + text);
        buttonText = notice.text();
        // The button adds words of its own after the notice, so only the beginning is compared.
        // The blank at the end makes sure that the file's name stops where it should.
        QVERIFY(drawnText(buttonText)
                    .startsWith(QStringLiteral("Alterações recuperadas de ") + text +
                                QLatin1Char(' ')));
    }
    // A single '&' left in front of a letter would show up here as Alt and that letter.
    QCOMPARE(QKeySequence::mnemonic(buttonText), QKeySequence());
}

// Widgets need a QApplication, which this form of the main function creates.
QTEST_MAIN(TstQtWorkspaceDialogs)
#include "tst_qt_workspace_dialogs.moc"
