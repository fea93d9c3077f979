/*
 * Runs a fixed workspace and randomly built ones through the Markdown, OPML and plain-text
 * exporters and importers. The fixture's exports are held against files under kDataDir, and an
 * import test reads those same workspace files back, so both directions are tied to one set of
 * bytes. describe() turns either side into short lines without ids, because an import hands out
 * new ones, and most import checks compare such lists. Other tests cover files in other tools'
 * styles, broken input and text that looks like markup. A run with QUILLBOX_UPDATE_GOLDEN set
 * rewrites the files instead of holding the export to them.
 */
#include "test_files.h"

#include "core/interchange/interchange_error.h"
#include "core/interchange/interchange_file.h"
#include "core/interchange/markdown_format.h"
#include "core/interchange/opml_format.h"
#include "core/interchange/plain_text_format.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <random>
#include <set>

using namespace quillbox;
using namespace quillbox::interchange;

namespace {

// QUILLBOX_TEST_DATA_DIR has to be a string literal given by the build, since it is joined to the
// suffix at compile time.
const QString kDataDir = QStringLiteral(QUILLBOX_TEST_DATA_DIR "/interchange");

// Nesting, completion, notes, non-ASCII, and titles that would read back as markers or need
// XML entities.
struct Fixture {
    std::vector<Project> projects;
    // Tied to the projects by id, not by position; a project without notes needs no entry.
    NotesByProject notes;
};

// The golden files hold the exports of exactly this data, so a change to a name, title, level or
// note here calls for new golden files. The ids "p1", "t1" and "n1" are also looked for by the
// import test and must stay in use.
Fixture fixture() {
    Fixture f;
    f.projects.emplace_back("p1", "Casa & jardim <verão>",
                            std::vector<Task>{{"t1", "Compras", false, 0},
                                              {"t2", "Pão", true, 1},
                                              {"t3", "Leite \"integral\" 'fresco'", false, 1},
                                              {"t4", "- not a bullet", false, 2},
                                              {"t5", "# not a heading", true, 0},
                                              {"t6", "[x] box in the title", false, 0},
                                              {"t7", "", false, 0},
                                              {"t8", "\\back slash", false, 1},
                                              {"t9", "  leading blanks", false, 0},
                                              {"t10", "tab\there & <tag>", true, 0}});
    // Has no entry in the notes, so an exporter must cope with a project it finds no notes for.
    f.projects.emplace_back("p2", "Trabalho",
                            std::vector<Task>{{"u1", "Relatório", false, 0},
                                              {"u2", "Seção 1", true, 1},
                                              {"u3", "日本語 🚀", false, 2},
                                              {"u4", "Deploy", false, 0}});
    // A project without tasks must still be written, or the import would give back two projects
    // instead of three.
    f.projects.emplace_back("p3", "Empty");
    // The second note holds a line break followed by ">", the sign that starts a quoted line in
    // Markdown, so the import must tell a note's own ">" from the marker.
    f.notes.push_back({"p1",
                       {Note("n1", "Chave debaixo do tapete 🔑"),
                        Note("n2", "Line one\n> Line two & \"three\"")}});
    return f;
}

// The date is fixed and in UTC, so the OPML text does not change with the clock or the time zone
// of the machine. The title needs XML escapes as well.
OpmlHead fixtureHead() {
    return {"Quillbox & <friends>",
            opmlDate(QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc()))};
}

// One line per project, task and note: "# name", "  [x] title" (two spaces a level),
// "> note" with line breaks shown as "⏎".
QStringList describe(const std::vector<Project>& projects, const NotesByProject& notes) {
    // Ids are left out on purpose: a workspace and its import differ in them and must still
    // compare equal. A project's notes follow its tasks, and the order of projects, tasks and
    // notes counts.
    QStringList lines;
    for (const Project& project : projects) {
        lines << "# " + QString::fromStdString(project.name);
        for (const Task& task : project.tasks) {
            // A task at level 2 gets four spaces before its box.
            lines << QString(static_cast<int>(2 * task.indentLevel), ' ') +
                         (task.completed ? "[x] " : "[ ] ") + QString::fromStdString(task.title);
        }
        for (const auto& [id, projectNotes] : notes) {
            if (id == project.id) {
                for (const Note& note : projectNotes) {
                    lines << "> " + QString::fromStdString(note.text).replace('\n', "⏎");
                }
            }
        }
    }
    return lines;
}

