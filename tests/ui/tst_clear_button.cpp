#include "ui/accessible_role.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace quillbox;

namespace {

// The names of the field's clear buttons (Qt makes one tool button for it).
QStringList clearButtonNames(QLineEdit& field) {
    QStringList names;
    for (QToolButton* button : field.findChildren<QToolButton*>()) {
        names << button->accessibleName();
    }
    return names;
}

} // namespace

class TstClearButton : public QObject {
    Q_OBJECT

private slots:
    void hiddenField_getsItsNamedButtonWhenShownOrLater();
};

// A field that starts hidden has no clear button yet; it has one, named, as soon as it is
// shown, and one that is never shown gets it a moment later all the same.
void TstClearButton::hiddenField_getsItsNamedButtonWhenShownOrLater() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* shownSoon = new QLineEdit(&window);
    auto* neverShown = new QLineEdit(&window);
    layout->addWidget(shownSoon);
    layout->addWidget(neverShown);
    shownSoon->hide();
    neverShown->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    enableClearButtonSoon(shownSoon, QStringLiteral("Limpar busca"));
    enableClearButtonSoon(neverShown, QStringLiteral("Limpar"));
    QVERIFY(!shownSoon->isClearButtonEnabled());
    shownSoon->show();
    QVERIFY(shownSoon->isClearButtonEnabled());
    QCOMPARE(clearButtonNames(*shownSoon), QStringList{QStringLiteral("Limpar busca")});

    QVERIFY(!neverShown->isClearButtonEnabled());
    QTRY_VERIFY(neverShown->isClearButtonEnabled());
    QCOMPARE(clearButtonNames(*neverShown), QStringList{QStringLiteral("Limpar")});
}

QTEST_MAIN(TstClearButton)
#include "tst_clear_button.moc"
