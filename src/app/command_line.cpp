/*
 * Decides from the raw arguments whether the process opens a window or runs one command, and
 * carries out export, import and history. runCommandLine hands back nullopt for the window case;
 * otherwise it makes a console application, which the event loops below depend on, and passes the
 * arguments to runCommand. That parses the options and picks the command's function. Problems
 * found on the way travel as a thrown CommandFailure, which runCommand turns into one line on
 * standard error and an exit status. Loads and saves are asynchronous calls made to look
 * synchronous by a local event loop.
 */
#include "app/command_line.h"

#include "core/interchange/interchange_error.h"
#include "core/interchange/interchange_file.h"
#include "core/interchange/opml_format.h"
#include "core/records/record_error.h"
#include "core/storage/atomic_file.h"
#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_store.h"
#include "workspace/workspace_document.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace quillbox {

namespace {

using namespace interchange;

// 1 means the command was understood but could not be done, such as a missing workspace; 2 means
// the command line itself was wrong, such as an unknown format.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Goes to standard output for --help, and to standard error after a parse error. Both print it as
// it stands, so it has to end with a newline.
const char kUsage[] =
    "Usage: quillbox [FILE.qbxdb]\n"
    "       quillbox export FILE.qbxdb --format md|opml|txt [--project NAME] [-o OUT]\n"
    "                      [--version ID]\n"
    "       quillbox import FILE.qbxdb IN...\n"
    "       quillbox history FILE.qbxdb\n"
    "\n"
    "Quillbox, a keyboard-driven task outliner. Without a command it opens the workspace\n"
    "FILE.qbxdb, or the one used last, in its window.\n"
    "\n"
    "Commands:\n"
    "  export   write the workspace, or one project, as Markdown, OPML or plain text\n"
    "  import   add the projects of Markdown, OPML or text files to the workspace, as new\n"
    "           projects; the format of each file comes from its name or its content\n"
    "  history  list the kept versions of the workspace, newest first: id, local date and\n"
    "           time, device and how it came (saved, other-device, conflict-copy)\n"
    "\n"
    "Options:\n"
    "  -f, --format FORMAT  export format: md (Markdown), opml or txt (plain text)\n"
    "  -p, --project NAME   export only the project of that name (or id)\n"
    "  -o, --output OUT     write the export to OUT instead of standard output\n"
    "  --version ID         (export) export the kept version ID instead of the workspace\n"
    "  -h, --help           show this help and exit\n"
    "  -v, --version        show the version and exit\n";

// What a command stops at: a one-line message and the exit status.
struct CommandFailure {
    QString message;
    int status = kExitFailure;
};

// Throws rather than exits, so locals are destroyed on the way out and runCommandLine still gets
// to wait for the file threads. Being noreturn, it lets callers use an optional or a pointer right
// after the check that calls this.
[[noreturn]] void fail(const QString& message, int status = kExitFailure) {
    throw CommandFailure{message, status};
}

// Options of Qt's own that the window takes, with one dash or two.
bool isQtWindowOption(const QString& argument) {
    static const QStringList kOptions = {
        QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"),
        QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"),   QStringLiteral("qwindowtitle"),
        QStringLiteral("reverse"),       QStringLiteral("session"),
        QStringLiteral("display"),       QStringLiteral("geometry"),
        QStringLiteral("style"),         QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),   QStringLiteral("nograb"),
        QStringLiteral("dograb")};
    // Strips the dashes, then whatever follows "=": "--style=fusion" becomes "style=fusion" and
    // then "style", which is in the list. "-style" gives the same name, while "-h" gives "h",
    // which is not listed and so belongs to the commands.
    QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    name = name.section(QLatin1Char('='), 0, 0);
    return kOptions.contains(name);
}