// Imported projects carry their own notes, so the list keyed by id is rebuilt for the other
// overload. This relies on the ids being distinct: two projects with one id would each be shown
// with the notes of both.
QStringList describe(const std::vector<ImportedProject>& imported) {
    std::vector<Project> projects;
    NotesByProject notes;
    for (const ImportedProject& one : imported) {
        projects.push_back(one.project);
        notes.push_back({one.project.id, one.notes});
    }
    return describe(projects, notes);
}

// The exporters take a list of projects; this wraps a copy of one.
std::vector<Project> onlyProject(const Project& project) {
    return {project};
}

} // namespace

// Qt Test runs each slot once for every row its "_data" twin adds, and a slot without a twin once.
class TstInterchange : public QObject {
    Q_OBJECT

private slots:
    void export_matchesGoldenFile_data();
    void export_matchesGoldenFile();
    void export_cleansAndNormalises_data();
    void export_cleansAndNormalises();
    void importGoldenFile_givesTheWorkspaceBackWithNewIds_data();
    void importGoldenFile_givesTheWorkspaceBackWithNewIds();
    void importOtherToolsFile_readsTheirConventions_data();
    void importOtherToolsFile_readsTheirConventions();
    void importBrokenInput_throwsWithTheFile_data();
    void importBrokenInput_throwsWithTheFile();
    void exportThenImport_randomOutlines_roundTrip();
    void importOpml_readsAlikeWithOrWithoutAComment_data();
    void importOpml_readsAlikeWithOrWithoutAComment();
    void markdown_escapesMarkup_andReadsItBack_data();
    void markdown_escapesMarkup_andReadsItBack();
};

void TstInterchange::export_matchesGoldenFile_data() {
    QTest::addColumn<QString>("golden");
    QTest::newRow("markdown") << "workspace.md";
    QTest::newRow("opml") << "workspace.opml";
    QTest::newRow("plain text") << "workspace.txt";
    // Has a golden file of its own because a lone project is written without its name, while
    // several projects are written as top-level tasks over their own tasks.
    QTest::newRow("plain text, one project") << "one_project.txt";
}

void TstInterchange::export_matchesGoldenFile() {
    QFETCH(QString, golden);
    const Fixture f = fixture();
    std::string actual;
    if (golden == "workspace.md") {
        actual = exportMarkdown(f.projects, f.notes);
    } else if (golden == "workspace.opml") {
        actual = exportOpml(f.projects, f.notes, fixtureHead());
    } else if (golden == "workspace.txt") {
        actual = exportPlainText(f.projects);
    } else {
        // Takes any name not listed above, so a new row for another export needs its own branch or
        // it is compared with the one-project text.
        actual = exportPlainText(onlyProject(f.projects.front()));
    }
    const QString path = kDataDir + '/' + golden;
    // Being set is enough, whatever the value. The comparison below then reads back what was just
    // written, so judge an update run by the changes in the golden files. Qt Test runs slots in
    // the order they are declared, so the import test that follows already reads the new files.
    if (qEnvironmentVariableIsSet("QUILLBOX_UPDATE_GOLDEN")) {
        QVERIFY(testing::writeBytes(path, QByteArray::fromStdString(actual)));
    }
    QCOMPARE(QString::fromStdString(actual), QString::fromUtf8(testing::readBytes(path)));
}

