/*
 * Checks the command line at two levels: startsWindow() is called directly with argument lists,
 * and the built program is started as a child process in a temporary folder. The table-driven runs
 * each build a fresh workspace through LocalStorageService, start the program once and check its
 * exit code, output and files. The history test instead starts it several times in one folder,
 * because later commands must find the versions that earlier imports kept. Expected exit codes
 * follow one scheme: 0 for success, 1 when the work itself fails, 2 when the arguments are wrong.
 */
#include "app/command_line.h"
#include "core/storage/local_storage_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillbox;

namespace {

// A file that cannot be opened reads the same as an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content. The helper has to return void, because QVERIFY records a failure
// and then leaves the function with a bare return.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The exact Markdown expected for the workspace that binary_withoutDisplay() saves, so the two
// must change together. Nesting becomes two spaces of indent, Home's note becomes a quote, the
// angle brackets are escaped but the ampersand is not, and the empty Twin projects still get their
// headings.
const char kWorkspaceMarkdown[] = "# Home\n\n- [ ] A\n  - [x] B\n\n> hi\n\n"
                                  "# Work\n\n- [ ] Écrire & \\<relire\\>\n\n# Twin\n\n# Twin\n";

} // namespace

// Qt Test runs a slot named X_data first and then calls X once for each row it added, so every
// binary_withoutDisplay() row gets its own folder and its own process.
class TstCommandLine : public QObject {
    Q_OBJECT

private slots:
    void startsWindow_onlyForTheWindowsArguments_data();
    void startsWindow_onlyForTheWindowsArguments();
    void binary_withoutDisplay_data();
    void binary_withoutDisplay();
    void history_listsKeptVersionsAndExportsOne();
};

void TstCommandLine::startsWindow_onlyForTheWindowsArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window");
    QTest::newRow("none") << QStringList{} << true;
    // The first argument decides: a leading workspace path opens the window even with --help
    // behind it, while --help alone does not. The upper-case suffix shows that letter case does
    // not matter here.
    QTest::newRow("database path") << QStringList{"notes.QBXDB", "--help"} << true;
    QTest::newRow("any other path, as before") << QStringList{"notes.txt"} << true;
    // Options meant for Qt itself must not be taken for unknown command-line options, which would
    // end the start without a window.
    QTest::newRow("Qt's -platform") << QStringList{"-platform", "offscreen"} << true;
    QTest::newRow("Qt's --style=") << QStringList{"--style=fusion"} << true;
    QTest::newRow("export") << QStringList{"export", "w.qbxdb"} << false;
    // The command word is enough, even with its operands missing, so the error can be reported on
    // the command line.
    QTest::newRow("import") << QStringList{"import"} << false;
    QTest::newRow("history") << QStringList{"history", "w.qbxdb"} << false;
    QTest::newRow("--help") << QStringList{"--help"} << false;
    QTest::newRow("-v") << QStringList{"-v"} << false;
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false;
}

void TstCommandLine::startsWindow_onlyForTheWindowsArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);
    QCOMPARE(startsWindow(arguments), window);
}

