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

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const char kWorkspaceMarkdown[] = "# Home\n\n- [ ] A\n  - [x] B\n\n> hi\n\n"
                                  "# Work\n\n- [ ] Écrire & \\<relire\\>\n\n# Twin\n\n# Twin\n";

} // namespace

class TstCommandLine : public QObject {
    Q_OBJECT

private slots:
    void startsWindow_onlyForTheWindowsArguments_data();
    void startsWindow_onlyForTheWindowsArguments();
    void binary_withoutDisplay_data();
    void binary_withoutDisplay();
};

void TstCommandLine::startsWindow_onlyForTheWindowsArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window");
    QTest::newRow("none") << QStringList{} << true;
    QTest::newRow("database path") << QStringList{"notes.QBXDB", "--help"} << true;
    QTest::newRow("any other path, as before") << QStringList{"notes.txt"} << true;
    QTest::newRow("Qt's -platform") << QStringList{"-platform", "offscreen"} << true;
    QTest::newRow("Qt's --style=") << QStringList{"--style=fusion"} << true;
    QTest::newRow("export") << QStringList{"export", "w.qbxdb"} << false;
    QTest::newRow("import") << QStringList{"import"} << false;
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
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");       // the whole standard output, as a pattern
    QTest::addColumn<QString>("err");       // the whole standard error, as a pattern
    QTest::addColumn<int>("projectsAfter"); // in work.qbxdb; 0: the file must be unchanged
    QTest::addColumn<QString>("file");      // a file the run writes, and its content
    QTest::addColumn<QString>("fileContent");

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
        << "quillbox: options need a command: export or import\n"
        << 0 << ""
        << "";

    QTest::newRow("export md to standard output")
        << QStringList{"export", "@/work.qbxdb", "--format", "md"} << 0
        << QRegularExpression::escape(QString::fromUtf8(kWorkspaceMarkdown)) << "" << 0 << ""
        << "";
    QTest::newRow("export opml to a file")
        << QStringList{"export", "@/work.qbxdb", "-f", "OPML", "-o", "@/out.opml"} << 0 << ""
        << "" << 0 << "@/out.opml"
        << "<title>Work space</title>[\\s\\S]*<outline text=\"Home\" _note=\"hi\">";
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

    QTest::newRow("import two files")
        << QStringList{"import", "@/work.qbxdb", "@/in.md", "@/in.opml"} << 0
        << "Imported 3 projects \\(3 tasks, 1 note\\) into @/work\\.qbxdb\n"
        << "" << 7 << "@/work.qbxdb.bak"
        << "";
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
        request.projects = {Project("p1", "Home", {{"a", "A", false, 0}, {"b", "B", true, 1}}),
                            Project("p2", "Work", {{"c", "Écrire & <relire>", false, 0}}),
                            Project("p3", "Twin"), Project("p4", "Twin")};
        request.notesByProject = std::make_shared<const Json>(
            Json::parse(R"({"p1":[{"id":"n","text":"hi","color":null}]})"));
        request.workspaceName = "Work space";
        LocalStorageService(workspace).saveProjectsSync(request);
    }
    writeFile(dir.filePath("broken.qbxdb"), "QBXDB1:not:base64");
    writeFile(dir.filePath("in.md"), "- [ ] from markdown\n");
    writeFile(dir.filePath("in.opml"),
              "<opml><body><outline text=\"One\" _note=\"n\"><outline "
              "text=\"x\" _complete=\"true\"/></outline><outline "
              "text=\"Two\"><outline text=\"y\"/></outline></body></opml>");
    writeFile(dir.filePath("bad.opml"), "<opml><body><outline>");
    const QByteArray before = readFile(workspace);

    for (QString& argument : arguments) {
        argument.replace('@', root);
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, qPrintable(stdErr));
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
        LocalStorageService storage(workspace);
        const LoadedWorkspace after = storage.loadWorkspaceSync();
        QCOMPARE(int(after.projects.size()), projectsAfter);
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
        QVERIFY2(!name.contains(".qbxdb.") || name.endsWith(".bak"), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