void TstInterchange::export_cleansAndNormalises_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("title");
    // One task per number, all with the same title. For Markdown, 1, 3, 4, 1, 2000 comes out as 0,
    // 0, 0, 1, 0: each level is measured against the place the task before it got, not the level
    // it was given. So the 4 goes to the top although it follows a 3, because that 3 was itself
    // put at 0.
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QString>("expected");

    // The literal is split after \x01 because a hex escape takes in all hex digits that follow:
    // "\x01b" would be one character. In Markdown and text the two control characters are dropped
    // and LF and CR LF each become one space, giving "ab c d".
    const QString controls = QString::fromUtf8("a\x01"
                                               "b\nc\r\nd\x7f");
    QTest::newRow("markdown, control characters")
        << "md" << controls << QList<int>{0} << "# P\n\n- [ ] ab c d\n";
    QTest::newRow("text, control characters") << "txt" << controls << QList<int>{0} << "ab c d\n";
    // OPML keeps line breaks, but as character references: a literal break inside an attribute
    // value is turned into a space by an XML reader.
    QTest::newRow("opml, control characters")
        << "opml" << controls << QList<int>{0}
        << "<outline text=\"P\">\n      <outline text=\"ab&#10;c&#13;&#10;d\"/>\n    </outline>";
    // A jump of two levels goes to the top, as a load of the workspace puts it; so does a
    // first task above level 0.
    QTest::newRow("markdown, level jumps") << "md"
                                           << "t" << QList<int>{1, 3, 4, 1, 2000}
                                           << "# P\n\n- [ ] t\n- [ ] t\n- [ ] t\n"
                                              "  - [ ] t\n- [ ] t\n";
    // One tab a level. The 3 follows a task at 1, more than one step deeper, and goes to the top;
    // so does the negative level.
    QTest::newRow("text, level jumps") << "txt"
                                       << "t" << QList<int>{0, 1, 3, -2} << "t\n\tt\nt\nt\n";
    // Going from level 2 to 0 has to close two open outlines before the next sibling starts; the
    // last closing tag belongs to the project.
    QTest::newRow("opml, nesting closes back to the top")
        << "opml"
        << "t" << QList<int>{0, 1, 2, 0}
        << "<outline text=\"t\">\n        <outline text=\"t\">\n          <outline text=\"t\"/>\n"
           "        </outline>\n      </outline>\n      <outline text=\"t\"/>\n    </outline>";
}

void TstInterchange::export_cleansAndNormalises() {
    QFETCH(QString, format);
    QFETCH(QString, title);
    QFETCH(QList<int>, levels);
    QFETCH(QString, expected);
    Project project("p", "P");
    // The tasks can share an id because none of the expected texts contains one.
    for (int level : levels) {
        project.tasks.emplace_back("t", title.toStdString(), false, level);
    }
    // The result of formatFromName is dereferenced unchecked, so a row's format must be a name it
    // knows.
    const std::string text =
        exportDocument(*formatFromName(format), onlyProject(project), {}, fixtureHead());
    // The OPML rows give only the part around the outlines, so containment is tested and the whole
    // text is shown on failure.
    if (format == "opml") {
        QVERIFY2(QString::fromStdString(text).contains(expected), text.c_str());
    } else {
        QCOMPARE(QString::fromStdString(text), expected);
    }
}

void TstInterchange::importGoldenFile_givesTheWorkspaceBackWithNewIds_data() {
    QTest::addColumn<QString>("golden");
    QTest::newRow("markdown") << "workspace.md";
    QTest::newRow("opml") << "workspace.opml";
    QTest::newRow("plain text") << "workspace.txt";
}

