#include "app/startup.h"

#include "app/main_window.h"
#include "app/qt_workspace_dialogs.h"
#include "app/quillbox_app.h"
#include "app/single_instance.h"
#include "app/window_state.h"
#include "core/storage/file_kinds.h"
#include "core/storage/known_folders.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/theme_peek.h"
#include "features/tasks/task_list_page.h"
#include "ui/font_warm_up.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace quillbox {

namespace {

// How long the window waits for the stored theme before it shows in the default one.
constexpr int kThemeWaitMs = 250;
// How long after the first frame the window gets its icon.
constexpr int kWindowIconDelayMs = 400;

} // namespace

bool isDatabaseArgument(const QString& argument) {
    if (!isWorkspaceFileName(argument)) {
        return false;
    }
    const QFileInfo info(argument);
    return info.exists() && info.isFile();
}

bool isSameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    const QString canonicalFirst = first.canonicalFilePath();
    return canonicalFirst.isEmpty() ? first.absoluteFilePath() == second.absoluteFilePath()
                                    : canonicalFirst == second.canonicalFilePath();
}

QString chooseDatabasePath(const QStringList& arguments, const ConfigService& config) {
    if (!arguments.isEmpty() && isDatabaseArgument(arguments.first())) {
        config.saveDatabasePath(arguments.first());
        return arguments.first();
    }
    return config.resolveOrCreateDefault();
}

void completeStartAfterFirstFrame() {
    // After the workspace's first rows too: decoding the icon costs a few milliseconds that
    // nobody sees spent a moment later.
    QTimer::singleShot(kWindowIconDelayMs, qApp, [] {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillbox_icon_128.png")));
    });
}

namespace {

// Names the program for the system: its data folder (~/.local/share/quillbox on Linux), its
// version, and the desktop entry that Wayland matches its windows by.
void nameTheProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("quillbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    // The installed desktop entry is named after the product host, reversed
    // ("quillbox.example" -> "example.quillbox.Quillbox").
    QStringList labels = QStringLiteral(QUILLBOX_PRODUCT_HOST)
                             .replace(QLatin1Char('-'), QLatin1Char('_'))
                             .split(QLatin1Char('.'));
    std::reverse(labels.begin(), labels.end());
    QGuiApplication::setDesktopFileName(labels.join(QLatin1Char('.')) +
                                        QStringLiteral(".Quillbox"));
    // Qt's own texts are in English (no translation of them is loaded): numbers and dates
    // follow the same locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The theme stored in the workspace. The file's last bytes usually show it (see
// peekThemeMode), and then the window shows in it at once. Otherwise a small file is read
// whole on its own thread and the window waits for that briefly (see wait()); a large one
// would keep the window from painting, so it shows in the default mode meanwhile. Either way
// the full read has the last word: a mode that differs, or comes late, goes to the
// application once it has started.
struct StoredTheme {
    std::optional<ThemeMode> mode;
    QuillboxApp* started = nullptr;
    QObject receiver;
    QEventLoop loop;

    // Whether to show at once; if not, the full read has been started and is worth waiting for.
    bool peek(const QString& path) {
        const ThemePeek peeked = peekThemeMode(path);
        mode = peeked.mode;
        if (!mode && peeked.wholeFile) {
            read(path);
            return false;
        }
        return true;
    }
    void read(const QString& path) {
        LocalStorageService(path).loadThemeMode(&receiver, [this](ThemeMode read) {
            mode = read;
            if (started) {
                started->applyStoredTheme(read);
            }
            loop.quit();
        });
    }
    void wait() {
        QTimer::singleShot(kThemeWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ThemeMode modeOrDefault() const { return mode.value_or(ThemeMode::Dark); }
};

void bringToFront(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

// A second start handed over `requestedPath` (empty: none): the window comes to the front,
// and opens that workspace unless it is the one open.
void takeHandedOver(QWidget& window, QuillboxApp* root, const QString& requestedPath) {
    bringToFront(window);
    if (!root || requestedPath.isEmpty() || !isDatabaseArgument(requestedPath) ||
        isSameFile(requestedPath, root->databasePath())) {
        return;
    }
    if (WorkspaceController* controller = root->controller()) {
        controller->session().openDatabaseAt(requestedPath);
    }
}

} // namespace

void startBeforeApplication() {
    font_warm_up::startConfiguration();
}

int runApplication() {
    nameTheProgram();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // A Quillbox already running for this user takes the argument and shows its window.
    SingleInstance instance(SingleInstance::socketPathForUser());
    const QString requested = !arguments.isEmpty() && isDatabaseArgument(arguments.first())
                                  ? QFileInfo(arguments.first()).absoluteFilePath()
                                  : QString();
    if (instance.claim(requested) == SingleInstance::Claim::HandedOver) {
        return 0;
    }
    // The font database is filled while the configuration and the window are set up.
    font_warm_up::startDatabase();

    MainWindow window;
    window.setWindowTitle(QStringLiteral("Quillbox"));

    const StandardKnownFolders folders;
    const ConfigService config(folders);
    QString path;
    try {
        path = chooseDatabasePath(arguments, config);
    } catch (const std::exception&) {
        return 1;
    }
    // Shown in its theme when the file's end or a quick read gives it, else in the default one
    // until the read is done (the load queued behind it shows the loading indicator meanwhile).
    StoredTheme theme;
    const bool themeAtOnce = theme.peek(path);
    // The workspace is read while the window and the main screen are built.
    LocalStorageService(path).loadAhead();
    if (!themeAtOnce) {
        theme.wait();
    }

    // The first frame is the window's background and header, shown before the main screen
    // exists: the screen, the style sheet and the load come on the event loop's next turn.
    const Theme firstLook = Theme::forMode(theme.modeOrDefault());
    QApplication::setPalette(firstLook.palette());
    Theme::setCurrent(firstLook);
    if (const auto state = WindowState::load(folders)) {
        state->applyTo(window);
    }
    // What the window and then the main screen paint first is drawn on other threads while
    // the window is shown.
    preparePageBackground(window.size(), window.devicePixelRatioF());
    TaskListPage::prepareFirstLook(firstLook, window.devicePixelRatioF());
    window.show();
    window.raise();
    window.activateWindow();
    // Declared in this order so that the root goes before the dialogs it uses.
    std::unique_ptr<QtWorkspaceDialogs> dialogs;
    std::unique_ptr<QuillboxApp> root;
    QObject::connect(&window, &MainWindow::firstFrameShown, &window, [&] {
        completeStartAfterFirstFrame();
        dialogs = std::make_unique<QtWorkspaceDialogs>(&window);
        root =
            std::make_unique<QuillboxApp>(theme.modeOrDefault(), path, folders, *dialogs, window);
        theme.started = root.get();
        if (themeAtOnce) {
            // Behind the root's load, which leaves the stored members known: no second read.
            theme.read(path);
        }
    });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     [&window, &root](const QString& requestedPath) {
                         takeHandedOver(window, root.get(), requestedPath);
                     });
    const int status = QApplication::exec();
    // Work that only a recovery file holds is a failure the caller should hear of.
    const bool saved = !root || root->shutdown();
    return status != 0 ? status : (saved ? 0 : 1);
}

} // namespace quillbox
