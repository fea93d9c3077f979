// Two real processes type into one workspace file at the same time, each saving by its
// autosave; every save merges with what the other wrote. Afterwards the file holds every
// task either typed, once.

#include "test_files.h"

#include "core/storage/local_storage_service.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Walks depth first, each parent before its children. The pointers lead into the given Json, so it
// must outlive the list and stay unchanged. Anything but an array adds nothing.
void collectTasks(const Json& tasks, std::vector<const Json*>& into) {
    if (!tasks.is_array()) {
        return;
    }
    for (const Json& task : tasks) {
        into.push_back(&task);
        if (const auto children = task.find("children"); children != task.end()) {
            collectTasks(*children, into);
        }
    }
}

} // namespace

class TestTwoWriters : public QObject {
    Q_OBJECT

private slots:
    void bothWritersKeepEveryTaskTheyTyped() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("shared.qbxdb");
        QVERIFY(LocalStorageService::createEmptyDatabase(path));

        // An unset, non-numeric, zero or negative value falls back to 4000 ms.
        const int typingMs = qEnvironmentVariableIntValue("QUILLBOX_TWO_WRITERS_MS") > 0
                                 ? qEnvironmentVariableIntValue("QUILLBOX_TWO_WRITERS_MS")
                                 : 4000;
        const QStringList tags = {"A", "B"};
        std::vector<std::unique_ptr<QProcess>> writers;
        // Both processes are started in this loop and awaited in the next, so their typing can
        // overlap; waiting here for the first to finish would make them take turns.
        for (const QString& tag : tags) {
            auto writer = std::make_unique<QProcess>();
            writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer->start(QUILLBOX_TYPING_WRITER, {path, tag, QString::number(typingMs)});
            QVERIFY(writer->waitForStarted());
            writers.push_back(std::move(writer));
        }
        std::map<QString, int> typed;
        for (std::size_t i = 0; i < writers.size(); ++i) {
            // The 30 s on top of the typing time, 34 s in all by default, leave room for start-up
            // and the last saves.
            QVERIFY(writers[i]->waitForFinished(typingMs + 30'000));
            const QString output = QString::fromUtf8(writers[i]->readAllStandardOutput());
            const auto done = QRegularExpression("done (\\d+)").match(output);
            QVERIFY2(done.hasMatch(), qPrintable(output));
            typed[tags[int(i)]] = done.captured(1).toInt();
            QCOMPARE(writers[i]->exitCode(), 0);
        }

        const Json root = storedRoot(path);
        QVERIFY(root.is_object());
        std::vector<const Json*> tasks;
        for (const Json& project : root.at("projects")) {
            if (const auto list = project.find("tasks"); list != project.end()) {
                collectTasks(*list, tasks);
            }
        }
        std::set<std::string> ids;
        std::map<QString, int> titles;
        for (const Json* task : tasks) {
            // insert gives false in second for an id already seen, so a task doubled by a merge
            // fails here even if the copies differ in title.
            QVERIFY2(ids.insert(task->at("id").get<std::string>()).second, "an id twice");
            ++titles[QString::fromStdString(task->value("title", std::string()))];
        }
        for (const QString& tag : tags) {
            // With just a few tasks the two may hardly have saved over each other, and a pass
            // would show little.
            QVERIFY2(typed[tag] > 10, qPrintable(tag + " typed too little to tell"));
            // If A reports "done 12", the file must hold "A-0 escrito" to "A-11 escrito".
            // titles[title] creates a missing entry with 0, so a lost task is reported as 0 times.
            for (int k = 0; k < typed[tag]; ++k) {
                const QString title = QStringLiteral("%1-%2 escrito").arg(tag).arg(k);
                QVERIFY2(titles[title] == 1,
                         qPrintable(QStringLiteral("%1 is in the file %2 times")
                                        .arg(title)
                                        .arg(titles[title])));
                // Titles accounted for are taken out, so the loop after this one sees just what
                // neither writer reported typing.
                titles.erase(title);
            }
        }
        // Besides them only the new workspace's own empty first task may be there.
        for (const auto& [title, count] : titles) {
            QVERIFY2(title.isEmpty(), qPrintable("unexpected task: " + title));
        }
    }
};

QTEST_GUILESS_MAIN(TestTwoWriters)
#include "tst_two_writers.moc"