void TstCommandLine::binary_withoutDisplay_data() {
    // "@" stands for the temporary folder, which holds work.qbxdb (projects Home, Work, Twin,
    // Twin), broken.qbxdb (not a workspace), in.md (one project), in.opml (two) and bad.opml.
    QTest::addColumn<QStringList>("arguments");
    // In the rows below, 2 marks arguments that make no sense by themselves, such as an unknown
    // format, and 1 marks a sensible request that could not be carried out, such as a missing
    // workspace.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");       // the whole standard output, as a pattern
    QTest::addColumn<QString>("err");       // the whole standard error, as a pattern
    QTest::addColumn<int>("projectsAfter"); // in work.qbxdb; 0: the file must be unchanged
    QTest::addColumn<QString>("file");      // a file the run writes, and its content
    QTest::addColumn<QString>("fileContent");

    // [\s\S]* takes the rest of the help text, since a plain dot would stop at the first line
    // break.
    const QString usage = "Usage: quillbox \\[FILE\\.qbxdb\\][\\s\\S]*";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "" << 0 << ""
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "quillbox \\d+\\.\\d+\\.\\d+\n"
                               << "" << 0 << ""
                               << "";
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << 2 << ""
        << "quillbox: Unknown option 'frobnicate'\\.\n" + usage << 0 << ""
        << "";
    QTest::newRow("unknown option after a command")
        << QStringList{"export", "@/work.qbxdb", "-f", "md", "-x"} << 2 << ""
        << "quillbox: Unknown option 'x'\\.\n" + usage << 0 << ""
        << "";
    QTest::newRow("options without a command")
        << QStringList{"-f", "md"} << 2 << ""
        << "quillbox: options need a command: export, import or history\n"
        << 0 << ""
        << "";

    // Escaping turns the expected Markdown into a literal pattern, so this row compares the
    // complete output character for character.
    QTest::newRow("export md to standard output")
        << QStringList{"export", "@/work.qbxdb", "--format", "md"} << 0
        << QRegularExpression::escape(QString::fromUtf8(kWorkspaceMarkdown)) << "" << 0 << ""
        << "";
    // The upper-case format name must be accepted. The title comes from the workspace's name and
    // _note from Home's note. Unlike the output patterns, the file pattern may match anywhere in
    // the content.
    QTest::newRow("export opml to a file")
        << QStringList{"export", "@/work.qbxdb", "-f", "OPML", "-o", "@/out.opml"} << 0 << ""
        << "" << 0 << "@/out.opml"
        << "<title>Work space</title>[\\s\\S]*<outline text=\"Home\" _note=\"hi\">";
    // Text output indents with one tab per level and marks only finished tasks. As the pattern
    // covers the whole output, it also shows that neither the project's name nor its note is
    // written.
    QTest::newRow("export one project as text, by name")
        << QStringList{"export", "@/work.qbxdb", "--format=txt", "--project", "Home"} << 0
        << "A\n\t\\[x\\] B\n"
        << "" << 0 << ""
        << "";
    QTest::newRow("export one project, by id")
        << QStringList{"export", "@/work.qbxdb", "-f", "md", "-p", "p2"} << 0 << "# Work\n[\\s\\S]*"
        << "" << 0 << ""
        << "";
    QTest::newRow("unknown project")
        << QStringList{"export", "@/work.qbxdb", "-f", "md", "-p", "Nope"} << 1 << ""
        << "quillbox: no project named 'Nope' in @/work\\.qbxdb\n"
        << 0 << ""
        << "";
    // A name shared by p3 and p4 is refused, not settled by taking the first match, and the
    // message points to the id, which is accepted in the same option.
    QTest::newRow("two projects of that name")
        << QStringList{"export", "@/work.qbxdb", "-f", "md", "-p", "Twin"} << 1 << ""
        << "quillbox: 2 projects in @/work\\.qbxdb are named 'Twin'; give the project's id "
           "instead\n"
        << 0 << ""
        << "";
    QTest::newRow("unknown format")
        << QStringList{"export", "@/work.qbxdb", "-f", "docx"} << 2 << ""
        << "quillbox: unknown format 'docx' \\(md, opml or txt\\)\n"
        << 0 << ""
        << "";
    QTest::newRow("no format") << QStringList{"export", "@/work.qbxdb"} << 2 << ""
                               << "quillbox: export needs --format md, opml or txt\n"
                               << 0 << ""
                               << "";
    QTest::newRow("missing workspace")
        << QStringList{"export", "@/none.qbxdb", "-f", "md"} << 1 << ""
        << "quillbox: no workspace at @/none\\.qbxdb\n"
        << 0 << ""
        << "";
    QTest::newRow("unreadable workspace")
        << QStringList{"export", "@/broken.qbxdb", "-f", "md"} << 1 << ""
        << "quillbox: @/broken\\.qbxdb cannot be read as a workspace\n"
        << 0 << ""
        << "";
    // Exporting over the source would replace the workspace with Markdown, so the 0 for
    // projectsAfter matters here: the file must keep its exact bytes.
    QTest::newRow("output onto the workspace")
        << QStringList{"export", "@/work.qbxdb", "-f", "md", "-o", "@/work.qbxdb"} << 1 << ""
        << "quillbox: @/work\\.qbxdb is the workspace itself; choose another output\n"
        << 0 << ""
        << "";
    QTest::newRow("output into a missing folder")
        << QStringList{"export", "@/work.qbxdb", "-f", "md", "-o", "@/no/out.md"} << 1 << ""
        << "quillbox: cannot write @/no/out\\.md: [^\n]+\n"
        << 0 << ""
        << "";

    // The workspace's 4 projects plus 1 from in.md and 2 from in.opml make 7. The 3 tasks are
    // "from markdown", "x" and "y", and the 1 note is the one on "One". The backup is only checked
    // for existence, as no content is given.
    QTest::newRow("import two files")
        << QStringList{"import", "@/work.qbxdb", "@/in.md", "@/in.opml"} << 0
        << "Imported 3 projects \\(3 tasks, 1 note\\) into @/work\\.qbxdb\n"
        << "" << 7 << "@/work.qbxdb.bak"
        << "";
    // in.md is readable and comes first, yet it must not be added either: an import takes all of
    // its files or none.
    QTest::newRow("import with one unreadable file adds nothing")
        << QStringList{"import", "@/work.qbxdb", "@/in.md", "@/bad.opml"} << 1 << ""
        << "quillbox: @/bad\\.opml: not a readable OPML file: line 1: [^\n]+\n"
        << 0 << ""
        << "";
    QTest::newRow("import a missing file")
        << QStringList{"import", "@/work.qbxdb", "@/gone.md"} << 1 << ""
        << "quillbox: cannot read @/gone\\.md: [^\n]+\n"
        << 0 << ""
        << "";
    QTest::newRow("import into a missing workspace")
        << QStringList{"import", "@/none.qbxdb", "@/in.md"} << 1 << ""
        << "quillbox: no workspace at @/none\\.qbxdb\n"
        << 0 << ""
        << "";
    QTest::newRow("import nothing") << QStringList{"import", "@/work.qbxdb"} << 2 << ""
                                    << "quillbox: import takes a workspace file and at least one "
                                       "file to import\n"
                                    << 0 << ""
                                    << "";
}