// The workspace as LocalStorageService reads it, on the file's queue like every other read.
LoadedWorkspace loadWorkspace(const LocalStorageService& storage) {
    // The checks run from the most specific message to the least, so a missing file or a folder is
    // named as such before the content is judged.
    const QString& path = storage.filePath();
    const QFileInfo info(path);
    if (!info.exists()) {
        fail(QStringLiteral("no workspace at %1").arg(path));
    }
    if (info.isDir()) {
        fail(QStringLiteral("%1 is a folder, not a workspace").arg(path));
    }
    // A load reads an unreadable file as an empty workspace; here that is an error.
    if (storage.fileState() != LocalStorageService::FileState::Document) {
        fail(QStringLiteral("%1 cannot be read as a workspace").arg(path));
    }
    // The callback writes to result and loop by reference, so this frame has to stay alive until
    // it has run. exec() sees to that: it returns once the callback calls quit().
    QEventLoop loop;
    LoadResult result;
    storage.loadWorkspace(&loop, [&](LoadResult loaded) {
        result = std::move(loaded);
        loop.quit();
    });
    loop.exec();
    if (!result.workspace) {
        fail(QStringLiteral("%1 cannot be read: %2")
                 .arg(path, QString::fromStdString(result.error)));
    }
    // What is returned is the inside of an optional, which is not moved implicitly; without
    // std::move the whole workspace would be copied.
    return std::move(*result.workspace);
}

// The notes that read; a note that does not is left out of what is exported, with a word
// on standard error (the workspace file keeps it as it is).
NotesByProject notesOf(const NotesRaw& raw) {
    NotesRead read = readStoredNotes(raw);
    // One unread note gives "1 note could not be read and is left out", three give "3 notes could
    // not be read and are left out". The message stays off standard output, which may be carrying
    // the exported document.
    if (const std::size_t unread = read.unread.size(); unread > 0) {
        std::fprintf(stderr, "quillbox: %zu note%s could not be read and %s left out\n", unread,
                     unread == 1 ? "" : "s", unread == 1 ? "is" : "are");
    }
    return std::move(read.notes);
}

// A null wanted means no --project was given and returns everything. Otherwise the result holds
// exactly one project or the function throws, and runExport relies on that when it takes front().
// The name is compared exactly, including case, and wins over an id: the id is tried only when no
// name matches.
std::vector<Project> chosenProjects(std::vector<Project> projects, const QString& wanted,
                                    const QString& path) {
    if (wanted.isNull()) {
        return projects;
    }
    const std::string key = wanted.toStdString();
    std::vector<Project> byName;
    for (Project& project : projects) {
        if (project.name == key) {
            byName.push_back(std::move(project));
        }
    }
    if (byName.size() > 1) {
        // The path and the name go into a single arg() call, which fills both places at once. In
        // chained calls, a path containing "%3" would itself be taken for a placeholder.
        fail(QStringLiteral("%1 projects in %2 are named '%3'; give the project's id instead")
                 .arg(byName.size())
                 .arg(path, wanted));
    }
    if (byName.empty()) {
        // Projects are moved out of the list only on a name match, so when byName is empty the
        // list is still whole and can be searched again.
        for (Project& project : projects) {
            if (project.id == key) {
                byName.push_back(std::move(project));
                break;
            }
        }
    }
    if (byName.empty()) {
        fail(QStringLiteral("no project named '%1' in %2").arg(wanted, path));
    }
    return byName;
}

// Canonical paths resolve symbolic links and "..", so two spellings of one file compare equal. For
// a missing file the canonical path is empty, hence the exists() checks: without them two missing
// files would count as the same. An output that does not exist yet is therefore never the
// workspace.
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo infoA(a);
    const QFileInfo infoB(b);
    return infoA.exists() && infoB.exists() &&
           infoA.canonicalFilePath() == infoB.canonicalFilePath();
}

// Where the workspace's versions are kept; fails when there is no such store.
std::shared_ptr<VersionStore> storeOf(const LocalStorageService& storage) {
    std::shared_ptr<VersionStore> versions = storage.versionStore();
    if (!versions || !QFileInfo(versions->folder()).isDir()) {
        fail(QStringLiteral("no versions are kept on this device (no version store)"));
    }
    return versions;
}

