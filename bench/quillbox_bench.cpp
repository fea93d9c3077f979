// End-to-end figures of Quillbox on a large workspace, printed as a Markdown table.
//
//   quillbox_bench           full run: 10 projects x 10 000 tasks
//   quillbox_bench --smoke   the same steps on a small workspace, for CI (no goals checked)
//   quillbox_bench --interchange   only export and import against save and load
//   quillbox_bench --history       only what keeping every version costs a save, the
//                                  listing of a year of kept versions, and the summary of what
//                                  changed between two versions
//   quillbox_bench --outside       only the opens and inputs timed from outside, on an X server
//   quillbox_bench --outside-opens only the opens timed from outside
//   quillbox_bench --million       W100k against W1M (10 projects x 100 000 tasks), a file of
//                                  random bytes, and the opens from outside (a run of its own)
//   quillbox_bench --million-edits the million run's interactions and saves only (one open)
//
// Every figure goes through the program's own code: real encrypted files, the real
// controller and the real main screen (offscreen). Figures that have a reference are given
// as ratios measured in the same run. One file, long as it is, because every figure shares
// the same session set-up, screen probes and report table; the parts that stand alone
// (history, interchange, summaries, the workspace generator) have their own units.

#include "bench_clock.h"
#include "fakes.h"
#include "history_figures.h"
#include "interchange_figures.h"
#include "summary_figures.h"
#include "workspace_generator.h"

#include "app/main_window.h"
#include "app/quillbox_app.h"
#include "core/records/json.h"
#include "core/storage/envelope.h"
#include "core/storage/file_thread.h"
#include "core/storage/known_folders.h"
#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_store.h"
#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/project_search_panel.h"
#include "features/tasks/task_list_page.h"
#include "workspace/visible_outline_model.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPaintEvent>
#include <QProcess>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <openssl/evp.h>
#include <simdjson.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace quillbox;
using bench::nowMs;

namespace {

// ---- statistics ------------------------------------------------------------------------------

using bench::percentile;

double median(std::vector<double> values) {
    return percentile(std::move(values), 0.5);
}

// ---- the program's pieces, as main() puts them together ----------------------------------

class BenchFolders final : public KnownFolders {
public:
    explicit BenchFolders(QString root) : m_root(std::move(root)) {}
    QString appSupportDir() const override {
        QDir().mkpath(m_root + QStringLiteral("/appdata"));
        return m_root + QStringLiteral("/appdata");
    }
    QString documentsDir() const override { return m_root + QStringLiteral("/Documents"); }

private:
    QString m_root;
};

// Nothing in a run asks the user anything: every question is answered "cancelled".
using NoDialogs = testing::ScriptedDialogs;

// Counts the paints of the outline's viewport (or of a widget on it, such as the row editor)
// that show the awaited state (the state is checked as the paint happens, so a paint of an
// earlier state does not count).
// While `logging`, it also keeps what every widget painted, in window coordinates, and
// which widgets those were.
class PaintCounter : public QObject {
public:
    QWidget* target = nullptr;
    std::function<bool()> ready;
    int readyPaints = 0;

    bool logging = false;
    struct Painted {
        QWidget* widget;
        QRegion region; // in the window's coordinates
    };
    std::vector<Painted> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        // The target or a widget on it: a typed letter paints the row editor alone.
        const auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
        if (widget && target && (widget == target || target->isAncestorOf(widget)) &&
            (!ready || ready())) {
            ++readyPaints;
        }
        if (logging && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QPoint offset = widget->mapTo(widget->window(), QPoint(0, 0));
            painted.push_back(
                {widget, static_cast<QPaintEvent*>(event)->region().translated(offset)});
        }
        return false;
    }
};

PaintCounter& paintCounter() {
    static PaintCounter* const counter = [] {
        auto* c = new PaintCounter;
        qApp->installEventFilter(c);
        return c;
    }();
    return *counter;
}

// Runs the event loop until the watched widget has painted with `ready` holding; the frame
// is over when the event loop comes back from that paint.
// With `sleep`, it sleeps between events, as the program's own event loop does: a busy wait
// would take a core from the file worker while it loads. Without, it polls, so that the
// figures of work on this thread alone do not include the time to wake a sleeping thread.
enum class Wait { Poll, Sleep };
void waitForFrame(std::function<bool()> ready = {}, Wait wait = Wait::Poll,
                  double timeoutMs = 60000) {
    PaintCounter& counter = paintCounter();
    counter.ready = std::move(ready);
    counter.readyPaints = 0;
    const double start = nowMs();
    QTimer wake; // bounds each sleep, for the timeout
    wake.start(20);
    while (counter.readyPaints == 0) {
        QCoreApplication::processEvents(wait == Wait::Sleep ? QEventLoop::WaitForMoreEvents
                                                            : QEventLoop::AllEvents);
        if (nowMs() - start > timeoutMs) {
            throw std::runtime_error("timed out waiting for a frame");
        }
    }
    counter.ready = nullptr;
}

// One open workspace on a real main window.
struct Session {
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QuillboxApp> app;
    TaskListPage* page = nullptr;
    OutlineView* outline = nullptr;

    WorkspaceController& controller() { return page->controller(); }

    ~Session() {
        if (app) {
            app->shutdown();
        }
        app.reset();
        window.reset();
        FileThread::waitForAll();
    }
};

// What main() does for a database: read its theme, make the root, show the screen; then
// wait until the loaded workspace's outline has been painted. Gives the time it took.
double openWorkspace(Session& session, const QString& path, const KnownFolders& folders,
                     WorkspaceDialogs& dialogs) {
    session.window = std::make_unique<MainWindow>();
    session.window->show();
    QCoreApplication::processEvents();

    const double start = nowMs();
    const ThemeMode themeMode = LocalStorageService(path).loadThemeModeSync();
    session.app = std::make_unique<QuillboxApp>(themeMode, path, folders, dialogs, *session.window);
    session.page = session.app->page();
    // The outline exists once the workspace is loaded; its first paint ends the open.
    PaintCounter& counter = paintCounter();
    counter.target = nullptr;
    QMetaObject::Connection watch = QObject::connect(
        &session.page->controller().document(), &WorkspaceDocument::loadingChanged, [&] {
            if (session.page->outline()) {
                session.outline = static_cast<OutlineView*>(session.page->outline());
                counter.target = session.outline->viewport();
            }
        });
    waitForFrame({}, Wait::Sleep);
    QObject::disconnect(watch);
    return nowMs() - start;
}

// ---- floors and references ---------------------------------------------------------------

std::string readAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<unsigned char> base64Decode(std::string_view text) {
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) {
        throw std::runtime_error("bad Base64");
    }
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        --size;
    }
    out.resize(size);
    return out;
}

struct EnvelopeParts {
    std::string_view iv;
    std::string_view cipherText;
};

EnvelopeParts splitEnvelope(std::string_view file) {
    const std::size_t first = file.find(':');
    const std::size_t second = file.find(':', first + 1);
    return {file.substr(first + 1, second - first - 1), file.substr(second + 1)};
}

// Read + Base64 decode + AES-256-CBC decrypt + simdjson DOM parse of the file.
double loadFloorOnce(const QString& path) {
    const double start = nowMs();
    const std::string file = readAll(path);
    const EnvelopeParts parts = splitEnvelope(file);
    const std::vector<unsigned char> iv = base64Decode(parts.iv);
    const std::vector<unsigned char> cipherText = base64Decode(parts.cipherText);

    const envelope::Key& key = envelope::encKey();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
    std::unique_ptr<char[]> plain(new char[cipherText.size() + 16 + simdjson::SIMDJSON_PADDING]);
    int got = 0;
    int last = 0;
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.get()), &got, cipherText.data(),
                      static_cast<int>(cipherText.size()));
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.get()) + got, &last);
    EVP_CIPHER_CTX_free(ctx);
    const auto length = static_cast<std::size_t>(got + last);

    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(plain.get(), length, false).get(root) != simdjson::SUCCESS) {
        throw std::runtime_error("simdjson could not parse the document");
    }
    return nowMs() - start;
}

std::string hex(const std::vector<unsigned char>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

QString python3() {
    // The distribution's interpreter, not a version-manager shim that adds its own start-up.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// `openssl enc -d` piped into Python's json.load, as a user without Quillbox would do it.
double loadReferenceOnce(const QString& path) {
    const std::string file = readAll(path);
    const std::string ivHex = hex(base64Decode(splitEnvelope(file).iv));
    const envelope::Key& key = envelope::encKey();
    const std::string keyHex = hex(std::vector<unsigned char>(key.begin(), key.end()));
    const QString script =
        QStringLiteral("cut -d: -f3 '%1' | openssl enc -d -aes-256-cbc -a -A -K %2 -iv %3 | %4 -c "
                       "'import json,sys; json.load(sys.stdin)'")
            .arg(path, QString::fromStdString(keyHex), QString::fromStdString(ivHex), python3());
    const double start = nowMs();
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (!shell.waitForFinished(120000) || shell.exitCode() != 0) {
        throw std::runtime_error("reference pipeline failed: " +
                                 shell.readAllStandardError().toStdString());
    }
    return nowMs() - start;
}

// Base64 encode + AES-256-CBC encrypt + atomic, flushed write of the same plaintext, as
// directly as the libraries allow.
double saveFloorOnce(const std::string& plain, const QString& folder) {
    const double start = nowMs();
    unsigned char iv[16];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const envelope::Key& key = envelope::encKey();
    std::fill(std::begin(iv), std::end(iv), 7);
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
    std::vector<unsigned char> cipherText(plain.size() + 16);
    int got = 0;
    int last = 0;
    EVP_EncryptUpdate(ctx, cipherText.data(), &got,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, cipherText.data() + got, &last);
    EVP_CIPHER_CTX_free(ctx);
    const int cipherSize = got + last;
    std::string out = "QBXDB1:AAAAAAAAAAAAAAAAAAAAAA==:";
    const std::size_t head = out.size();
    out.resize(head + static_cast<std::size_t>((cipherSize + 2) / 3 * 4 + 1));
    const int encoded = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + head),
                                        cipherText.data(), cipherSize);
    out.resize(head + static_cast<std::size_t>(encoded));

    const std::string dir = folder.toStdString();
    const std::string temp = dir + "/floor.tmp";
    const std::string target = dir + "/floor.qbxdb";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) ||
        ::fdatasync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        throw std::runtime_error("floor write failed");
    }
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dirFd);
    ::close(dirFd);
    return nowMs() - start;
}