void TstInterchange::importGoldenFile_givesTheWorkspaceBackWithNewIds() {
    QFETCH(QString, golden);
    const Fixture f = fixture();
    const std::vector<ImportedProject> imported = importFile(kDataDir + '/' + golden);

    QStringList expected;
    if (golden.endsWith(".txt")) {
        // Plain text holds one outline: each project is a task over its own tasks, and the
        // file names the project. Notes are not written.
        Project folded("x", "workspace");
        // Levels move down by one to make room for the project's name: "Pão" at level 1 is
        // expected at level 2, under "Casa & jardim <verão>" at level 0.
        for (const Project& project : f.projects) {
            folded.tasks.emplace_back("x", project.name, false, 0);
            for (const Task& task : project.tasks) {
                folded.tasks.emplace_back("x", task.title, task.completed, task.indentLevel + 1);
            }
        }
        expected = describe(onlyProject(folded), {});
    } else {
        expected = describe(f.projects, f.notes);
    }
    QCOMPARE(describe(imported), expected);

    // Project, task and note ids go into one set. Its size equals the number of records only if no
    // id was given twice, not even to records of different kinds.
    std::set<std::string> ids;
    std::size_t records = 0;
    for (const ImportedProject& one : imported) {
        ids.insert(one.project.id);
        for (const Task& task : one.project.tasks) {
            ids.insert(task.id);
        }
        for (const Note& note : one.notes) {
            ids.insert(note.id);
        }
        records += 1 + one.project.tasks.size() + one.notes.size();
    }
    QCOMPARE(ids.size(), records);
    QVERIFY(!ids.contains("p1") && !ids.contains("t1") && !ids.contains("n1"));
    // 36 is the length of a UUID written with hyphens and without braces: 32 hex digits and 4
    // hyphens.
    QCOMPARE(ids.begin()->size(), std::size_t(36));
}

void TstInterchange::importOtherToolsFile_readsTheirConventions_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    // The last note expected for Groceries has the title of the task "Bread" as its first line,
    // which ties the note's text to that task.
    QTest::newRow("OPML with _note and _status") << "outliner.opml"
                                                 << QStringList{
                                                        "# Groceries",
                                                        "[ ] Fruit",
                                                        "  [x] Apples",
                                                        "  [x] Pears",
                                                        "  [ ] Plums & <figs>",
                                                        "[ ] Bread",
                                                        "> Shop on Saturday⏎before noon",
                                                        "> Second note",
                                                        "> Bread⏎Sourdough if they have it",
                                                        "# Errands",
                                                        "[x] Post office",
                                                    };
    // What stands before the first heading lands in a project named after the file, here "notes
    // app". The quote over two lines is expected as one note with a break in it.
    QTest::newRow("Markdown with * and + bullets, 4-space indents and sub-headings")
        << "notes app.md"
        << QStringList{
               "# notes app",
               "[ ] Loose item before any heading",
               "# Week 12",
               "[ ] Plan",
               "  [x] Draft",
               "    [ ] Outline",
               "  [x] Review",
               "[ ] Plain paragraph line",
               "[ ] Phase two",
               "  [ ] Kick-off",
               "    [ ] Agenda",
               "  [ ] *emphasis* stays",
               "> A quote⏎over two lines",
           };
    // Titles are compared exactly, so neither the byte-order mark nor the carriage returns may end
    // up in one. Four spaces count as one level here.
    QTest::newRow("text with 4-space indents, CRLF and a byte-order mark")
        << "indented.txt"
        << QStringList{"# indented",      "[ ] Top",    "  [ ] Child",   "    [x] Grandchild",
                       "  [ ] Child two", "[ ] Jumped", "[ ] Second top"};
}

void TstInterchange::importOtherToolsFile_readsTheirConventions() {
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(importFile(kDataDir + "/other_tools/" + file)), expected);
}

void TstInterchange::importBrokenInput_throwsWithTheFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // none: the file is not made
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "gone.md" << QByteArray() << "cannot read";
    // The message must also give the position at which reading stopped.
    QTest::newRow("unclosed outline")
        << "bad.opml" << QByteArray("<opml version=\"2.0\"><body><outline text=\"a\">")
        << "not a readable OPML file: line 1";
    QTest::newRow("not OPML") << "page.opml" << QByteArray("<html><body/></html>")
                              << "not an OPML file: the root element is <html>";
    // &nbsp; comes from HTML. XML itself defines only amp, lt, gt, quot and apos, so without a
    // declaration the reader must refuse it.
    QTest::newRow("undeclared entity")
        << "entity.opml" << QByteArray("<opml><body><outline text=\"&nbsp;\"/></body></opml>")
        << "not a readable OPML file";
    // The name has no suffix and the content starts with blanks, so the format can be told only
    // from the first sign that is not blank.
    QTest::newRow("XML by its content, not its name")
        << "export" << QByteArray("  <opml><body><outline") << "not a readable OPML file";
}