void TstCommandLine::binary_withoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, projectsAfter);
    QFETCH(QString, file);
    QFETCH(QString, fileContent);

    QTemporaryDir dir;
    const QString root = dir.path();
    const QString workspace = dir.filePath("work.qbxdb");
    {
        SaveRequest request;
        // Each task is given as id, text, done flag and nesting level, so B is a finished task one
        // level below A.
        request.projects = {Project("p1", "Home", {{"a", "A", false, 0}, {"b", "B", true, 1}}),
                            Project("p2", "Work", {{"c", "Écrire & <relire>", false, 0}}),
                            Project("p3", "Twin"), Project("p4", "Twin")};
        // Notes are keyed by project id. Only p1 has one, which is the base for the notes count
        // after an import.
        request.notesByProject = std::make_shared<const Json>(
            Json::parse(R"({"p1":[{"id":"n","text":"hi","color":null}]})"));
        request.workspaceName = "Work space";
        LocalStorageService(workspace).saveSync(request);
    }
    // This has the tag and three pieces of an envelope, but the pieces are no valid IV and
    // ciphertext, so the program has to report a file it cannot read.
    writeFile(dir.filePath("broken.qbxdb"), "QBXDB1:not:base64");
    writeFile(dir.filePath("in.md"), "- [ ] from markdown\n");
    // Top-level outlines stand for projects and the outlines inside them for tasks.
    writeFile(dir.filePath("in.opml"),
              "<opml><body><outline text=\"One\" _note=\"n\"><outline "
              "text=\"x\" _complete=\"true\"/></outline><outline "
              "text=\"Two\"><outline text=\"y\"/></outline></body></opml>");
    writeFile(dir.filePath("bad.opml"), "<opml><body><outline>");
    // Taken after the workspace is saved and before the program starts, so any later difference
    // comes from the program.
    const QByteArray before = readFile(workspace);

    // Arguments get the plain folder path, while the patterns further down get it escaped for use
    // in a regular expression.
    for (QString& argument : arguments) {
        argument.replace('@', root);
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no platform or display named, a command that tried to open a window could not rely on
    // one from the surrounding session.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(name);
    }
    environment.insert("HOME", root);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root);
    process.start(QStringLiteral(QUILLBOX_BINARY), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(process.readAllStandardError());

    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, qPrintable(stdErr));
    // The folder's path is escaped because it may hold characters special to a regular expression.
    // Anchoring makes the pattern cover the whole text, so an empty pattern accepts no output at
    // all and stray warnings fail the row.
    const auto matches = [&](const QString& pattern, const QString& text) {
        QString expanded = pattern;
        expanded.replace('@', QRegularExpression::escape(root));
        return QRegularExpression(QRegularExpression::anchoredPattern(expanded))
            .match(text)
            .hasMatch();
    };
    QVERIFY2(matches(out, stdOut), qPrintable(stdOut));
    QVERIFY2(matches(err, stdErr), qPrintable(stdErr));

    if (projectsAfter == 0) {
        QCOMPARE(readFile(workspace), before);
    } else {
        // Loading the file through the service shows that what the program wrote can be opened
        // again, not merely that it changed.
        LocalStorageService storage(workspace);
        const LoadedWorkspace after = storage.loadWorkspaceSync();
        QCOMPARE(int(after.projects.size()), projectsAfter);
        // Home still comes first, so imported projects do not go in front of the existing ones.
        QCOMPARE(after.projects.front().name, std::string("Home"));
        QCOMPARE(after.workspaceName, std::optional<std::string>("Work space"));
        QCOMPARE(after.notesRaw.size(), std::size_t(2)); // Home's, and the imported "One"'s
    }
    if (!file.isEmpty()) {
        file.replace('@', root);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        const QString content = QString::fromUtf8(readFile(file));
        QVERIFY2(fileContent.isEmpty() || QRegularExpression(fileContent).match(content).hasMatch(),
                 qPrintable(content));
    }
    // The commands leave nothing else behind (no temporary files of an atomic write).
    for (const QString& name : QDir(root).entryList(QDir::Files)) {
        // For example, work.qbxdb passes because no dot follows its suffix and work.qbxdb.bak
        // passes as the backup, but work.qbxdb.tmp would fail.
        QVERIFY2(!name.contains(".qbxdb.") || name.endsWith(".bak"), qPrintable(name));
    }
}