// ---- measurements on the live screen ----------------------------------------------------

struct KeyFigures {
    std::vector<double> typing;
    std::vector<double> structure;
};

void selectProject(Session& s, int index) {
    s.controller().document().selectProject(index);
    waitForFrame();
}

// The row in the middle of those on screen (of all of them when nothing is folded or
// filtered).
void focusMiddle(Session& s) {
    const int middle = s.outline->model()->rowCount() / 2;
    s.outline->focusRow(middle);
    waitForFrame(
        [&] { return s.outline->editorRow() == middle && s.outline->editor()->hasFocus(); });
}

// Time spent in the key's own handling (controller, models, labels), the rest of each
// sample being the repaint.
std::vector<double> g_keyHandling;

// What a run of keys painted beyond what each key had to.
struct RepaintCheck {
    int keys = 0;
    int beyond = 0;                   // keys that painted outside what they changed
    std::vector<std::string> widgets; // class names of the widgets that did, once each

    void add(const std::vector<PaintCounter::Painted>& painted, const QRegion& allowed) {
        ++keys;
        bool outside = false;
        for (const auto& [widget, region] : painted) {
            if (!(region - allowed).isEmpty()) {
                outside = true;
                const std::string name =
                    widget->metaObject()->className() +
                    (widget->objectName().isEmpty() ? std::string()
                                                    : "#" + widget->objectName().toStdString());
                if (std::find(widgets.begin(), widgets.end(), name) == widgets.end()) {
                    widgets.push_back(name);
                }
            }
        }
        beyond += outside ? 1 : 0;
    }
    void merge(const RepaintCheck& other) {
        keys += other.keys;
        beyond += other.beyond;
        for (const std::string& name : other.widgets) {
            if (std::find(widgets.begin(), widgets.end(), name) == widgets.end()) {
                widgets.push_back(name);
            }
        }
    }
    std::string describe() const {
        std::string text = std::to_string(keys - beyond) + " of " + std::to_string(keys);
        if (!widgets.empty()) {
            text += " (beyond it:";
            for (const std::string& name : widgets) {
                text += " " + name;
            }
            text += ")";
        }
        return text;
    }
};

// Starts logging paints; stop() takes in, after the frame, the repaints it scheduled too.
struct PaintLog {
    PaintLog() {
        paintCounter().painted.clear();
        paintCounter().logging = true;
    }
    std::vector<PaintCounter::Painted> stop() {
        QCoreApplication::processEvents();
        paintCounter().logging = false;
        return std::move(paintCounter().painted);
    }
    ~PaintLog() { paintCounter().logging = false; }
};

// The full-width rectangle of the outline's row `row`, in the window's coordinates.
QRegion rowRegion(OutlineView* outline, int row) {
    const QRect rect = outline->visualRect(outline->model()->index(row, 0));
    QWidget* viewport = outline->viewport();
    return QRect(viewport->mapTo(viewport->window(), QPoint(0, rect.top())),
                 QSize(viewport->width(), rect.height()));
}

// A widget's rectangle in its window's coordinates; empty without one.
QRegion widgetRegion(const QWidget* widget) {
    return widget ? QRegion(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()))
                  : QRegion();
}

// A project's row in the sidebar, in the window's coordinates.
QRegion sidebarRowRegion(TaskListPage* page, int row) {
    auto* list = page->findChild<ProjectListView*>();
    if (!list) {
        return {};
    }
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QWidget* viewport = list->viewport();
    return QRect(viewport->mapTo(viewport->window(), QPoint(0, rect.top())),
                 QSize(viewport->width(), rect.height()));
}

// Keys measured by measureTyping(): each may paint only the edited row (its editor in it).
RepaintCheck g_typingPaints;

std::vector<double> measureTyping(Session& s, int keys) {
    g_keyHandling.clear();
    g_typingPaints = {};
    focusMiddle(s);
    TaskItemWidget* editor = s.outline->editor();
    const QString original = editor->text();
    std::vector<double> samples;
    const int warmup = std::max(5, keys / 20);
    for (int i = 0; i < keys + warmup; ++i) {
        if (i % 40 == 0) {
            // Keep the title a realistic length; not measured.
            editor->setText(original);
            editor->end(false);
            waitForFrame();
        }
        const char c = static_cast<char>('a' + i % 26);
        const bool couldUndo = s.controller().document().undoStack()->canUndo();
        PaintLog log;
        const double start = nowMs();
        QTest::keyClick(editor, c);
        const double handled = nowMs();
        waitForFrame();
        if (i >= warmup) {
            samples.push_back(nowMs() - start);
            g_keyHandling.push_back(handled - start);
            QRegion allowed = rowRegion(s.outline, s.outline->editorRow());
            if (s.controller().document().undoStack()->canUndo() != couldUndo) {
                // The first key after the title came back as it was enables Desfazer again.
                allowed += widgetRegion(s.page->findChild<QWidget*>(QStringLiteral("undoButton")));
            }
            g_typingPaints.add(log.stop(), allowed);
        }
    }
    editor->setText(original);
    waitForFrame();
    return samples;
}

// Typing as above with a few parents folded around the edited row: five above it and five
// below, each hiding its subtree. Unfolded again afterwards.
std::vector<double> measureTypingWithFolds(Session& s, int keys) {
    WorkspaceController& c = s.controller();
    const auto& tasks = c.document().currentTasks();
    const int n = static_cast<int>(tasks.size());
    const int middle = n / 2;
    std::vector<std::string> folded;
    const auto fold = [&](int r) {
        folded.push_back(tasks[static_cast<std::size_t>(r)].id);
        c.navigation().toggleFold(folded.back());
    };
    for (int r = middle - 1, found = 0; r >= 0 && found < 5; --r) {
        if (VisibleOutlineModel::hasChildren(tasks, r) &&
            VisibleOutlineModel::subtreeEnd(tasks, r) <= middle) {
            fold(r);
            ++found;
        }
    }
    for (int r = middle + 1, found = 0; r < n && found < 5; ++r) {
        if (VisibleOutlineModel::hasChildren(tasks, r)) {
            fold(r);
            ++found;
            r = VisibleOutlineModel::subtreeEnd(tasks, r) - 1;
        }
    }
    waitForFrame();
    std::vector<double> samples = measureTyping(s, keys);
    for (const std::string& id : folded) {
        c.navigation().toggleFold(id);
    }
    waitForFrame();
    return samples;
}

// Typing as above with a search filter on: the outline shows the matches of the edited
// row's first word (a sixth of the tasks or so) and their ancestors.
std::vector<double> measureTypingFiltered(Session& s, int keys, std::size_t* shown) {
    WorkspaceController& c = s.controller();
    const std::string& title =
        c.document().currentTasks()[c.document().currentTasks().size() / 2].title;
    const QString word = QString::fromStdString(title).section(QLatin1Char(' '), 0, 0);
    c.navigation().setSearchQuery(word);
    waitForFrame();
    *shown = static_cast<std::size_t>(s.outline->model()->rowCount());
    std::vector<double> samples = measureTyping(s, keys);
    c.navigation().setSearchQuery(QString());
    waitForFrame();
    return samples;
}

// What structure edits painted in the sidebar: Enter and removal change the project's total,
// so its row may repaint; Tab changes no figure, so nothing there may.
RepaintCheck g_structureSidebarPaints;