void TstInterchange::importBrokenInput_throwsWithTheFile() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // A null array and an empty one differ here: QByteArray() leaves the path without a file,
    // while QByteArray("") would create an empty one.
    if (!content.isNull()) {
        QVERIFY(testing::writeBytes(path, content));
    }
    try {
        importFile(path);
        // Reached only when the import did not throw; the macro then ends the test as failed.
        QFAIL("no error");
    } catch (const InterchangeError& error) {
        const QString what = QString::fromUtf8(error.what());
        QVERIFY2(what.contains(path) && what.contains(message), error.what());
        // The error has to stay on one line, also when it passes on the text of the XML reader.
        QVERIFY(!what.contains('\n'));
    }
}

void TstInterchange::exportThenImport_randomOutlines_roundTrip() {
    // Pieces that stress the escapes: markers, entities, blanks, non-ASCII.
    static const char* const kPieces[] = {
        "-",    "*",     "+",     "#", ">",  "[x]", "[ ]", "[X]", "\\",  " ",  "\t", "é",
        "日本", "🚀",     "&",     "<", "\"", "'",   "]",   "a",   "b",   "1.", "x",  "--",
        "word", "&amp;", "&#10;", "_", "`",  "~",   "=",   "2)",  "\\*", "\\a"};
    // The seed is fixed, so a round that fails will fail again on the next run. Each draw takes
    // the next number of one sequence: adding or removing a draw changes all the data after it.
    std::mt19937 random(20261215);
    // Gives 0 to n - 1; n must be above 0, as it is a divisor.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto text = [&](int maxPieces) {
        std::string out;
        // Counting down draws the length once; a draw in the loop's condition would be made anew
        // at each pass. Zero pieces are possible, so names and titles can be empty.
        for (int i = below(maxPieces + 1); i > 0; --i) {
            out += kPieces[below(std::size(kPieces))];
        }
        return out;
    };

    for (int round = 0; round < 300; ++round) {
        Fixture f;
        for (int p = below(3) + 1; p > 0; --p) {
            Project project(std::to_string(p), text(4));
            std::int64_t level = 0;
            for (int t = below(25); t > 0; --t) {
                // The first task is at 0 and a later one at most one deeper than the task before
                // it: after level 2, below(4) gives 0 to 3. A larger jump would be moved to the
                // top by the export, and the round trip would no longer give back the same levels.
                level = project.tasks.empty() ? 0 : below(static_cast<int>(level) + 2);
                project.tasks.emplace_back("t", text(6), below(3) == 0, level);
            }
            // Notes without blank lines: OPML keeps a project's notes apart by them.
            std::vector<Note> notes;
            for (int n = below(3); n > 0; --n) {
                // The leading "n" and the closing "z" on later lines keep each line of a note from
                // being blank, whatever pieces are drawn between them.
                std::string note = "n" + text(5);
                for (int line = below(3); line > 0; --line) {
                    note += "\n" + text(4) + "z";
                }
                notes.emplace_back("n", note);
            }
            // Must come before the next line, which moves the project and its id away.
            f.notes.push_back({project.id, notes});
            f.projects.push_back(std::move(project));
        }
        const QStringList expected = describe(f.projects, f.notes);
        const QByteArray seedInfo = "round " + QByteArray::number(round);

        // The last argument is a name for content that does not name its project; these exports
        // do, so "unused" must not turn up in the result.
        QCOMPARE(
            describe(importText(exportMarkdown(f.projects, f.notes), Format::Markdown, "unused")),
            expected);
        QCOMPARE(describe(importText(exportOpml(f.projects, f.notes, fixtureHead()), Format::Opml,
                                     "unused")),
                 expected);
        // Text is tried one project at a time, since several would be folded into one outline. A
        // lone project's name and its notes are not in the text, so the expected side takes the
        // name given to importText and no notes.
        for (const Project& project : f.projects) {
            Project named = project;
            named.name = "file";
            const std::vector<ImportedProject> back =
                importText(exportPlainText(onlyProject(project)), Format::PlainText, "file");
            // Checked with QVERIFY2 so that a failure names the round.
            QVERIFY2(describe(back) == describe(onlyProject(named), {}), seedInfo);
        }
    }
}

