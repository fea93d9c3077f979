#include "fakes.h"
#include "reliability_support.h"

#include "app/main_window.h"
#include "app/quillbox_app.h"
#include "core/storage/file_thread.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

struct Running {
    Running(const QString& path, const KnownFolders& folders)
        : app(ThemeMode::Dark, path, folders, dialogs, window) {}
    WorkspaceController& controller() { return *app.controller(); }
    bool waitLoaded() {
        return QTest::qWaitFor([&] { return !app.controller()->document().isLoading(); }, 10000);
    }
    ScriptedDialogs dialogs;
    MainWindow window;
    QuillboxApp app;
};

} // namespace

class TstConcurrentSaves : public QObject {
    Q_OBJECT

private slots:
    void interleavedSavesOverTwoFiles_eachFileHoldsItsOwnLatestState();
};

// Theme toggles, autosaves, forced saves and database switches, hundreds of them in a random
// order with little or no time between them. Every file must end up holding exactly the last
// state its own screen saved, the theme mode last chosen while it was open, and nothing of
// the other file.
void TstConcurrentSaves::interleavedSavesOverTwoFiles_eachFileHoldsItsOwnLatestState() {
    constexpr int kSteps = 500;
    bool fixed = false;
    const quint32 seedSetting =
        static_cast<quint32>(qEnvironmentVariableIntValue("QUILLBOX_STRESS_SEED", &fixed));
    const quint32 seed = fixed ? seedSetting : QRandomGenerator::global()->generate();
    qInfo("seed %u (QUILLBOX_STRESS_SEED repeats this run)", seed);
    QRandomGenerator random(seed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TempKnownFolders folders(dir.path());
    const QString files[2] = {dir.filePath(QStringLiteral("a.qbxdb")),
                              dir.filePath(QStringLiteral("b.qbxdb"))};
    const QByteArray initial[2] = {
        R"({"projects":[{"id":"pa","name":"A"}],"themeMode":"dark","keep":"a"})",
        R"({"projects":[{"id":"pb","name":"B"}],"themeMode":"dark","keep":"b"})"};
    for (int f = 0; f < 2; ++f) {
        QVERIFY(writeBytes(files[f], initial[f]));
    }

    int current = 0;
    std::map<int, QString> expected; // file -> the state its screen saved last
    std::map<int, ThemeMode> theme{{0, ThemeMode::Dark}, {1, ThemeMode::Dark}};
    Running r(files[current], folders);
    QVERIFY(r.waitLoaded());
    int switches = 0;
    int toggles = 0;
    int forced = 0;
    for (int step = 0; step < kSteps; ++step) {
        WorkspaceController& c = r.controller();
        const QString tag = QStringLiteral("%1-%2").arg(QChar(u'a' + current)).arg(step);
        switch (random.bounded(9)) {
        case 0:
            r.app.toggleTheme();
            theme[current] = r.app.themeMode();
            ++toggles;
            break;
        case 1:
            c.addTask();
            break;
        case 2:
            if (!c.document().currentTasks().empty()) {
                const auto row =
                    random.bounded(static_cast<quint32>(c.document().currentTasks().size()));
                c.edit(c.document().currentTasks()[row].id, tag);
            }
            break;
        case 3:
            c.renameProject(0, tag);
            break;
        case 4:
            if (c.document().currentNotes().empty() || random.bounded(2) == 0) {
                c.addNote();
            }
            c.editNote(c.document().currentNotes().front().id, tag);
            break;
        case 5:
            r.dialogs.names.push_back(tag);
            c.renameWorkspace();
            break;
        case 6:
            c.session().forceSave();
            ++forced;
            break;
        case 7: {
            // The open command saves first and switches once that save is done.
            const int next = 1 - current;
            const int generation = r.app.generation();
            expected[current] = describeWorkspace(c);
            r.dialogs.openPaths.push_back(files[next]);
            c.session().openDatabase();
            QVERIFY(QTest::qWaitFor([&] { return r.app.generation() == generation + 1; }, 10000));
            QVERIFY(r.waitLoaded());
            // The theme job of the file just left must not pick up a toggle made in the other.
            FileThread(files[current]).wait();
            current = next;
            r.controller().session().setAutoSaveDelay(static_cast<int>(random.bounded(1, 8)));
            ++switches;
            break;
        }
        default:
            c.session().setAutoSaveDelay(static_cast<int>(random.bounded(1, 8)));
            break;
        }
        if (random.bounded(3) == 0) {
            QTest::qWait(static_cast<int>(random.bounded(4)));
        }
    }
    bool lastSaved = false;
    r.controller().session().forceSave([&](bool ok) { lastSaved = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(lastSaved, 10000);
    expected[current] = describeWorkspace(r.controller());
    r.app.shutdown();
    qInfo("%d steps: %d switches, %d theme toggles, %d forced saves", kSteps, switches, toggles,
          forced);

    for (int f = 0; f < 2; ++f) {
        const QString& path = files[f];
        if (expected.count(f) == 0) {
            QCOMPARE(readBytes(path), initial[f]); // never opened: never written
            continue;
        }
        QCOMPARE(describeStored(path), expected[f]);
        const auto root = LocalStorageService(path).readRoot();
        QVERIFY(root.has_value());
        QCOMPARE(rootdocument::themeModeOf(&*root), theme[f]);
        // The member only this file had is still there, untouched.
        QCOMPARE(root->value("keep", std::string()), std::string(f == 0 ? "a" : "b"));
        // The copy kept by the run's first save is the file as the run found it.
        QCOMPARE(readBytes(path + QStringLiteral(".bak")), initial[f]);
    }
    // Nothing else was written: no temporary file, nothing set aside.
    QCOMPARE(entriesOf(dir.path()),
             (QStringList{"a.qbxdb", "a.qbxdb.bak", "appdata", "b.qbxdb", "b.qbxdb.bak"}));
}

QTEST_MAIN(TstConcurrentSaves)
#include "tst_concurrent_saves.moc"