// Enter (a task below), Tab (indent it), Shift+Backspace (remove it): the outline ends each
// round as it began.
std::vector<double> measureStructure(Session& s, int rounds) {
    focusMiddle(s);
    const int row = s.outline->editorRow();
    std::vector<double> samples;
    g_structureSidebarPaints = {};
    auto* sidebar = s.page->findChild<Sidebar*>();
    const QRegion projectRow = sidebarRowRegion(s.page, s.controller().document().selectedIndex());
    // Only the sidebar's paints count here; the outline's are its own business.
    const auto checkSidebar = [&](PaintLog& log, const QRegion& allowed) {
        std::vector<PaintCounter::Painted> painted = log.stop();
        std::erase_if(painted, [&](const PaintCounter::Painted& p) {
            return p.widget != sidebar && !sidebar->isAncestorOf(p.widget);
        });
        g_structureSidebarPaints.add(painted, allowed);
    };
    for (int i = 0; i < rounds + 3; ++i) {
        const bool keep = i >= 3;
        std::optional<PaintLog> log(std::in_place);
        double start = nowMs();
        QTest::keyClick(s.outline->editor(), Qt::Key_Return);
        waitForFrame(
            [&] { return s.outline->editorRow() == row + 1 && s.outline->editor()->hasFocus(); });
        if (keep) {
            samples.push_back(nowMs() - start);
            checkSidebar(*log, projectRow);
        }
        log.emplace();
        start = nowMs();
        QTest::keyClick(s.outline->editor(), Qt::Key_Tab);
        waitForFrame();
        if (keep) {
            samples.push_back(nowMs() - start);
            checkSidebar(*log, QRegion());
        }
        log.emplace();
        start = nowMs();
        QTest::keyClick(s.outline->editor(), Qt::Key_Backspace, Qt::ShiftModifier);
        waitForFrame(
            [&] { return s.outline->editorRow() == row && s.outline->editor()->hasFocus(); });
        if (keep) {
            samples.push_back(nowMs() - start);
            checkSidebar(*log, projectRow);
        }
    }
    return samples;
}

// Finding one's way: fold, zoom, hide completed and search, each until painted.
struct NavigationFigures {
    std::vector<double> fold;
    std::vector<double> zoom;
    std::vector<double> hide;
    std::vector<double> search;
    std::vector<double> searchAll;
    std::size_t foldedDescendants = 0;
    std::size_t searchAllHits = 0; // for the word's first two letters
    std::vector<double> searchAllNoMatch;
    double searchAllFirst = 0; // the panel's first keystroke, most titles folded then
};

NavigationFigures measureNavigation(Session& s, int rounds) {
    NavigationFigures f;
    WorkspaceController& c = s.controller();
    // The first task takes the next 5 000 (fewer in a small outline) as its subtree; not
    // measured.
    const auto& tasks = c.document().currentTasks();
    const int count = std::min<int>(5000, static_cast<int>(tasks.size()) - 1);
    std::vector<Task> moved = c.document().eraseTasks(1, count);
    for (Task& task : moved) {
        task.indentLevel = std::min<std::int64_t>(task.indentLevel + 1, 8);
    }
    c.document().insertTasks(1, std::move(moved));
    f.foldedDescendants = static_cast<std::size_t>(count);
    const std::string parent = c.document().currentTasks().front().id;
    waitForFrame();
    for (int i = 0; i < rounds + 2; ++i) {
        const double start = nowMs();
        c.navigation().toggleFold(parent);
        waitForFrame();
        if (i >= 2) {
            f.fold.push_back(nowMs() - start);
        }
    }
    for (int i = 0; i < rounds + 2; ++i) {
        const double start = nowMs();
        c.navigation().zoomInto(i % 2 == 0 ? parent : std::string());
        waitForFrame();
        if (i >= 2) {
            f.zoom.push_back(nowMs() - start);
        }
    }
    c.navigation().zoomInto(std::string());
    for (int i = 0; i < rounds + 2; ++i) {
        const double start = nowMs();
        c.navigation().toggleHideCompleted();
        waitForFrame();
        if (i >= 2) {
            f.hide.push_back(nowMs() - start);
        }
    }
    if (c.navigation().visibleOutline()->hideCompleted()) {
        c.navigation().toggleHideCompleted();
    }
    // Each keystroke of a word typed into a search field and taken back again, until the
    // frame that shows its result; the word is a piece of a real title.
    const std::string& title =
        c.document().currentTasks()[c.document().currentTasks().size() / 2].title;
    const QString word = QString::fromStdString(title).left(6);
    const auto typeText = [&](const QString& text, QLineEdit* field, std::vector<double>* samples,
                              std::size_t* shownForTwo, const QAbstractItemView* results) {
        for (int n = 1; n <= text.size() * 2; ++n) {
            const double start = nowMs();
            if (n <= text.size()) {
                // Any character, as a keyboard layout that has it would send it.
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_A, text.mid(n - 1, 1),
                                    Qt::NoModifier);
            } else {
                QTest::keyClick(field, Qt::Key_Backspace);
            }
            waitForFrame();
            if (samples) {
                samples->push_back(nowMs() - start);
            }
            if (shownForTwo && n == 2) {
                *shownForTwo = static_cast<std::size_t>(results->model()->rowCount());
            }
        }
    };
    const auto typeWord = [&](QLineEdit* field, std::vector<double>* samples,
                              std::size_t* shownForTwo, const QAbstractItemView* results) {
        typeText(word, field, samples, shownForTwo, results);
    };
    // One project: the card header's search field (Ctrl+F); the frame is the outline's.
    QLineEdit* field = s.page->searchField();
    field->show();
    field->setFocus();
    typeWord(field, nullptr, nullptr, nullptr);
    for (int i = 0; i < std::max(1, rounds / 10); ++i) {
        typeWord(field, &f.search, nullptr, nullptr);
    }
    QTest::keyClick(field, Qt::Key_Escape);
    waitForFrame();

    // Every project: the Ctrl+Shift+F panel's field; the frame is the results list's. A
    // number no title holds compares every title at every key; its first key also folds the
    // titles of every project not searched yet (all but the one above).
    ProjectSearchPanel* panel = s.page->projectSearch();
    PaintCounter& counter = paintCounter();
    QWidget* const outline = counter.target;
    counter.target = panel->results()->viewport();
    panel->open();
    waitForFrame();
    // The first key comes as a quick typist's would, a tenth of a second after the panel
    // opened (the titles not folded by then are folded by that key).
    QTest::qWait(100);
    const QString noMatch = QStringLiteral("404");
    std::vector<double> first;
    typeText(noMatch, panel->field(), &first, nullptr, nullptr);
    f.searchAllFirst = first.front();
    for (int i = 0; i < std::max(1, rounds / 10); ++i) {
        typeText(noMatch, panel->field(), &f.searchAllNoMatch, nullptr, nullptr);
    }
    for (int i = 0; i < std::max(1, rounds / 10); ++i) {
        typeWord(panel->field(), &f.searchAll, &f.searchAllHits, panel->results());
    }
    QTest::keyClick(panel->field(), Qt::Key_Escape);
    counter.target = outline;
    waitForFrame();
    return f;
}

std::vector<double> measureSwitch(Session& s, int switches) {
    std::vector<double> samples;
    const int count = static_cast<int>(s.controller().document().projects().size());
    for (int i = 0; i < switches + 2; ++i) {
        const int target = (count / 2 + (i % 2)) % count;
        const double start = nowMs();
        s.controller().document().selectProject(target);
        waitForFrame();
        if (i >= 2) {
            samples.push_back(nowMs() - start);
        }
    }
    return samples;
}

int liveWidgets(Session& s) {
    return static_cast<int>(s.outline->findChildren<QWidget*>().size() +
                            s.page->sidebar()->findChildren<QWidget*>().size()) +
           2;
}

int visibleRows(Session& s) {
    const int rowHeight = std::max(1, s.outline->rowStyle().rowHeight);
    int rows = (s.outline->viewport()->height() + rowHeight - 1) / rowHeight + 1;
    if (auto* list = s.page->sidebar()->findChild<ProjectListView*>()) {
        const int projects = static_cast<int>(s.controller().document().projects().size());
        rows += std::min(projects, list->viewport()->height() / ProjectListView::kRowHeight + 1);
    }
    return rows;
}

struct SaveFigures {
    std::vector<double> uiThread;
    std::vector<double> total;
    // The longest the UI thread ran nothing else from the save's call until its outcome had
    // been handled (for a merge: the merged document taken in and shown).
    std::vector<double> longestBlock;
    // The same stretches counted in the UI thread's CPU time: what it was busy doing, without
    // the time the scheduler gave the cores to other threads (the file's worker, other
    // processes) — on a loaded machine the wall-clock gaps are mostly that.
    std::vector<double> longestBusy;
    // The longest single event the UI thread handled (the save's call counts as one), in its
    // CPU time: what the save and the showing of its outcome cost that thread, without the
    // gaps between events that the scheduler and a virtual machine's clock put there.
    std::vector<double> longestEvent;
    std::string plaintext; // what the last save wrote, for the floor
};

// CPU time this thread has used, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The application, timing each event it hands out (an event sent from within another counts
// with the outer one) while `timing` is set.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;

    static inline bool timing = false;
    static inline double longestEventMs = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing || m_depth > 0) {
            return QApplication::notify(receiver, event);
        }
        ++m_depth;
        const double start = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        longestEventMs = std::max(longestEventMs, threadCpuMs() - start);
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
};

// Another device's version of the workspace: the file as it is, with one project more,
// put in place the way a sync tool does (a new file renamed over the old one). With
// `siblingOf`, the other device made it from that older version instead, as a device that
// did not have this one's saves yet does: a version of its own, descending from the older.
void replaceFromElsewhere(const QString& path, int round, const std::string* siblingOf = nullptr) {
    Json root = Json::parse(siblingOf ? *siblingOf : envelope::decrypt(readAll(path)));
    if (siblingOf) {
        lineage::Lineage older = lineage::of(root);
        if (!older.known()) {
            older.revision = lineage::contentRevision(*siblingOf); // as every reader names it
        }
        lineage::stamp(root, {&older});
    }
    const std::string n = std::to_string(round);
    root["projects"].push_back(Json{{"id", "remote-" + n},
                                    {"name", "Remoto " + n},
                                    {"tasks", Json::array({Json{{"id", "remote-task-" + n},
                                                                {"title", "de outro lugar"},
                                                                {"completed", false},
                                                                {"indentLevel", 0}}})}});
    const std::string text = envelope::encrypt(root.dump());
    const QString temporary = path + QStringLiteral(".elsewhere");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != qint64(text.size())) {
        throw std::runtime_error("cannot write the other device's version");
    }
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) !=
        0) {
        throw std::runtime_error("cannot put the other device's version in place");
    }
}