// The rows carry no expected result: what is tested is that both ways of reading agree, be it on
// projects or on refusing the document.
void TstInterchange::importOpml_readsAlikeWithOrWithoutAComment_data() {
    QTest::addColumn<QByteArray>("document");
    const auto body = [](const QByteArray& outlines) {
        return "<opml version=\"2.0\"><head><title>a &amp; b</title></head>\n<body>" + outlines +
               "</body></opml>\n";
    };
    QTest::newRow("declaration, quotes and references")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
               body("<outline text='it&apos;s &#x1F680;&#233; &lt;b&gt; \"q\"' _complete='TRUE'/>");
    // XML turns literal breaks and tabs in an attribute value into spaces but keeps &#10; as a
    // break. A reader that treats both alike would split this note in other places, since blank
    // lines keep notes apart.
    QTest::newRow("literal breaks and tabs in values")
        << body("<outline text=\"P\" _note=\"one&#10;&#10;two\r\n\r\nthree\">"
                "<outline text=\"a\tb\r\nc\nd\re\" _note=\"l1&#10;l2\r\nl3\"/></outline>");
    QTest::newRow("nesting, spaces in tags, other elements and attributes")
        << body("<outline  text = \"P\" ><x><outline text=\"hidden\"/></x>"
                "<outline text=\"t\" _status=\"Checked\" other=\"1\"><outline></outline >"
                "</outline></outline><outline _complete=\"yes\"/>");
    // &#x212A; is the Kelvin sign, which equals "k" when case is folded by Unicode rules. A
    // comparison of ASCII letters alone would miss that the task is checked. U+0085 and DEL are
    // allowed in XML 1.0 and must not be refused.
    QTest::newRow("non-ASCII text and completion compared as Qt folds case")
        << body("<outline text=\"日本 é\"><outline text=\"k\" _status=\"chec&#x212A;ed\"/>"
                "<outline text=\"c1\u0085 del\x7f\"/></outline>");
    QTest::newRow("body elsewhere") << QByteArray("<opml><x><body><outline text=\"P\"/></body>"
                                                  "</x><body><outline text=\"Q\"/></body></opml>");
    // Each of these is not well-formed.
    QTest::newRow("mismatched tag") << body("<outline text=\"a\"></x>");
    QTest::newRow("duplicate attribute") << body("<outline text=\"a\" text=\"b\"/>");
    QTest::newRow("'<' in a value") << body("<outline text=\"a<b\"/>");
    // U+0000 is not a character XML allows, not even by reference.
    QTest::newRow("reference to no character") << body("<outline text=\"&#0;\"/>");
    QTest::newRow("attributes without a space") << body("<outline text=\"a\"_note=\"b\"/>");
    QTest::newRow("control character") << body("<outline text=\"a\x01\"/>");
    // Blanks may follow the root element, any other text may not.
    QTest::newRow("text after the root") << body("") + "x";
    QTest::newRow("unclosed value") << QByteArray("<opml><body><outline text=\"a");
}

void TstInterchange::importOpml_readsAlikeWithOrWithoutAComment() {
    // A comment is read by QXmlStreamReader alone; the export's plain form by a faster
    // reader of its own, which must give the same projects and refuse the same files.
    QFETCH(QByteArray, document);
    QByteArray commented = document;
    // An XML declaration is allowed only at the very start of a document, so the comment goes
    // right behind it: at index 38 for the row that has one, at 0 for the others.
    const qsizetype declared = document.startsWith("<?xml") ? document.indexOf("?>") + 2 : 0;
    commented.insert(declared, "<!-- c -->");
    const auto outcome = [](const QByteArray& text) {
        try {
            return describe(importText(text.toStdString(), Format::Opml, "unused"));
        } catch (const InterchangeError&) {
            // Cannot be mistaken for content, as describe() starts its lines with "# ", "> ", a
            // box or blanks.
            return QStringList{"error"};
        }
    };
    const QStringList plain = outcome(document);
    QCOMPARE(plain, outcome(commented));
    // Two empty lists would be equal as well, without a project having been read.
    QVERIFY(!plain.isEmpty());
}

