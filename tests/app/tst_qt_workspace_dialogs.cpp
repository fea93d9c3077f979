#include "app/qt_translations.h"
#include "app/qt_workspace_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace quillbox;

// The real one-line name dialog. The project dialogs are driven through the sidebar's tests.
class TstQtWorkspaceDialogs : public QObject {
    Q_OBJECT
private slots:
    void renameDialog_enterKeepsTextSaveStrips_data();
    void renameDialog_enterKeepsTextSaveStrips();
    void openDialog_startsInTheWorkspaceFolder();
    void qtTranslations_portuguese();
};

void TstQtWorkspaceDialogs::renameDialog_enterKeepsTextSaveStrips_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<QString>("result");
    QTest::newRow("enter keeps blanks") << "  word  "
                                        << "enter" << true << "  word  ";
    QTest::newRow("save strips") << "  word  "
                                 << "save" << true << "word";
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
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Renomear workspace"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("old"));
        field->setText(typed);
        if (how == QLatin1String("enter")) {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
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
    QCOMPARE(answer.has_value(), hasResult);
    if (hasResult) {
        QCOMPARE(*answer, result);
    }
}

void TstQtWorkspaceDialogs::openDialog_startsInTheWorkspaceFolder() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QString shown;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        shown = dialog->directory().absolutePath();
        dialog->reject();
    });
    QWidget window;
    QtWorkspaceDialogs dialogs(&window);
    QCOMPARE(dialogs.askOpenDatabasePath(folder + QStringLiteral("/work.qbxdb")), std::nullopt);
    QCOMPARE(shown, folder);
}

// Qt's own texts, such as a text field's context menu, next to the Portuguese interface.
void TstQtWorkspaceDialogs::qtTranslations_portuguese() {
    QVERIFY(installQtTranslations());
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Desfazer"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Abrir"));
}

QTEST_MAIN(TstQtWorkspaceDialogs)
#include "tst_qt_workspace_dialogs.moc"
