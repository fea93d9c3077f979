// The permission bits of every file and folder the program writes, whatever the umask: its
// own files are private; a user's workspace keeps the mode the user gave it.

#include "fakes.h"
#include "test_files.h"

#include "app/window_state.h"
#include "core/storage/atomic_file.h"
#include "core/storage/config_service.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/recovery_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// The permission bits as octal text, without the file type: a regular file with st_mode 0100640
// gives "640". A path that cannot be examined gives "missing", which then shows up in the compared
// list instead of ending the test early.
QString modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("missing");
    }
    return QString::number(info.st_mode & 07777, 8);
}

// The project and task ids are the same on every call, so two requests with different titles are
// two versions of one task. The conflict case below depends on that.
SaveRequest oneTask(const std::string& title) {
    SaveRequest request;
    Project project("p", "P");
    project.tasks.emplace_back("a", title);
    request.projects.push_back(project);
    request.notesByProject = std::make_shared<const Json>(Json::object());
    return request;
}

// Finds a file whose full name is not known in advance. No match and several matches both give an
// empty path, which modeOf() reports as "missing", so a stray second copy fails the test as well.
QString onlyEntry(const QString& folder, const QString& pattern) {
    const QStringList found = QDir(folder).entryList({pattern}, QDir::Files);
    return found.size() == 1 ? folder + QLatin1Char('/') + found.first() : QString();
}

// Restores the umask of the test process.
class Umask {
public:
    // umask() sets the new mask and returns the old one in a single call, which is the only way it
    // offers to read it.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

} // namespace

class TstFileModes : public QObject {
    Q_OBJECT

private slots:
    void everyFileWritten_hasItsModeWhateverTheUmask_data();
    void everyFileWritten_hasItsModeWhateverTheUmask();
};

// 022 is a common default. 000 takes nothing away, so private files stay private only if the
// program asks for it; 077 takes away all group and other bits, so a 640 workspace keeps its mode
// only if it is set explicitly.
void TstFileModes::everyFileWritten_hasItsModeWhateverTheUmask_data() {
    QTest::addColumn<int>("umask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 077") << 077;
    QTest::newRow("umask 000") << 0;
}