namespace {

// A status of -1 cannot be confused with the expected codes 0, 1 and 2, so a run that did not end
// normally fails a comparison with any of them.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// The program run in `home`, which holds its application data (and so its kept versions).
Run runQuillbox(const QString& home, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME would take precedence over HOME for application data, so an inherited value
    // would put the version store outside `home`.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME"}) {
        environment.remove(name);
    }
    environment.insert("HOME", home);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home);
    process.start(QStringLiteral(QUILLBOX_BINARY), arguments);
    Run run;
    const bool finished = process.waitForFinished(30000);
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (finished && process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode(); // else -1: it crashed or hung
    } else {
        run.err += "\n" + process.errorString();
    }
    return run;
}

} // namespace

// Two imports through the program itself keep three versions of the workspace; history lists
// them and export --version writes the first as it was.
void TstCommandLine::history_listsKeptVersionsAndExportsOne() {
    QTemporaryDir dir;
    const QString workspace = dir.filePath("work.qbxdb");
    {
        SaveRequest request;
        request.projects = {Project("p1", "Home", {{"a", "Before", false, 0}})};
        LocalStorageService storage(workspace);
        storage.useVersionStore(nullptr); // the program's store is in `dir`, not this process's
        storage.saveSync(request);
    }
    writeFile(dir.filePath("one.md"), "- [ ] first import\n");
    writeFile(dir.filePath("two.md"), "- [ ] second import\n");

    // No version store yet: told, not a crash.
    Run run = runQuillbox(dir.path(), {"history", workspace});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("no version store"), qPrintable(run.err));

    for (const char* input : {"one.md", "two.md"}) {
        run = runQuillbox(dir.path(), {"import", workspace, dir.filePath(input)});
        QVERIFY2(run.status == 0, qPrintable(run.err));
    }
    run = runQuillbox(dir.path(), {"history", workspace});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // One version is the workspace as first saved and the other two follow the two imports.
    QCOMPARE(lines.size(), 3);
    // Three fields separated by tabs follow the 36-character id: local form of date and time, a
    // text without tabs, and the kind. The id is the first capture, used below to pick versions.
    const QRegularExpression line("^([0-9a-f-]{36})\t\\d{4}-\\d\\d-\\d\\d "
                                  "\\d\\d:\\d\\d:\\d\\d\t[^\t]+\t(saved|other-device)$");
    for (const QString& text : lines) {
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    }
    // Newest first: the first line is the file as it is now.
    const QString newest = line.match(lines.first()).captured(1);
    // A version's id is the revision stored inside the document, so the newest line must match the
    // file on disk.
    const std::optional<Json> now = rootdocument::parse(readFile(workspace));
    QVERIFY(now);
    QCOMPARE(newest.toStdString(), (*now)["revision"].get<std::string>());
    const QString oldest = line.match(lines.last()).captured(1);

    // The oldest version predates both imports, so it must hold the original task and neither
    // imported one, although the workspace has moved on.
    run = runQuillbox(dir.path(),
                      {"export", workspace, "--version", oldest, "--format", "md"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains("Before") && !run.out.contains("import"), qPrintable(run.out));
    run = runQuillbox(dir.path(), {"export", workspace, "--format", "md"});
    QVERIFY(run.out.contains("first import") && run.out.contains("second import"));

    // Here `err` is a plain piece of text to find in the error output, not a pattern as in the
    // table above.
    struct Failing {
        QStringList arguments;
        int status;
        QString err;
    };
    // --version has two meanings: after export it needs the id of a kept version, while alone it
    // asks for the program's own version and succeeds.
    for (const Failing& failing : std::vector<Failing>{
             {{"export", workspace, "--version", "0000", "--format", "md"},
              1,
              "quillbox: no version '0000' of " + workspace + " is kept"},
             {{"export", workspace, "--version"}, 2, "Missing value after '--version'"},
             {{"history", dir.filePath("none.qbxdb")}, 1, "quillbox: no workspace at"},
             {{"history"}, 2, "quillbox: history takes one workspace file"},
             {{"--version"}, 0, ""},
         }) {
        run = runQuillbox(dir.path(), failing.arguments);
        QCOMPARE(run.status, failing.status);
        QVERIFY2(run.err.contains(failing.err), qPrintable(run.err));
    }
}

// Creates a QCoreApplication only, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