void TstInterchange::markdown_escapesMarkup_andReadsItBack_data() {
    QTest::addColumn<QString>("text");    // a project's name, a task's title, a note
    QTest::addColumn<QString>("written"); // as it stands in the file
    QTest::newRow("html tag") << "<certificados>"
                              << "\\<certificados\\>";
    QTest::newRow("emphasis") << "a*b*"
                              << "a\\*b\\*";
    QTest::newRow("underscores") << "snake_case_name"
                                 << "snake\\_case\\_name";
    QTest::newRow("box") << "[x] not a box"
                         << "\\[x\\] not a box";
    QTest::newRow("link") << "[site](x.org)"
                          << "\\[site\\](x.org)";
    QTest::newRow("heading") << "# not heading"
                             << "\\# not heading";
    QTest::newRow("quote") << "> not a quote"
                           << "\\> not a quote";
    QTest::newRow("code") << "`code`"
                          << "\\`code\\`";
    // Each of the four tildes is escaped, wherever it stands in a word.
    QTest::newRow("strike through") << "~~old~~"
                                    << "\\~\\~old\\~\\~";
    QTest::newRow("backslash") << "\\path"
                               << "\\\\path";
    // The backslash and the star are escaped one by one, so two characters become four.
    QTest::newRow("backslash before a star") << "\\*"
                                             << "\\\\\\*";
    QTest::newRow("backslash before a letter") << "C:\\dir"
                                               << "C:\\\\dir";
    // The backslash goes before the dot, because Markdown lets it escape punctuation but not a
    // digit.
    QTest::newRow("numbered item") << "1. item"
                                   << "1\\. item";
    QTest::newRow("numbered item, parenthesis") << "12) item"
                                                << "12\\) item";
    // A dot that is not followed by a blank starts no list item and stays as it is.
    QTest::newRow("a number") << "3.14 m"
                              << "3.14 m";
    QTest::newRow("bullet") << "- dash"
                            << "\\- dash";
    QTest::newRow("plus bullet") << "+ plus"
                                 << "\\+ plus";
    QTest::newRow("a lone dash") << "-"
                                 << "\\-";
    // Escaping the first dash is enough, since the line then no longer consists of dashes alone.
    QTest::newRow("rule") << "---"
                          << "\\---";
    QTest::newRow("heading underline") << "= ="
                                       << "\\= =";
    // Only the "&" that begins an entity is escaped; one followed by a blank means itself.
    QTest::newRow("entity") << "&lt; & co"
                            << "\\&lt; & co";
    // The dash is not at the start of the text, so it is no bullet.
    QTest::newRow("nothing to escape") << "Casa & jardim: 50% - já!"
                                       << "Casa & jardim: 50% - já!";
}

// What a Markdown reader would take as markup (HTML, emphasis, links, a list or heading) is
// escaped, in names, titles and notes alike, and the import gives back the text as it was.
void TstInterchange::markdown_escapesMarkup_andReadsItBack() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    const std::string value = text.toStdString();
    Project project("p", value, std::vector<Task>{{"t", value, false, 0}});
    const NotesByProject notes{{"p", {Note("n", value)}}};
    const std::string exported = exportMarkdown(onlyProject(project), notes);
    // The whole file is compared, so the blank lines between heading, list and quote are tested
    // too.
    QCOMPARE(QString::fromStdString(exported),
             "# " + written + "\n\n- [ ] " + written + "\n\n> " + written + "\n");

    const std::vector<ImportedProject> back = importMarkdown(exported, "unused");
    // The sizes are checked before the elements are used: a failed QCOMPARE ends the test, and no
    // index below can run past the end.
    QCOMPARE(back.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(back[0].project.name), text);
    QCOMPARE(back[0].project.tasks.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(back[0].project.tasks[0].title), text);
    QCOMPARE(back[0].notes.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(back[0].notes[0].text), text);
}

// Starts a QCoreApplication without a GUI, so the program needs no display.
QTEST_GUILESS_MAIN(TstInterchange)
#include "tst_interchange.moc"