// Autosaves after a typed character; with `elsewhere`, another device replaced the file just
// before each, so every save merges; with `typeDuring` too, a key is typed while each runs;
// with `siblingOf`, the other device's versions descend from that older one.
SaveFigures measureSaves(Session& s, const QString& path, int saves, bool elsewhere = false,
                         bool typeDuring = false, const std::string* siblingOf = nullptr) {
    SaveFigures figures;
    // The caret holds still: its blink repaints the row whenever it falls due, which is not
    // the save's work.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    focusMiddle(s);
    for (int i = 0; i < saves + 1; ++i) {
        QTest::keyClick(s.outline->editor(), 'x');
        waitForFrame();
        if (elsewhere) {
            // On a thread of its own, so that the other device's work (a full JSON document
            // parsed and freed) leaves this thread's heap as the save found it.
            std::exception_ptr failed;
            std::thread device([&] {
                try {
                    replaceFromElsewhere(path, i + (siblingOf ? 1000 : 0), siblingOf);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
            device.join();
            if (failed) {
                std::rethrow_exception(failed);
            }
        }
        bool done = false;
        double finished = 0;
        double last = nowMs();
        double longest = 0;
        double lastCpu = threadCpuMs();
        double longestCpu = 0;
        // Ticks whenever the UI thread is free: a gap between two is a block.
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double now = nowMs();
            longest = std::max(longest, now - last);
            last = now;
            const double cpu = threadCpuMs();
            longestCpu = std::max(longestCpu, cpu - lastCpu);
            lastCpu = cpu;
        });
        const double start = nowMs();
        const double startCpu = threadCpuMs();
        // What the autosave timer's timeout runs.
        s.controller().session().forceSave([&](bool ok) {
            finished = nowMs();
            done = true;
            if (!ok) {
                throw std::runtime_error("save failed");
            }
        });
        const double returned = nowMs();
        longest = returned - start;
        last = returned;
        BenchApplication::longestEventMs = threadCpuMs() - startCpu;
        if (typeDuring) {
            // The key and its frame are the typing's, not the save's: handled before the
            // events are timed.
            QTest::keyClick(s.outline->editor(), 'y');
            waitForFrame();
        }
        BenchApplication::timing = true;
        heartbeat.start(1);
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // The merged document is shown once the event loop is back.
        QCoreApplication::processEvents();
        longest = std::max(longest, nowMs() - last);
        longestCpu = std::max(longestCpu, threadCpuMs() - lastCpu);
        heartbeat.stop();
        BenchApplication::timing = false;
        // The first save of a run also keeps a backup copy; it is not a usual autosave.
        if (i > 0) {
            figures.uiThread.push_back(returned - start);
            figures.total.push_back(finished - start);
            figures.longestBlock.push_back(longest);
            figures.longestBusy.push_back(longestCpu);
            figures.longestEvent.push_back(BenchApplication::longestEventMs);
        }
    }
    QApplication::setCursorFlashTime(flashTime);
    figures.plaintext = envelope::decrypt(readAll(path));
    if (elsewhere && !siblingOf &&
        s.controller().document().projects().size() < static_cast<std::size_t>(saves + 1)) {
        throw std::runtime_error("the other device's projects are not on screen");
    }
    return figures;
}

// The ways a save's block of the UI thread is counted, as the report names them.
struct SaveBlock {
    const char* name;
    std::vector<double> SaveFigures::*samples;
};
constexpr SaveBlock kSaveBlocks[] = {
    {"longest UI-thread block until handled", &SaveFigures::longestBlock},
    {"the same in UI-thread CPU time", &SaveFigures::longestBusy},
    {"longest UI-thread event", &SaveFigures::longestEvent},
};

// ---- child processes ---------------------------------------------------------------------

long rssKb() {
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Child: open the workspace on the real screen, report the resident set.
int runRssChild(const QString& path) {
    QTemporaryDir home;
    BenchFolders folders(home.path());
    NoDialogs dialogs;
    Session session;
    openWorkspace(session, path, folders, dialogs);
    // Whatever the load left to settle (deferred deletions, the save queue) settles first.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    std::printf("%ld\n", rssKb());
    std::fflush(stdout);
    return 0;
}

long childRss(const QString& path) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rss-of"), path});
    if (!child.waitForFinished(300000) || child.exitCode() != 0) {
        throw std::runtime_error("memory child failed: " +
                                 child.readAllStandardError().toStdString());
    }
    return child.readAllStandardOutput().trimmed().toLong();
}

// Starts a probe in a fresh home folder; gives the times from the start request to the end
// of each frame it reports (it prints those moments on the shared monotonic clock).
std::vector<double> probeStartup(const QString& program, const QStringList& arguments,
                                 const QString& scratch, int run) {
    const QString home = scratch + QStringLiteral("/home-%1").arg(run);
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), scratch + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    const double start = nowMs();
    child.start(program, arguments);
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + child.readAllStandardError().toStdString());
    }
    std::vector<double> moments;
    for (const QByteArray& line : child.readAllStandardOutput().trimmed().split('\n')) {
        moments.push_back(line.toDouble() - start);
    }
    return moments;
}

// ---- report ----------------------------------------------------------------------------

struct Row {
    std::string figure;
    std::string measured;
    std::string goal;
    std::optional<bool> met; // none: no goal
};

void progress(const char* step) {
    static const double start = nowMs();
    std::fprintf(stderr, "[%6.1f s, RSS %ld MB] %s\n", (nowMs() - start) / 1000.0, rssKb() / 1024,
                 step);
}