// One kept version of the workspace, as a load gives it.
LoadedWorkspace keptVersionOf(const LocalStorageService& storage, const QString& id) {
    const QString& path = storage.filePath();
    const QFileInfo info(path);
    // Unlike loadWorkspace, this asks only that the file exists, not that it reads as a workspace,
    // so a damaged file is not turned away here when one of its versions is wanted.
    if (!info.exists() || info.isDir()) {
        fail(QStringLiteral("no workspace at %1").arg(path));
    }
    // Called for its check alone; the result is dropped. It lets a device without a store be told
    // apart from an id that is not kept.
    storeOf(storage);
    std::optional<LoadedWorkspace> kept = storage.keptVersionSync(id.toStdString());
    if (!kept) {
        fail(QStringLiteral("no version '%1' of %2 is kept (see quillbox history %2)")
                 .arg(id, path));
    }
    return std::move(*kept);
}

int runHistory(const QCommandLineParser& parser) {
    const QStringList positional = parser.positionalArguments();
    // The command word is itself the first positional argument, so two means "history" and one
    // file, and the path is at index 1.
    if (positional.size() != 2) {
        fail(QStringLiteral("history takes one workspace file"), kExitUsage);
    }
    const QString path = positional[1];
    const LocalStorageService storage(path);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        fail(QStringLiteral("no workspace at %1").arg(path));
    }
    if (storage.fileState() != LocalStorageService::FileState::Document) {
        fail(QStringLiteral("%1 cannot be read as a workspace").arg(path));
    }
    storeOf(storage);
    // Printed below in the order it comes, with no sorting here; the help text promises newest
    // first, so historySync has to deliver that.
    const std::vector<KeptVersion> versions = storage.historySync();
    if (versions.empty()) {
        fail(QStringLiteral("no versions of %1 are kept").arg(path));
    }
    // Tab-separated: id, local date and time, device ("-" when unknown), origin.
    for (const KeptVersion& version : versions) {
        const QString when = QDateTime::fromMSecsSinceEpoch(version.keptAtMs)
                                 .toLocalTime()
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        std::printf("%s\t%s\t%s\t%s\n", version.revision.c_str(), qPrintable(when),
                    version.device.isEmpty() ? "-" : qPrintable(version.device),
                    originName(version.origin));
    }
    // printf only fills a buffer, so a full disk may show up first at the flush. Without this
    // check a cut-off listing could end with status 0.
    if (std::fflush(stdout) != 0) {
        fail(QStringLiteral("cannot write to standard output"));
    }
    return 0;
}

// Everything that can be judged from the command line is checked before the workspace is read, so
// a mistyped format fails at once with status 2.
int runExport(const QCommandLineParser& parser, const QCommandLineOption& format,
              const QCommandLineOption& project, const QCommandLineOption& output,
              const QCommandLineOption& keptVersion) {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2) {
        fail(QStringLiteral("export takes one workspace file"), kExitUsage);
    }
    if (!parser.isSet(format)) {
        fail(QStringLiteral("export needs --format md, opml or txt"), kExitUsage);
    }
    const std::optional<Format> chosen = formatFromName(parser.value(format));
    if (!chosen) {
        fail(QStringLiteral("unknown format '%1' (md, opml or txt)").arg(parser.value(format)),
             kExitUsage);
    }
    const QString path = positional[1];
    const QString out = parser.value(output);
    // Has to come before any writing: the export would otherwise replace the workspace with, say,
    // its own Markdown text.
    if (!out.isEmpty() && sameFile(out, path)) {
        fail(QStringLiteral("%1 is the workspace itself; choose another output").arg(out));
    }

    // Each temporary service lives until the end of the full expression, so it outlasts the call
    // that uses it, and the workspace comes back by value.
    LoadedWorkspace workspace =
        parser.isSet(keptVersion)
            ? keptVersionOf(LocalStorageService(path), parser.value(keptVersion))
            : loadWorkspace(LocalStorageService(path));
    // Stays null when the option is absent, which chosenProjects and the title below both read as
    // "the whole workspace".
    const QString wanted = parser.isSet(project) ? parser.value(project) : QString();
    const std::vector<Project> projects =
        chosenProjects(std::move(workspace.projects), wanted, path);
    OpmlHead head;
    // The title is the chosen project's name, else the workspace's name, else the file name
    // without its last suffix: "plans.2.qbxdb" gives "plans.2". Only workspace.projects was moved
    // from above, so the name and the notes can still be read.
    head.title = !wanted.isNull()          ? projects.front().name
                 : workspace.workspaceName ? *workspace.workspaceName
                                           : QFileInfo(path).completeBaseName().toStdString();
    head.dateCreated = opmlDate(QDateTime::currentDateTimeUtc());
    const std::string document =
        exportDocument(*chosen, projects, notesOf(workspace.notesRaw), head);

    // An empty --output counts as none, and the document goes to standard output.
    if (!out.isEmpty()) {
        try {
            writeFileAtomically(out, QByteArray::fromStdString(document));
        } catch (const StorageError& error) {
            fail(QString::fromStdString(error.what()));
        }
        return 0;
    }
    // Written by length, so a null character would not end it early. Both a short write and a
    // failed flush count as failure.
    if (std::fwrite(document.data(), 1, document.size(), stdout) != document.size() ||
        std::fflush(stdout) != 0) {
        fail(QStringLiteral("cannot write to standard output"));
    }
    return 0;
}