// Records one line per file or folder and compares the whole list at the end. The order of the
// note() calls must therefore match the expected list, and one list serves all three umasks.
void TstFileModes::everyFileWritten_hasItsModeWhateverTheUmask() {
    QFETCH(int, umask);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Held in a local object so that the old mask comes back even when a QVERIFY below returns
    // early.
    const Umask mask(static_cast<mode_t>(umask));
    QStringList modes;
    const auto note = [&](const QString& what, const QString& path) {
        modes << what + QStringLiteral(": ") + modeOf(path);
    };

    // A new workspace in folders that do not exist yet.
    const QString fresh = dir.filePath(QStringLiteral("new/deeper/fresh.qbxdb"));
    // Neither "new" nor "new/deeper" exists yet, so this one save has to create both folders as
    // well as the file.
    LocalStorageService(fresh).saveSync(oneTask("x"));
    note(QStringLiteral("new workspace"), fresh);
    note(QStringLiteral("its new folder"), dir.filePath(QStringLiteral("new")));
    note(QStringLiteral("its new subfolder"), dir.filePath(QStringLiteral("new/deeper")));
    const QString empty = dir.filePath(QStringLiteral("made/empty.qbxdb"));
    QVERIFY(LocalStorageService::createEmptyDatabase(empty));
    note(QStringLiteral("new empty workspace"), empty);

    // Workspaces the user made, with modes of their own: kept, and the backup is private.
    for (const int userMode : {0600, 0640}) {
        const QString path = dir.filePath(QStringLiteral("user%1.qbxdb").arg(userMode, 0, 8));
        QVERIFY(writeBytes(path, R"({"projects":[]})"));
        // writeBytes() creates the file under the current umask, so the mode is set with chmod(),
        // which the umask does not affect.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(userMode)) == 0);
        // The workspace and its backup follow different rules: a 640 file stays 640 after the
        // save, while its .bak is 600.
        LocalStorageService(path).saveSync(oneTask("x"));
        note(QStringLiteral("saved %1 workspace").arg(userMode, 0, 8), path);
        note(QStringLiteral("its backup"), path + QStringLiteral(".bak"));

        // Unreadable: kept aside, and the file written in its place is as closed as it was.
        const QString damaged = dir.filePath(QStringLiteral("damaged%1.qbxdb").arg(userMode, 0, 8));
        QVERIFY(writeBytes(damaged, "QBXDB1:AAAA:damaged"));
        QVERIFY(::chmod(QFile::encodeName(damaged).constData(), static_cast<mode_t>(userMode)) ==
                0);
        // The file written here is a new one, yet it takes the mode of the one set aside: 640
        // stays 640 and does not fall back to the 600 of a new workspace.
        LocalStorageService(damaged).saveSync(oneTask("x"));
        note(QStringLiteral("written after a %1 file was kept aside").arg(userMode, 0, 8), damaged);
    }

    // A conflict copy: another writer changed the task this run changed too.
    const QString shared = dir.filePath(QStringLiteral("shared.qbxdb"));
    // The same service object makes every call on this file: having saved and loaded "base", it
    // has a common starting point when "theirs" and "ours" meet.
    const LocalStorageService sharedStorage(shared);
    sharedStorage.saveSync(oneTask("base"));
    sharedStorage.loadWorkspaceSync();
    QVERIFY(
        writeBytes(shared + QStringLiteral(".in"),
                   R"({"projects":[{"id":"p","name":"P","tasks":[{"id":"a","title":"theirs",)"
                   R"("completed":false,"indentLevel":0,"children":[]}]}],"notesByProject":{}})"));
    // The other writer's version is put in place as a whole, by rename. The old file is removed
    // first because QFile::rename() does not overwrite an existing one.
    QVERIFY(QFile::remove(shared) && QFile::rename(shared + QStringLiteral(".in"), shared));
    // All three titles differ, so the save must report a merge; without one there would be no
    // conflict copy to look at.
    QVERIFY(sharedStorage.saveSync(oneTask("ours")).merged);
    note(QStringLiteral("conflict copy"),
         onlyEntry(dir.path(), QStringLiteral("shared.qbxdb.conflict-*")));

    // Recovery files, their folders, and the program's own settings.
    const QString recoveryFolder = dir.filePath(QStringLiteral("appdata/recovery"));
    const QString recoveryFile = recovery::newPath(recoveryFolder, fresh);
    recovery::write(recoveryFile, fresh, oneTask("x"));
    note(QStringLiteral("recovery file"), recoveryFile);
    note(QStringLiteral("recovery folder"), recoveryFolder);
    // Discarding keeps the file: it is expected to turn up in the "discarded" subfolder, where the
    // next lines look for exactly one.
    QVERIFY(recovery::discard(recoveryFile));
    note(QStringLiteral("discarded folder"), recoveryFolder + QStringLiteral("/discarded"));
    note(QStringLiteral("discarded file"),
         onlyEntry(recoveryFolder + QStringLiteral("/discarded"), QStringLiteral("*.qbxdb")));
    TempKnownFolders folders(dir.filePath(QStringLiteral("home")));
    ConfigService(folders).saveDatabasePath(fresh);
    // A second ConfigService on the same folders gives the path, so the mode is read from where
    // the program would look for its settings.
    note(QStringLiteral("config"), ConfigService(folders).configFilePath());
    WindowState state;
    state.geometry = QRect(10, 10, 900, 600);
    QVERIFY(state.save(folders));
    note(QStringLiteral("window state"),
         QDir(folders.appSupportDir()).filePath(QString::fromLatin1(WindowState::kFileName)));

    // No entry depends on the umask. The only mode other than 600 for a file or 700 for a folder
    // is the 640 the user chose, both after a normal save and after the damaged file was replaced.
    const QStringList expected{
        QStringLiteral("new workspace: 600"),
        QStringLiteral("its new folder: 700"),
        QStringLiteral("its new subfolder: 700"),
        QStringLiteral("new empty workspace: 600"),
        QStringLiteral("saved 600 workspace: 600"),
        QStringLiteral("its backup: 600"),
        QStringLiteral("written after a 600 file was kept aside: 600"),
        QStringLiteral("saved 640 workspace: 640"),
        QStringLiteral("its backup: 600"),
        QStringLiteral("written after a 640 file was kept aside: 640"),
        QStringLiteral("conflict copy: 600"),
        QStringLiteral("recovery file: 600"),
        QStringLiteral("recovery folder: 700"),
        QStringLiteral("discarded folder: 700"),
        QStringLiteral("discarded file: 600"),
        QStringLiteral("config: 600"),
        QStringLiteral("window state: 600"),
    };
    QCOMPARE(modes, expected);
}

QTEST_MAIN(TstFileModes)
#include "tst_file_modes.moc"