std::string fmt(const char* format, double a, double b = 0, double c = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// "max A ms vs B ms (medians C / D ms)" for a merging save's samples against a plain one's.
std::string versus(const std::vector<double>& merge, const std::vector<double>& plain) {
    const auto maxOf = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    return fmt("max %.2f ms vs %.2f ms", maxOf(merge), maxOf(plain)) +
           fmt(" (medians %.2f", median(merge)) + fmt(" / %.2f ms)", median(plain));
}

void printTable(const std::vector<Row>& rows, bool smoke) {
    std::printf("| figure | measured | goal | met |\n|---|---|---|---|\n");
    for (const Row& row : rows) {
        const char* met = !row.met ? "" : (smoke ? "(smoke)" : (*row.met ? "yes" : "**no**"));
        std::printf("| %s | %s | %s | %s |\n", row.figure.c_str(), row.measured.c_str(),
                    row.goal.c_str(), met);
    }
    std::fflush(stdout);
}

// Each format's export against the program's save of the same workspace, and the import of
// that export against the program's load of the workspace file.
// Keeping every version against a save that keeps none, and the listing of a year of them.
std::vector<Row> historyRows(const bench::HistoryFigures& figures) {
    const double plain = median(figures.plainSave);
    const double keeping = median(figures.keeping);
    const double warm = median(figures.listWarm);
    const double cold = median(figures.listCold);
    return {
        {"save, one task changed, no version kept", fmt("%.0f ms", plain), "—", {}},
        {"keeping the version it wrote (after the save, on the file's thread)",
         fmt("%.1f ms = +%.0f %% of the save", keeping, keeping / plain * 100), "≤ +20 %",
         keeping <= plain * 0.2},
        {fmt("a year of versions kept (%.0f, thinned to %.0f, %.1f MB)", figures.puts,
             double(figures.listed), double(figures.storeBytes) / (1024.0 * 1024.0)),
         fmt("%.1f ms each", figures.fillMs / figures.puts),
         "—",
         {}},
        {"history of that year, store not read yet", fmt("%.1f ms", cold), "≤ 100 ms", cold <= 100},
        {"history of that year, store read", fmt("%.1f ms", warm), "≤ 100 ms", warm <= 100},
    };
}

std::vector<Row> interchangeRows(const bench::InterchangeFigures& figures) {
    const double save = median(figures.save);
    const double open = median(figures.open);
    std::vector<Row> rows;
    rows.push_back(
        {"save for export (JSON → envelope → atomic write)", fmt("%.0f ms", save), "—", {}});
    rows.push_back({"load for import (file → records)", fmt("%.0f ms", open), "—", {}});
    for (std::size_t f = 0; f < figures.kFormats.size(); ++f) {
        const std::string name = figures.kFormats[f];
        const double exported = median(figures.exports[f]);
        const double imported = median(figures.imports[f]);
        rows.push_back({"export " + name + " (made → atomic write)",
                        fmt("%.0f ms = %.2f× save (%.1f MB)", exported, exported / save,
                            static_cast<double>(figures.exportBytes[f]) / (1024.0 * 1024.0)),
                        "≤ 2× save", exported <= 2 * save});
        rows.push_back({"import " + name + " (file → new projects)",
                        fmt("%.0f ms = %.2f× load", imported, imported / open), "≤ 2× load",
                        imported <= 2 * open});
    }
    return rows;
}

// What changed between two versions of the workspace, as each row of the history shows it.
Row summaryRow(const bench::SummaryFigures& figures) {
    const double longest = *std::max_element(figures.samples.begin(), figures.samples.end());
    return {"history: summary between two versions (" + std::to_string(figures.tasks) +
                " tasks, edited all over)",
            fmt("median %.1f ms, max %.1f ms", median(figures.samples), longest), "≤ 50 ms",
            longest <= 50};
}

std::string firstLine(const char* path, const char* key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            const auto colon = line.find(':');
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return "?";
}

// A workspace for the outside figures; `rows` is the length of its first project's outline.
struct OutsideWorkspace {
    std::string name;
    QString path;
    int rows = 0;
    bool navigated = false; // also the wheel, Page Down and project switches
};

// Inputs sent to the real program on an X server and timed until it reports damage on the
// window, against a bare window's QLineEdit typed into in turns; before them, each program's
// open timed from its start against a bare window's and the file's load floor. The tables go
// straight to our output. `pageRows` is how many rows Page Down moves, so that the focus can
// be taken to the middle of each outline.
void runOutside(const QString& scratch, const std::vector<OutsideWorkspace>& workspaces,
                int pageRows, bool openOnly) {
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString tool = binDir + QStringLiteral("/quillbox_outside_latency");
    std::printf("\nFrom outside (XTest → XDamage on the window, Xvfb):\n\n");
    std::fflush(stdout);
    if (!QFileInfo::exists(tool)) {
        std::printf("Outside figures skipped: not built (the X11, XTest or XDamage "
                    "development files were missing when the build was configured).\n");
        return;
    }
    const auto pagesTo = [pageRows](int rows) {
        return QString::number(rows / 2 / std::max(1, pageRows));
    };
    QDir().mkpath(scratch);
    QStringList arguments{
        QStringLiteral("--app"),         QStringLiteral(QUILLBOX_BINARY),
        QStringLiteral("--floor"),       binDir + QStringLiteral("/quillbox_line_edit_probe"),
        QStringLiteral("--bare"),        binDir + QStringLiteral("/quillbox_bare_window_probe"),
        QStringLiteral("--load-floor"),  QCoreApplication::applicationFilePath(),
        QStringLiteral("--scratch"),     scratch,
        QStringLiteral("--ready-title"), QStringLiteral("Quillbox \u2014")};
    if (openOnly) {
        arguments << QStringLiteral("--open-only");
    }
    for (const OutsideWorkspace& w : workspaces) {
        arguments << (w.navigated ? QStringLiteral("--workspace-navigated")
                                  : QStringLiteral("--workspace"))
                  << QString::fromStdString(w.name) << w.path << pagesTo(w.rows);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(tool, arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::printf("Outside figures failed (exit code %d).\n", child.exitCode());
    }
    std::fflush(stdout);
}

// ---- a million tasks ----------------------------------------------------------------------

// Folding every parent of the project and unfolding them again (Ctrl+Shift+.), each until
// the outline has painted.
std::vector<double> measureFoldAll(Session& s, int rounds) {
    std::vector<double> samples;
    for (int i = 0; i < rounds + 2; ++i) {
        const double start = nowMs();
        s.controller().navigation().toggleFoldAll();
        waitForFrame();
        if (i >= 2) {
            samples.push_back(nowMs() - start);
        }
    }
    if (rounds % 2 != 0) {
        s.controller().navigation().toggleFoldAll();
        waitForFrame();
    }
    return samples;
}

// The figures of one workspace size in the million run, each from the measurement the full
// run makes.
struct ScaleFigures {
    std::string name;
    bench::GeneratedWorkspace generated;
    std::vector<double> opens;
    std::vector<double> floors;
    std::vector<double> typing;
    std::vector<double> enter;
    std::vector<double> tab;
    std::vector<double> remove;
    std::vector<double> foldAll;
    std::vector<double> switching;
    NavigationFigures nav;
    SaveFigures saves;
    long rssKb = 0;
    bench::InterchangeFigures exchange;
};

// `editsOnly`: one open, then the interactions and saves only (no memory, export or import).
ScaleFigures measureScale(const std::string& name, const QString& path,
                          const bench::GeneratedWorkspace& generated, const QString& scratchDir,
                          int runs, bool editsOnly, bool opensOnly = false) {
    ScaleFigures f;
    f.name = name;
    f.generated = generated;
    BenchFolders folders(scratchDir + QStringLiteral("/home-") + QString::fromStdString(name));
    NoDialogs dialogs;
    progress((name + ": floor and open").c_str());
    for (int i = 0; i < runs; ++i) {
        f.floors.push_back(loadFloorOnce(path));
    }
    std::unique_ptr<Session> session;
    for (int i = 0; i < runs; ++i) {
        session.reset();
        session = std::make_unique<Session>();
        f.opens.push_back(openWorkspace(*session, path, folders, dialogs));
    }
    if (opensOnly) {
        return f;
    }
    Session& s = *session;
    selectProject(s, static_cast<int>(s.controller().document().projects().size()) / 2);
    progress((name + ": typing, structure edits").c_str());
    // Enough samples of each that its p99 is not its one slowest: at 40, one hiccup of the
    // scheduler decided the figure.
    f.typing = measureTyping(s, 300);
    const std::vector<double> structure = measureStructure(s, 200);
    for (std::size_t i = 0; i < structure.size(); ++i) {
        (i % 3 == 0 ? f.enter : i % 3 == 1 ? f.tab : f.remove).push_back(structure[i]);
    }
    progress((name + ": fold all, switch, fold, zoom, hide completed, search").c_str());
    f.foldAll = measureFoldAll(s, 100);
    f.switching = measureSwitch(s, 200);
    f.nav = measureNavigation(s, 200);
    progress((name + ": saves").c_str());
    f.saves = measureSaves(s, path, 5);
    session.reset();
    if (editsOnly) {
        return f;
    }
    progress((name + ": memory").c_str());
    f.rssKb = childRss(path);
    progress((name + ": export and import").c_str());
    f.exchange = bench::measureInterchange(path, scratchDir, runs);
    // Its copies and exports are a few hundred megabytes at W1M.
    QDir(scratchDir).removeRecursively();
    QDir().mkpath(scratchDir);
    return f;
}

// Writes `megabytes` of random bytes: a file that is no workspace, with the suffix of one.
void writeRandomFile(const QString& path, int megabytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    std::uint64_t state = 0x5eed;
    std::vector<std::uint64_t> block(1 << 17);
    for (int mb = 0; mb < megabytes; ++mb) {
        for (std::uint64_t& word : block) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            word = state ^ (state >> 29);
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
    }
    if (!out) {
        throw std::runtime_error("cannot write the random file");
    }
}

// W100k against W1M (10 projects × 100 000 tasks): the open against its floor, every
// interaction's p99 against the smaller workspace's, search, saves, memory and interchange;
// then a file of random bytes opened as a workspace, and the opens seen from outside.
int runMillion(const QString& scratchDir, const QString& smallPath, const QString& largePath,
               const bench::GeneratedWorkspace& large, int pageRows, bool editsOnly,
               bool opensOnly) {
    const QString millionPath = scratchDir + QStringLiteral("/million.qbxdb");
    progress("generating W1M");
    const bench::GeneratedWorkspace million =
        bench::writeWorkspace(millionPath, bench::WorkspaceShape{10, 100000, 2000});
    const QString work = scratchDir + QStringLiteral("/million-work");
    QDir().mkpath(work);
    const long rssSmall = childRss(smallPath);
    const int runs = editsOnly && !opensOnly ? 1 : 3;
    const ScaleFigures a =
        measureScale("W100k", largePath, large, work, runs, editsOnly, opensOnly);
    const ScaleFigures b =
        measureScale("W1M", millionPath, million, work, runs, editsOnly, opensOnly);
    if (opensOnly) {
        for (const ScaleFigures* f : {&a, &b}) {
            const double open = median(f->opens);
            const double floor = median(f->floors);
            std::printf("open %s: %.0f ms = %.2f× floor (%.0f ms); opens", f->name.c_str(), open,
                        open / floor, floor);
            for (const double each : f->opens) {
                std::printf(" %.0f", each);
            }
            std::printf("\n");
        }
        return 0;
    }

    // A file of random bytes, opened as main() opens a workspace: from the start of the
    // process and from the window's first frame until the notice that it cannot be read has
    // painted.
    std::vector<double> unreadableFromStart;
    std::vector<double> unreadableFromWindow;
    if (!editsOnly) {
        progress("a file that is not a workspace");
        const QString randomPath = scratchDir + QStringLiteral("/random.qbxdb");
        writeRandomFile(randomPath, 300);
        const QString probe =
            QCoreApplication::applicationDirPath() + QStringLiteral("/quillbox_startup_probe");
        for (int i = 0; i < 6; ++i) {
            const std::vector<double> moments =
                probeStartup(probe, {QStringLiteral("--unreadable"), randomPath},
                             scratchDir + QStringLiteral("/unreadable"), i);
            if (i > 0 && moments.size() == 2) { // the first run fills the disk cache
                unreadableFromStart.push_back(moments[1]);
                unreadableFromWindow.push_back(moments[1] - moments[0]);
            }
        }
        QFile::remove(randomPath);
    }

    std::vector<Row> rows;
    const auto mb = [](std::size_t bytes) {
        return static_cast<double>(bytes) / (1024.0 * 1024.0);
    };
    for (const ScaleFigures* f : {&a, &b}) {
        const double open = median(f->opens);
        const double floor = median(f->floors);
        rows.push_back(
            {"open " + f->name + " (file → loaded → outline's first paint: its first rows)",
             fmt("%.0f ms = %.2f× floor (%.0f ms)", open, open / floor, floor), "≤ 1.5× floor",
             open <= 1.5 * floor});
    }
    const auto scaled = [&](const std::string& what, const std::vector<double>& small,
                            const std::vector<double>& big) {
        const double p99a = percentile(small, 0.99);
        const double p99b = percentile(big, 0.99);
        rows.push_back(
            {what + " → frame, p99 W1M vs W100k (" + std::to_string(big.size()) + ")",
             fmt("%.2f ms vs %.2f ms = %.2f×", p99b, p99a, p99b / p99a) +
                 fmt(" (p50 %.2f vs %.2f ms)", percentile(big, 0.5), percentile(small, 0.5)),
             "≤ 1.25×", p99b <= 1.25 * p99a});
    };
    scaled("typed key", a.typing, b.typing);
    scaled("Enter", a.enter, b.enter);
    scaled("Tab", a.tab, b.tab);
    scaled("Shift+Backspace", a.remove, b.remove);
    scaled("fold all / unfold all", a.foldAll, b.foldAll);
    scaled("fold/unfold a task with " + std::to_string(b.nav.foldedDescendants) + " subtasks",
           a.nav.fold, b.nav.fold);
    scaled("hide/show completed", a.nav.hide, b.nav.hide);
    scaled("zoom in/out", a.nav.zoom, b.nav.zoom);
    scaled("project switch", a.switching, b.switching);
    for (const ScaleFigures* f : {&a, &b}) {
        std::vector<double> keys = f->nav.searchAll;
        keys.insert(keys.end(), f->nav.searchAllNoMatch.begin(), f->nav.searchAllNoMatch.end());
        keys.push_back(f->nav.searchAllFirst);
        const double p99 = percentile(keys, 0.99);
        rows.push_back({"search over all projects, " + f->name + ", per key → frame (" +
                            std::to_string(keys.size()) +
                            " keys: a word, a number no title "
                            "holds, the run's first key)",
                        fmt("p99 %.2f ms (p50 %.2f ms, first key %.2f ms)", p99,
                            percentile(keys, 0.5), f->nav.searchAllFirst),
                        "p99 ≤ 50 ms", p99 <= 50});
    }
    for (const ScaleFigures* f : {&a, &b}) {
        const auto maxOf = [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        };
        const double call = maxOf(f->saves.uiThread);
        const double event = maxOf(f->saves.longestEvent);
        rows.push_back({"save, " + f->name + ": UI thread blocked (max of " +
                            std::to_string(f->saves.uiThread.size()) + ")",
                        fmt("the call %.2f ms, longest event until done %.2f ms", call, event) +
                            fmt(" (total %.0f ms)", median(f->saves.total)),
                        "≤ 2 ms", std::max(call, event) <= 2.0});
    }
    for (const ScaleFigures* f : {&a, &b}) {
        if (editsOnly) {
            break;
        }
        const double json = mb(f->generated.plaintextBytes);
        const double rss = static_cast<double>(f->rssKb - rssSmall) / 1024.0;
        rows.push_back({"memory " + f->name + " (RSS − RSS of W100)",
                        fmt("%.0f MB = %.2f× the %.1f MB JSON", rss, rss / json, json),
                        "≤ 2.5× JSON", rss <= 2.5 * json});
    }
    for (const ScaleFigures* f : {&a, &b}) {
        if (editsOnly) {
            break;
        }
        for (Row row : interchangeRows(f->exchange)) {
            row.figure = f->name + ": " + row.figure;
            rows.push_back(row);
        }
    }
    const double fromWindow = editsOnly ? 0 : median(unreadableFromWindow);
    if (!editsOnly) {
        rows.push_back(
            {"a 300 MB file of random bytes: window shown → notice that it cannot be read "
             "painted",
             fmt("%.0f ms (from the process's start %.0f ms)", fromWindow,
                 median(unreadableFromStart)),
             "≤ 50 ms", fromWindow <= 50});
    }

    std::printf("W100k: %d tasks, JSON %.1f MB; W1M: %d tasks, JSON %.1f MB, file %.1f MB. "
                "Medians of %d opens.\n",
                a.generated.tasks, mb(a.generated.plaintextBytes), b.generated.tasks,
                mb(b.generated.plaintextBytes), mb(b.generated.fileBytes), runs);
    std::printf("Machine: %ld cores, %s, %s RAM.\n\n", sysconf(_SC_NPROCESSORS_ONLN),
                firstLine("/proc/cpuinfo", "model name").c_str(),
                firstLine("/proc/meminfo", "MemTotal").c_str());
    printTable(rows, false);
    if (editsOnly) {
        return 0;
    }

    progress("opens from outside");
    runOutside(scratchDir + QStringLiteral("/outside"),
               {{"W100", smallPath, 100, false},
                {"W100k", largePath, large.tasks / 10, false},
                {"W1M", millionPath, million.tasks / 10, false}},
               pageRows, true);
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    // --load-floor-of FILE: the floor of a load, on one core, for the outside open figure.
    if (argc == 3 && std::string_view(argv[1]) == "--load-floor-of") {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(std::max(0, sched_getcpu()), &one);
        sched_setaffinity(0, sizeof one, &one);
        std::printf("%.3f\n", loadFloorOnce(QString::fromLocal8Bit(argv[2])));
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says so for every window it shows.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QStringLiteral("propagateSizeHints"))) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
        if (type == QtFatalMsg) {
            std::abort();
        }
    });
    BenchApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillbox"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--rss-of")) {
        return runRssChild(args[2]);
    }
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    const bool interchangeOnly = args.contains(QStringLiteral("--interchange"));
    // --edits: only the figures of typing, editing and finding one's way (one open, no
    // floors, saves, exports, memory or start-up), for working on them.
    const bool editsOnly = args.contains(QStringLiteral("--edits"));
    // --saves: only plain saves and saves that merge another writer's change, also with a key
    // typed during each (one open).
    const bool savesOnly = args.contains(QStringLiteral("--saves"));
    // --outside-opens: only the opens from outside (while working on the open).
    const bool outsideOpensOnly = args.contains(QStringLiteral("--outside-opens"));
    const bool outsideOnly = outsideOpensOnly || args.contains(QStringLiteral("--outside"));
    const bool historyOnly = args.contains(QStringLiteral("--history"));
    // --million: W100k against W1M (10 projects × 100 000 tasks); not part of any other run.
    // --million-edits: the same with one open, the interactions and saves only (for working
    // on them: no memory, export, import, file of random bytes or opens from outside).
    // --million-opens: only the three opens of each and their floors (while working on the
    // open).
    const bool millionOpens = args.contains(QStringLiteral("--million-opens"));
    const bool millionEdits = millionOpens || args.contains(QStringLiteral("--million-edits"));
    const bool million = millionEdits || args.contains(QStringLiteral("--million"));

    // Sizes: the full run uses the workspaces of the goals; the smoke run only proves that
    // every step still works.
    const bench::WorkspaceShape smallShape{1, 100, 0};
    bench::WorkspaceShape largeShape =
        smoke ? bench::WorkspaceShape{4, 500, 20} : bench::WorkspaceShape{10, 10000, 200};
    // --shape P,T,N: another size for the large workspace (while working on one figure).
    if (const auto at = args.indexOf(QStringLiteral("--shape")); at > 0 && at + 1 < args.size()) {
        const QStringList parts = args[at + 1].split(QLatin1Char(','));
        largeShape = {parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt()};
    }
    const int opens = smoke || editsOnly ? 1 : 5;
    const int keys = smoke ? 40 : 600;
    const int rounds = smoke ? 5 : 200;
    const int switches = smoke ? 4 : 40;
    const int saves = smoke ? 1 : 5;
    const int floorRuns = smoke ? 1 : 5;
    const int referenceRuns = smoke ? 1 : 3;
    const int startupRuns = smoke ? 1 : 9;
    const std::string largeLabel = std::to_string(largeShape.projects * largeShape.tasksPerProject);
    const char* largeName = smoke ? "small" : largeLabel.c_str();

    QTemporaryDir scratch;
    const QString smallPath = scratch.filePath(QStringLiteral("w100.qbxdb"));
    const QString largePath = scratch.filePath(QStringLiteral("large.qbxdb"));
    const QString copiesDir = scratch.filePath(QStringLiteral("copies"));
    QDir().mkpath(copiesDir);
    progress("generating workspaces");
    bench::writeWorkspace(smallPath, smallShape);
    const bench::GeneratedWorkspace large = bench::writeWorkspace(largePath, largeShape);
    if (interchangeOnly) {
        progress("export and import");
        const std::vector<Row> rows =
            interchangeRows(bench::measureInterchange(largePath, copiesDir, saves));
        std::printf("Workspace %s: %d tasks; JSON %.1f MB. Medians of %d runs.\n\n", largeName,
                    large.tasks, static_cast<double>(large.plaintextBytes) / (1024.0 * 1024.0),
                    saves);
        printTable(rows, smoke);
        return 0;
    }

    if (historyOnly) {
        progress("kept versions");
        const int runs = smoke ? 1 : 9;
        std::vector<Row> rows = historyRows(
            bench::measureHistory(largePath, smallPath, copiesDir, runs, smoke ? 10 : 365));
        progress("history summary");
        const bench::SummaryFigures summary = bench::measureSummary(largePath, saves);
        rows.push_back(summaryRow(summary));
        std::printf("Workspace %s: %d tasks; JSON %.1f MB. Medians of %d runs. Summary of the "
                    "edited version: %s\n\n",
                    largeName, large.tasks,
                    static_cast<double>(large.plaintextBytes) / (1024.0 * 1024.0), runs,
                    qPrintable(summary.summary));
        printTable(rows, smoke);
        return 0;
    }

    BenchFolders folders(scratch.filePath(QStringLiteral("home")));
    NoDialogs dialogs;
    std::vector<Row> rows;

    // W100 first: it also warms up fonts, styles and icons for everything after it.
    progress("W100: open, typing");
    std::vector<double> smallTyping;
    int pageRows = 1;
    {
        Session s;
        openWorkspace(s, smallPath, folders, dialogs);
        pageRows = s.outline->viewport()->height() / std::max(1, s.outline->rowStyle().rowHeight);
        if (!outsideOnly) {
            smallTyping = measureTyping(s, keys);
        }
    }
    const QString outsideScratch = scratch.filePath(QStringLiteral("outside"));
    const std::vector<OutsideWorkspace> outsideWorkspaces{
        {"W100", smallPath, 100, false},
        {"W" + largeLabel, largePath, largeShape.tasksPerProject, true}};
    if (outsideOnly) {
        runOutside(outsideScratch, outsideWorkspaces, pageRows, outsideOpensOnly);
        return 0;
    }
    if (million) {
        return runMillion(scratch.path(), smallPath, largePath, large, pageRows, millionEdits,
                          millionOpens);
    }
    const RepaintCheck smallTypingPaints = g_typingPaints;

    std::vector<double> floors;
    std::vector<double> references;
    if (!editsOnly) {
        progress("floor and reference");
        for (int i = 0; i < floorRuns; ++i) {
            floors.push_back(loadFloorOnce(largePath));
        }
        for (int i = 0; i < referenceRuns; ++i) {
            references.push_back(loadReferenceOnce(largePath));
        }
    }

    // The versions the large workspace's saves keep, where they can be measured.
    const auto versions =
        std::make_shared<VersionStore>(scratch.filePath(QStringLiteral("versions")));
    LocalStorageService(largePath).useVersionStore(versions);
    // The version every open read: the other device's sibling versions are made from it.
    const std::string opened = envelope::decrypt(readAll(largePath));

    progress("open");
    std::vector<double> openTimes;
    std::unique_ptr<Session> session;
    for (int i = 0; i < opens; ++i) {
        session = std::make_unique<Session>();
        openTimes.push_back(openWorkspace(*session, largePath, folders, dialogs));
        if (i + 1 < opens) {
            session.reset();
        }
    }
    Session& s = *session;
    if (savesOnly) {
        selectProject(s, static_cast<int>(s.controller().document().projects().size()) / 2);
        const SaveFigures plain = measureSaves(s, largePath, saves);
        const SaveFigures merging = measureSaves(s, largePath, saves, true);
        const SaveFigures typedDuring = measureSaves(s, largePath, saves, true, true);
        const SaveFigures sibling = measureSaves(s, largePath, saves, true, false, &opened);
        LocalStorageService(largePath).useVersionStore(nullptr);
        const SaveFigures unkept = measureSaves(s, largePath, saves);
        LocalStorageService(largePath).useVersionStore(versions);
        std::printf("save UI call: %s\nsave total: %s\n",
                    versus(merging.uiThread, plain.uiThread).c_str(),
                    versus(merging.total, plain.total).c_str());
        for (const SaveBlock& block : kSaveBlocks) {
            std::printf("%s: %s\n", block.name,
                        versus(merging.*block.samples, plain.*block.samples).c_str());
            std::printf("%s, sibling version: %s\n", block.name,
                        versus(sibling.*block.samples, plain.*block.samples).c_str());
        }
        std::printf("save total, versions kept vs not: %s\nversions on disk: %.1f MB\n",
                    versus(plain.total, unkept.total).c_str(),
                    double(versions->diskUse()) / (1024.0 * 1024.0));
        std::printf("a key typed during each merging save, longest UI-thread event: %s\n",
                    versus(typedDuring.longestEvent, plain.longestEvent).c_str());
        return 0;
    }
    const int widgets = liveWidgets(s);
    const int visible = visibleRows(s);

    progress("typing");
    selectProject(s, static_cast<int>(s.controller().document().projects().size()) / 2);
    const std::vector<double> typing = measureTyping(s, keys);
    const std::vector<double> keyHandling = g_keyHandling;
    const RepaintCheck typingPaints = g_typingPaints;
    progress("typing with folds, with a filter");
    const std::vector<double> typingFolded = measureTypingWithFolds(s, keys);
    const RepaintCheck foldedPaints = g_typingPaints;
    std::size_t filteredRows = 0;
    const std::vector<double> typingFiltered = measureTypingFiltered(s, keys, &filteredRows);
    const RepaintCheck filteredPaints = g_typingPaints;
    progress("structure edits");
    const std::vector<double> structure = measureStructure(s, rounds);
    progress("project switch");
    const std::vector<double> switching = measureSwitch(s, switches);
    progress("fold, zoom, hide completed, search");
    const NavigationFigures nav = measureNavigation(s, smoke ? 4 : 40);
    const std::vector<double> foldAll = measureFoldAll(s, smoke ? 2 : 20);

    SaveFigures saveFigures;
    std::vector<double> saveFloors;
    if (!editsOnly) {
        progress("saves");
        saveFigures = measureSaves(s, largePath, saves);
        for (int i = 0; i < floorRuns; ++i) {
            saveFloors.push_back(saveFloorOnce(saveFigures.plaintext, copiesDir));
        }
    }
    SaveFigures mergeFigures;
    SaveFigures typedMergeFigures;
    SaveFigures siblingFigures;
    SaveFigures unkeptFigures;
    if (!editsOnly) {
        progress("saves that merge");
        mergeFigures = measureSaves(s, largePath, saves, true);
        typedMergeFigures = measureSaves(s, largePath, saves, true, true);
        siblingFigures = measureSaves(s, largePath, saves, true, false, &opened);
        progress("saves without kept versions");
        LocalStorageService(largePath).useVersionStore(nullptr);
        unkeptFigures = measureSaves(s, largePath, saves);
        LocalStorageService(largePath).useVersionStore(versions);
    }
    session.reset();

    std::vector<Row> exchangeRows;
    long rssSmall = 0;
    long rssLarge = 0;
    if (!editsOnly) {
        progress("export and import");
        exchangeRows = interchangeRows(bench::measureInterchange(largePath, copiesDir, saves));
        progress("history summary");
        exchangeRows.push_back(summaryRow(bench::measureSummary(largePath, saves)));
        progress("memory");
        rssSmall = childRss(smallPath);
        rssLarge = childRss(largePath);
        progress("start-up");
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    // Quillbox's first frame and its loaded outline, against a bare window with one line of
    // text and one with none, started in turns.
    std::vector<double> startFirstFrame;
    std::vector<double> startOutline;
    std::vector<double> startBareText;
    std::vector<double> startBare;
    for (int i = 0; i < (editsOnly ? 0 : startupRuns + 1); ++i) {
        const QString home = scratch.filePath(QStringLiteral("startup"));
        const std::vector<double> a =
            probeStartup(binDir + QStringLiteral("/quillbox_startup_probe"), {}, home, 3 * i);
        const std::vector<double> b =
            probeStartup(binDir + QStringLiteral("/quillbox_bare_window_probe"),
                         {QStringLiteral("--text")}, home, 3 * i + 1);
        const std::vector<double> c = probeStartup(
            binDir + QStringLiteral("/quillbox_bare_window_probe"), {}, home, 3 * i + 2);
        if (i > 0 && a.size() == 2) { // the first round fills the disk cache
            startFirstFrame.push_back(a[0]);
            startOutline.push_back(a[1]);
            startBareText.push_back(b.front());
            startBare.push_back(c.front());
        }
    }

    // ---- the table ----
    if (!editsOnly) {
        const double open = median(openTimes);
        const double floor = median(floors);
        const double reference = median(references);
        rows.push_back(
            {"open (file → loaded → first frame)",
             fmt("%.0f ms = %.2f× floor, %.2f× reference", open, open / floor, open / reference),
             "≤ 2× floor, ≤ 0.5× reference", open <= 2 * floor && open <= 0.5 * reference});
        rows.push_back(
            {"floor (read + Base64 + AES + simdjson DOM)", fmt("%.0f ms", floor), "—", {}});
        rows.push_back({"reference (openssl enc -d \\| python3 json.load)",
                        fmt("%.0f ms", reference),
                        "—",
                        {}});
        const double saveUi = median(saveFigures.uiThread);
        const double saveUiMax =
            *std::max_element(saveFigures.uiThread.begin(), saveFigures.uiThread.end());
        rows.push_back({"save, UI thread", fmt("%.2f ms (max %.2f ms)", saveUi, saveUiMax),
                        "≤ 2 ms", saveUiMax <= 2.0});
        const double saveTotal = median(saveFigures.total);
        const double saveFloor = median(saveFloors);
        rows.push_back(
            {"save, total (until renamed into place)",
             fmt("%.0f ms = %.2f× floor (%.0f ms)", saveTotal, saveTotal / saveFloor, saveFloor),
             "≤ 2× floor", saveTotal <= 2 * saveFloor});
        {
            const double mergeTotal = median(mergeFigures.total);
            rows.push_back({"save that merges another device's change, total",
                            fmt("%.0f ms = %.2f× a plain save", mergeTotal, mergeTotal / saveTotal),
                            "—",
                            {}});
            for (const SaveBlock& block : kSaveBlocks) {
                const std::vector<double>& merge = mergeFigures.*block.samples;
                const std::vector<double>& plain = saveFigures.*block.samples;
                rows.push_back({std::string("save, ") + block.name + ": merging vs plain",
                                versus(merge, plain), "≤ a plain save's",
                                *std::max_element(merge.begin(), merge.end()) <=
                                    std::max(*std::max_element(plain.begin(), plain.end()), 2.0)});
            }
            const double siblingTotal = median(siblingFigures.total);
            rows.push_back(
                {"save that meets another device's sibling version, total",
                 fmt("%.0f ms = %.2f× a plain save", siblingTotal, siblingTotal / saveTotal),
                 "—",
                 {}});
            for (const SaveBlock& block : kSaveBlocks) {
                const std::vector<double>& sib = siblingFigures.*block.samples;
                const std::vector<double>& merge = mergeFigures.*block.samples;
                rows.push_back({std::string("… ") + block.name + ": sibling vs merging",
                                versus(sib, merge), "≤ a merging save's",
                                *std::max_element(sib.begin(), sib.end()) <=
                                    std::max(*std::max_element(merge.begin(), merge.end()), 2.0)});
            }
            const double unkeptTotal = median(unkeptFigures.total);
            rows.push_back(
                {"save, total: versions kept vs not kept",
                 fmt("%.0f vs %.0f ms = %.2f×", saveTotal, unkeptTotal, saveTotal / unkeptTotal),
                 "≤ 1.2×", saveTotal <= 1.2 * unkeptTotal});
            const double storeMb = double(versions->diskUse()) / (1024.0 * 1024.0);
            rows.push_back({"versions kept on disk after these saves", fmt("%.1f MB", storeMb),
                            "≤ 256 MB", storeMb <= 256.0});
            const std::vector<double>& typed = typedMergeFigures.longestEvent;
            rows.push_back(
                {"… a key typed while each merging save runs: longest UI-thread event vs plain",
                 versus(typed, saveFigures.longestEvent), "≤ a plain save's",
                 *std::max_element(typed.begin(), typed.end()) <=
                     std::max(*std::max_element(saveFigures.longestEvent.begin(),
                                                saveFigures.longestEvent.end()),
                              2.0)});
        }
    }
    const double p50 = percentile(typing, 0.5);
    const double p99 = percentile(typing, 0.99);
    const double p99Small = percentile(smallTyping, 0.99);
    rows.push_back({"keystroke → frame (" + std::to_string(typing.size()) + " keys)",
                    fmt("p50 %.2f ms, p99 %.2f ms", p50, p99), "p50 ≤ 1 ms, p99 ≤ 4 ms",
                    p50 <= 1.0 && p99 <= 4.0});
    rows.push_back({"… of which the key's handling (before the repaint)",
                    fmt("p50 %.2f ms, p99 %.2f ms", percentile(keyHandling, 0.5),
                        percentile(keyHandling, 0.99)),
                    "—",
                    {}});
    const auto typingRow = [&](const std::string& what, const std::vector<double>& samples) {
        rows.push_back(
            {what + " (" + std::to_string(samples.size()) + " keys)",
             fmt("p50 %.2f ms, p99 %.2f ms", percentile(samples, 0.5), percentile(samples, 0.99)),
             fmt("as without (p50 %.2f, p99 %.2f ms): p99 ≤ 1.25×", p50, p99),
             percentile(samples, 0.99) <= 1.25 * p99});
    };
    typingRow("… with 10 parents folded around the row", typingFolded);
    typingRow("… with a search filter (" + std::to_string(filteredRows) + " rows shown)",
              typingFiltered);
    const auto paintRow = [&](const std::string& what, const RepaintCheck& check,
                              const char* goal) {
        rows.push_back({what, check.describe(), goal, check.beyond == 0});
    };
    RepaintCheck allTyping;
    for (const RepaintCheck* check :
         {&typingPaints, &foldedPaints, &filteredPaints, &smallTypingPaints}) {
        allTyping.merge(*check);
    }
    paintRow("keys that painted only their row (W100k, folded, filtered, W100)", allTyping, "all");
    rows.push_back({"keystroke p99, large vs W100",
                    fmt("%.2f ms vs %.2f ms = %.2f×", p99, p99Small, p99 / p99Small), "≤ 1.25×",
                    p99 <= 1.25 * p99Small});
    const double structureP99 = percentile(structure, 0.99);
    rows.push_back(
        {"Enter, Tab, Shift+Backspace → frame (" + std::to_string(structure.size()) + ")",
         fmt("p50 %.2f ms, p99 %.2f ms", percentile(structure, 0.5), structureP99), "p99 ≤ 8 ms",
         structureP99 <= 8.0});
    paintRow("… edits whose sidebar paint stayed in the project's row (none for Tab)",
             g_structureSidebarPaints, "all");
    const double switchMedian = median(switching);
    const double switchMax = *std::max_element(switching.begin(), switching.end());
    rows.push_back({"project switch → frame",
                    fmt("median %.2f ms, max %.2f ms", switchMedian, switchMax), "≤ 16 ms",
                    switchMax <= 16.0});
    const auto navRow = [&](const std::string& what, const std::vector<double>& samples,
                            double goal) {
        const double p99 = percentile(samples, 0.99);
        rows.push_back({what + " (" + std::to_string(samples.size()) + ")",
                        fmt("median %.2f ms, p99 %.2f ms", median(samples), p99),
                        fmt("p99 ≤ %.0f ms", goal), p99 <= goal});
    };
    navRow("fold/unfold a task with " + std::to_string(nav.foldedDescendants) + " subtasks → frame",
           nav.fold, 16);
    navRow("fold all / unfold all (Ctrl+Shift+.) → frame", foldAll, 16);
    navRow("zoom in/out → frame", nav.zoom, 16);
    navRow("hide/show completed → frame", nav.hide, 16);
    navRow("search keystroke, one project → frame", nav.search, 16);
    navRow("search keystroke, every project, Ctrl+Shift+F panel → frame (" +
               std::to_string(nav.searchAllHits) + " hits for two letters)",
           nav.searchAll, 50);
    navRow("… typing a number no title holds (every title compared)", nav.searchAllNoMatch, 50);
    rows.push_back({"… its first key in a run, 0.1 s after the panel opened",
                    fmt("%.2f ms", nav.searchAllFirst), "≤ 50 ms", nav.searchAllFirst <= 50});
    rows.push_back({"live widgets (outline + sidebar)",
                    fmt("%.0f for %.0f visible rows", widgets, visible), "≤ visible rows + 100",
                    widgets <= visible + 100});
    const double plainMb = static_cast<double>(large.plaintextBytes) / (1024.0 * 1024.0);
    if (!editsOnly) {
        const double rssDeltaMb = static_cast<double>(rssLarge - rssSmall) / 1024.0;
        rows.push_back(
            {"memory (RSS large − RSS W100)",
             fmt("%.0f MB = %.2f× the %.1f MB JSON", rssDeltaMb, rssDeltaMb / plainMb, plainMb),
             "≤ 3× JSON", rssDeltaMb <= 3 * plainMb});
        const double first = median(startFirstFrame);
        const double outline = median(startOutline);
        const double bareText = median(startBareText);
        const double bare = median(startBare);
        rows.push_back({"start-up: first frame (window, background, header)",
                        fmt("%.0f ms vs bare window with one line of text %.0f ms = %.2f×", first,
                            bareText, first / bareText) +
                            fmt(" (vs text-free %.0f ms = %.2f×)", bare, first / bare),
                        "≤ 1.3×", first <= 1.3 * bareText});
        rows.push_back({"start-up: empty workspace → outline painted",
                        fmt("%.0f ms = %.2f× the bare window with text, %.2f× text-free", outline,
                            outline / bareText, outline / bare),
                        "—",
                        {}});
    }

    std::printf("Workspace %s: %d projects × %d tasks, %d notes; JSON %.1f MB, file %.1f MB.\n",
                largeName, largeShape.projects, largeShape.tasksPerProject, largeShape.notes,
                plainMb, static_cast<double>(large.fileBytes) / (1024.0 * 1024.0));
    std::printf("Machine: %ld cores, %s, %s RAM.\n\n", sysconf(_SC_NPROCESSORS_ONLN),
                firstLine("/proc/cpuinfo", "model name").c_str(),
                firstLine("/proc/meminfo", "MemTotal").c_str());
    rows.insert(rows.end(), exchangeRows.begin(), exchangeRows.end());
    printTable(rows, smoke);
    if (!smoke && !editsOnly) {
        progress("keystrokes from outside");
        runOutside(outsideScratch, outsideWorkspaces, pageRows, false);
    }
    return 0;
}