int runImport(const QCommandLineParser& parser) {
    const QStringList positional = parser.positionalArguments();
    // Three is the least that makes sense: the command word, the workspace and one input. The
    // inputs start at index 2.
    if (positional.size() < 3) {
        fail(QStringLiteral("import takes a workspace file and at least one file to import"),
             kExitUsage);
    }
    const QString path = positional[1];
    // Every input is read before the workspace is touched: one unreadable file adds nothing.
    std::vector<ImportedProject> imported;
    for (qsizetype i = 2; i < positional.size(); ++i) {
        try {
            for (ImportedProject& one : importFile(positional[i])) {
                imported.push_back(std::move(one));
            }
        } catch (const InterchangeError& error) {
            fail(QString::fromStdString(error.what()));
        }
    }

    const LocalStorageService storage(path);
    LoadedWorkspace workspace = loadWorkspace(storage);
    SaveRequest request;
    request.projects = std::move(workspace.projects);
    Json notes = Json::object();
    // The notes already there go back as the raw JSON they were loaded as, without passing through
    // Note, so one that cannot be read is not dropped at this step.
    for (auto& [projectId, objects] : workspace.notesRaw) {
        notes[projectId] = Json(std::move(objects));
    }
    std::size_t tasks = 0;
    std::size_t noteCount = 0;
    for (ImportedProject& one : imported) {
        if (!one.notes.empty()) {
            Json list = Json::array();
            for (const Note& note : one.notes) {
                list.push_back(note.toJson());
            }
            // Assignment replaces any list already under that id, so an imported project must
            // carry an id that no project in the workspace has.
            notes[one.project.id] = std::move(list);
        }
        // Counted before the project is moved into the request below; afterwards its task list
        // could no longer be relied on. Imported projects are appended, so the existing ones keep
        // their places in front.
        tasks += one.project.tasks.size();
        noteCount += one.notes.size();
        request.projects.push_back(std::move(one.project));
    }
    request.notesByProject = std::make_shared<const Json>(std::move(notes));

    QEventLoop loop;
    SaveResult saved;
    // As in loadWorkspace, the callback fills a local by reference and exec() holds the frame
    // until it has run. The success message is printed only once the save has reported back.
    storage.saveProjects(std::move(request), &loop, [&](SaveResult result) {
        saved = std::move(result);
        loop.quit();
    });
    loop.exec();
    if (!saved.ok) {
        fail(QStringLiteral("cannot save %1: %2").arg(path, saved.error));
    }
    std::printf("Imported %zu project%s (%zu task%s, %zu note%s) into %s\n", imported.size(),
                imported.size() == 1 ? "" : "s", tasks, tasks == 1 ? "" : "s", noteCount,
                noteCount == 1 ? "" : "s", qPrintable(path));
    return 0;
}

int runCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    // After "export", --version names a kept version to export; elsewhere it asks for the
    // program's version.
    const bool exporting = arguments.value(1) == QStringLiteral("export");
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    // Two options cannot share a name in one parser, so for an export the long name is given up
    // here and taken by keptVersion, while -v still prints the program's version.
    const QCommandLineOption version(
        exporting ? QStringList{QStringLiteral("v")}
                  : QStringList{QStringLiteral("v"), QStringLiteral("version")},
        {});
    const QCommandLineOption keptVersion(QStringLiteral("version"), {}, QStringLiteral("ID"));
    const QCommandLineOption format({QStringLiteral("f"), QStringLiteral("format")}, {},
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption project({QStringLiteral("p"), QStringLiteral("project")}, {},
                                     QStringLiteral("NAME"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, {},
                                    QStringLiteral("OUT"));
    parser.addOptions({help, version, format, project, output});
    if (exporting) {
        parser.addOption(keptVersion);
    }
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "quillbox: %s\n%s", qPrintable(parser.errorText()), kUsage);
        return kExitUsage;
    }
    // Help and version are answered before the command is looked at, so "quillbox export --help"
    // works without a file.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("quillbox %s\n", QUILLBOX_VERSION);
        return 0;
    }
    try {
        const QString command = parser.positionalArguments().value(0);
        if (command == QStringLiteral("export")) {
            return runExport(parser, format, project, output, keptVersion);
        }
        if (command == QStringLiteral("history")) {
            // One parser knows the options of all commands, so parsing accepts "history --format
            // md". The commands that have no use for these options refuse them by hand instead of
            // ignoring them.
            if (parser.isSet(format) || parser.isSet(project) || parser.isSet(output)) {
                fail(QStringLiteral("history takes no --format, --project or --output"),
                     kExitUsage);
            }
            return runHistory(parser);
        }
        if (command == QStringLiteral("import")) {
            if (parser.isSet(format) || parser.isSet(project) || parser.isSet(output)) {
                fail(QStringLiteral("import takes no --format, --project or --output"), kExitUsage);
            }
            return runImport(parser);
        }
        // fail() does not return, so every path through the try block returns or throws. "quillbox
        // -f md" ends up here with an empty command.
        fail(command.isEmpty() ? QStringLiteral("options need a command: export, import or history")
                               : QStringLiteral("unknown command '%1'").arg(command),
             kExitUsage);
    } catch (const CommandFailure& failure) {
        // CommandFailure does not derive from std::exception, so it needs a handler of its own,
        // which also keeps its chosen status. Other exceptions end with status 1.
        std::fprintf(stderr, "quillbox: %s\n", qPrintable(failure.message));
        return failure.status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillbox: %s\n", error.what());
        return kExitFailure;
    }
}

} // namespace

// Looks at the first argument only. "work.qbxdb" and "-style" open the window; "export" and "-v"
// do not. A lone "-" is too short to be an option and is taken as a file name. An unknown option
// goes to the command side, where the parser can report it.
bool startsWindow(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        return true;
    }
    const QString& first = arguments.first();
    if (first == QStringLiteral("export") || first == QStringLiteral("import") ||
        first == QStringLiteral("history")) {
        return false;
    }
    if (first.size() > 1 && first.startsWith(QLatin1Char('-'))) {
        return isQtWindowOption(first);
    }
    return true;
}

// Returns nullopt when the window should open, and no application object has been made by then.
// That matters because Qt allows one per process at a time, and the window needs a different kind.
std::optional<int> runCommandLine(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (startsWindow(arguments)) {
        return std::nullopt;
    }
    // The console kind of application needs no display, yet provides the event loop support that
    // loading and saving wait on.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    // Failures come back as a status instead of escaping as exceptions, so the wait below also
    // happens after a command that failed.
    const int status = runCommand(QCoreApplication::arguments());
    // What the files' threads still have to do (keeping the versions a save wrote) is done
    // before the process goes.
    FileThread::waitForAll();
    return status;
}

} // namespace quillbox
