#include "fakes.h"
#include "running_app.h"

#include "features/notes/note_card.h"
#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/task_list_page.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

QString accessibleName(QObject* object) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
}

} // namespace

// What a screen reader is told about the controls that show only an icon or are painted.
class TstAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folders = std::make_unique<TempKnownFolders>(m_dir->path());
        m_app =
            std::make_unique<RunningApp>(ThemeMode::Dark, m_dir->filePath("w.qbxdb"), *m_folders);
        QVERIFY(m_app->showLoaded());
    }
    void cleanup() {
        m_app.reset();
        m_dir.reset();
    }

    void iconButtons_named_data() {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::newRow("rename workspace") << "renameWorkspaceButton"
                                          << "Renomear workspace";
        QTest::newRow("add project") << "addProjectButton"
                                     << "Novo projeto";
        QTest::newRow("note palette") << "paletteButton"
                                      << "Alterar cor da nota";
        QTest::newRow("note delete") << "deleteButton"
                                     << "Excluir nota";
        QTest::newRow("no colour") << "colorDot_ff252525"
                                   << "Sem cor";
        QTest::newRow("lime") << "colorDot_42ccff00"
                              << "Lima";
        QTest::newRow("aqua") << "colorDot_4200ffc8"
                              << "Água";
        QTest::newRow("lavender") << "colorDot_42b388ff"
                                  << "Lavanda";
    }
    void iconButtons_named() {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        if (!m_app->page().noteCanvas()) {
            m_app->controller().toggleNotesPanel();
        }
        m_app->controller().addNote();
        QTRY_VERIFY(m_app->page().noteCanvas());
        auto* button = m_app->page().findChild<QAbstractButton*>(objectName);
        QVERIFY(button);
        QCOMPARE(accessibleName(button), name);
    }

    void paintedRows_namedWithTheirState() {
        WorkspaceController& c = m_app->controller();
        c.renameProject(0, QStringLiteral("Alfa"));
        c.addTask();
        c.edit(c.currentTasks()[0].id, QStringLiteral("Comprar pão"));
        c.addTask();
        c.edit(c.currentTasks()[1].id, QStringLiteral("Integral"));
        c.indent(c.currentTasks()[1].id, 1);
        c.toggle(c.currentTasks()[1].id);

        auto* projects = m_app->page().sidebar()->findChild<ProjectListView*>();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(projects);
        QVERIFY(list);
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) {
            names << list->child(i)->text(QAccessible::Name);
        }
        QVERIFY2(names.contains(QStringLiteral("Alfa, 1/2")), qPrintable(names.join('|')));

        QAccessibleInterface* outline =
            QAccessible::queryAccessibleInterface(m_app->page().outline());
        QVERIFY(outline);
        QStringList rows;
        for (int i = 0; i < outline->childCount(); ++i) {
            QAccessibleInterface* row = outline->child(i);
            if (row->role() == QAccessible::ListItem) {
                rows << row->text(QAccessible::Name) + " / " + row->text(QAccessible::Description);
            }
        }
        QCOMPARE(rows,
                 QStringList({"Comprar pão / pendente, nível 0", "Integral / concluída, nível 1"}));
    }

    // The outline region shows when it holds the focus itself, and not once a row has it.
    void outlineRegion_showsItsFocus() {
        QWidget* outline = m_app->page().outline();
        auto* ring = outline->findChild<QWidget*>(QStringLiteral("focusRing"));
        QVERIFY(ring);
        // An empty outline takes the keyboard, so that Enter starts the first task.
        QTRY_VERIFY(outline->hasFocus());
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->geometry(), outline->rect());
        m_app->controller().addTask();
        QTRY_VERIFY(!outline->hasFocus());
        QVERIFY(!ring->isVisible());
        outline->setFocus(Qt::TabFocusReason);
        QVERIFY(ring->isVisible());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TempKnownFolders> m_folders;
    std::unique_ptr<RunningApp> m_app;
};

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
