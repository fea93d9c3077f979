#include "save_loop_document.h"

#include "core/records/note_model.h"
#include "core/storage/local_storage_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

using namespace quillbox;

namespace {

int setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The save held by a database file: its sequence number (0 when there is no file), or an
// explanation of why the file is not one whole save of the child.
struct Found {
    std::int64_t sequence = 0;
    QString problem;
};

Found inspect(const QString& path) {
    Found found;
    LocalStorageService service(path);
    const auto state = service.fileState();
    if (state == LocalStorageService::FileState::Missing) {
        return found;
    }
    if (state != LocalStorageService::FileState::Document) {
        found.problem = QStringLiteral("%1 does not read as a document").arg(path);
        return found;
    }
    try {
        const LoadedWorkspace loaded = service.loadWorkspaceSync();
        const QString name = QString::fromStdString(loaded.workspaceName.value_or(""));
        const std::int64_t n = saveloop::sequenceOf(name);
        found.sequence = n;
        if (n <= 0 || loaded.projects.size() != 1 ||
            loaded.projects[0].tasks.size() != saveloop::kTasks) {
            found.problem = QStringLiteral("%1: unexpected shape (name \"%2\")").arg(path, name);
            return found;
        }
        for (std::size_t k = 0; k < saveloop::kTasks; ++k) {
            if (QString::fromStdString(loaded.projects[0].tasks[k].title) !=
                saveloop::taskTitle(n, k)) {
                found.problem =
                    QStringLiteral("%1: task %2 is not from save %3").arg(path).arg(k).arg(n);
                return found;
            }
        }
        const auto& notes = loaded.notesRaw;
        if (notes.size() != 1 || notes[0].first != loaded.projects[0].id ||
            notes[0].second.size() != 1 ||
            QString::fromStdString(Note::fromJson(notes[0].second[0]).text) !=
                saveloop::noteText(n)) {
            found.problem = QStringLiteral("%1: the note is not from save %2").arg(path).arg(n);
        }
    } catch (const std::exception& error) {
        found.problem = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(error.what()));
    }
    return found;
}

} // namespace

class TstKillDuringSave : public QObject {
    Q_OBJECT

private slots:
    void sigkillWhileSaving_fileAlwaysHoldsTheLastCommittedSaveOrNewer();
};

// Kills a child that saves without pause at random moments, then checks what it left: the
// database file must read completely as one of the child's saves, never older than the last
// save the child reported as done, and nothing may be left that stops the next run saving.
void TstKillDuringSave::sigkillWhileSaving_fileAlwaysHoldsTheLastCommittedSaveOrNewer() {
    const int wantedKills = setting("QUILLBOX_KILL_TEST_KILLS", 150);
    const int budgetMs = setting("QUILLBOX_KILL_TEST_SECONDS", 75) * 1000;
    const int minimumKills = std::min(wantedKills, 100);
    const int fixedSeed = setting("QUILLBOX_KILL_TEST_SEED", 0);
    const quint32 seed = fixedSeed > 0 ? static_cast<quint32>(fixedSeed)
                                       : QRandomGenerator::global()->bounded(1u << 30) + 1;
    QRandomGenerator random(seed);
    qInfo("seed %u (QUILLBOX_KILL_TEST_SEED repeats this run)", seed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("work.qbxdb"));
    // QSaveFile's temporary files: the target's name and six random characters.
    const QRegularExpression temporary(QStringLiteral(R"(^work\.qbxdb(\.bak)?\.\w{6}$)"));

    std::int64_t inFile = 0; // the save the file holds now
    int kills = 0;
    int killsLeavingTemporary = 0;
    std::int64_t savesReported = 0;
    int killsAmidSaving = 0; // kills after the child had finished at least one save
    // The kill comes up to this long after the child reports it has loaded. It adapts, so
    // the kills keep landing among the saves in a fast build and a slow (sanitizer) one alike.
    quint32 maxDelayUs = 30000;
    QStringList temporaries;
    QElapsedTimer clock;
    clock.start();
    while (kills < wantedKills && clock.elapsed() < budgetMs) {
        QProcess child;
        child.setProgram(QStringLiteral(QUILLBOX_SAVE_LOOP));
        child.setArguments({path});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted(10000));
        QByteArray output;
        while (!output.contains('\n')) {
            QVERIFY2(child.waitForReadyRead(20000), "the child never reported that it loaded");
            output += child.readAllStandardOutput();
        }
        // The child found exactly what was checked after the previous kill.
        QCOMPARE(output.left(output.indexOf('\n')),
                 QByteArray("ready ") + QByteArray::number(inFile));

        QThread::usleep(random.bounded(maxDelayUs));
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                 qPrintable(QStringLiteral("the child stopped by itself: ") +
                            QString::fromUtf8(output)));
        ++kills;

        std::int64_t committed = inFile;
        int saves = 0;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("saved ")) {
                committed = std::max<std::int64_t>(committed, line.mid(6).toLongLong());
                ++saves;
            }
            QVERIFY2(!line.startsWith("failed"), line.constData());
        }
        savesReported += saves;
        killsAmidSaving += saves > 0 ? 1 : 0;
        if (saves == 0) {
            maxDelayUs = std::min(maxDelayUs * 2, 2000000u);
        } else if (saves > 6) {
            maxDelayUs = std::max(maxDelayUs / 2, 5000u);
        }

        const Found found = inspect(path);
        QVERIFY2(found.problem.isEmpty(), qPrintable(found.problem));
        // Never older than a save reported done; at most the one save that was in flight newer.
        QVERIFY2(found.sequence >= committed && found.sequence <= committed + 1,
                 qPrintable(QStringLiteral("file holds save %1, last committed %2")
                                .arg(found.sequence)
                                .arg(committed)));
        inFile = found.sequence;

        const Found backup = inspect(path + QStringLiteral(".bak"));
        QVERIFY2(backup.problem.isEmpty(), qPrintable(backup.problem));
        QVERIFY(backup.sequence <= inFile);

        for (const QString& entry : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            if (entry == QStringLiteral("work.qbxdb") ||
                entry == QStringLiteral("work.qbxdb.bak")) {
                continue;
            }
            QVERIFY2(temporary.match(entry).hasMatch(),
                     qPrintable(QStringLiteral("unexpected file ") + entry));
            if (!temporaries.contains(entry)) {
                temporaries << entry;
                ++killsLeavingTemporary;
            }
        }
    }
    qInfo("%d kills in %lld ms (%d after the child had saved), %lld saves committed, file ends "
          "at save %lld; %d kills left a temporary file behind",
          kills, static_cast<long long>(clock.elapsed()), killsAmidSaving,
          static_cast<long long>(savesReported), static_cast<long long>(inFile),
          killsLeavingTemporary);
    QVERIFY2(kills >= minimumKills,
             qPrintable(QStringLiteral("only %1 kills within the time budget").arg(kills)));
    QVERIFY2(killsAmidSaving * 2 >= kills, "most kills came before the child had saved anything");
}

QTEST_GUILESS_MAIN(TstKillDuringSave)
#include "tst_kill_during_save.moc"
