// Keystroke latency as a user sees it: a real X server (Xvfb, started here on a free display
// and stopped at the end), the real program started on a workspace file, keys sent with
// XTest, and the time until the X server reports damage on the window (XDamage) — the way
// typing-latency tools measure editors. A bare Qt window holding one QLineEdit, measured the
// same way in the same run, is the floor every figure is compared with.
//
//   quillbox_outside_latency --app BINARY --floor LINE_EDIT_PROBE --scratch DIR
//       [--keys N] [--rounds N] [--ready-title TEXT] --workspace NAME FILE PAGES ...
//
// Each workspace is opened in a fresh home folder; PAGES Page Down keys take the focus from
// the first task to one in the middle of the outline before anything is measured. The program
// is taken as loaded once its window title holds TEXT. Prints a Markdown table; when Xvfb or
// an X extension is missing it prints one line saying so and exits with 0.

#include "bench_clock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// No damage for this long counts as "the window is done with the last key".
constexpr double kQuietMs = 50;
// A key that brings no damage within this long is counted as missed.
constexpr double kKeyTimeoutMs = 1000;
// Paints that keep coming after a key (an animation) stop being waited for after this long.
constexpr double kTrailMaxMs = 2000;

using quillbox::bench::nowMs;
using quillbox::bench::percentile;

// Something that keeps this run from measuring (no Xvfb, no XTest...): reported as a skip.
struct Unavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A child process, stopped (politely first) when it goes out of scope.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Starts `argv` with `env`, its output thrown away. `keepFd` stays open in the child.
    void start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               int keepFd = -1) {
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> vars;
        for (const std::string& v : env) {
            vars.push_back(const_cast<char*>(v.c_str()));
        }
        vars.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid < 0) {
            throw std::runtime_error("fork failed");
        }
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (keepFd >= 0) {
                ::fcntl(keepFd, F_SETFD, 0);
            }
            ::execvpe(args[0], args.data(), vars.data());
            ::_exit(127);
        }
    }

    pid_t pid() const { return m_pid; }

    // SIGTERM, then SIGKILL if it has not ended within `graceMs`.
    void stop(int graceMs = 30000) {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGTERM);
        const double deadline = nowMs() + graceMs;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (nowMs() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
    }

    bool exited() {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return true;
        }
        return m_pid <= 0;
    }

private:
    pid_t m_pid = -1;
};

std::vector<std::string> environmentWith(const std::vector<std::string>& overrides,
                                         const std::vector<std::string>& removed) {
    std::vector<std::string> env;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = nameOf(entry);
        const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                          [&](const std::string& o) { return nameOf(o) == name; });
        if (!replaced && std::find(removed.begin(), removed.end(), name) == removed.end()) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// Starts Xvfb on the first free display (it picks one itself and tells which).
int startXvfb(Child& server) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    server.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                  "-nolisten", "tcp", "-noreset"},
                 environmentWith({}, {}), fds[1]);
    ::close(fds[1]);
    std::string line;
    const double deadline = nowMs() + 15000;
    while (line.find('\n') == std::string::npos && nowMs() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[32];
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0) {
                break; // it ended (not installed, or failed)
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fds[0]);
    if (line.find('\n') == std::string::npos) {
        throw Unavailable("Xvfb did not start (is the xvfb package installed?)");
    }
    return std::stoi(line);
}

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0; // windows come and go while they are looked for
}

std::string windowTitle(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data) {
        XFree(data);
    }
    return title;
}

// The largest viewable top-level window of process `pid`, or 0.
Window findWindowOf(Display* display, pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    Window best = 0;
    long bestArea = 0;
    for (unsigned int i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data && items == 1 && format == 32) {
            ours = static_cast<pid_t>(*reinterpret_cast<const long*>(data)) == pid;
        }
        if (data) {
            XFree(data);
        }
        XWindowAttributes attributes;
        if (ours && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            const long area = static_cast<long>(attributes.width) * attributes.height;
            if (area > bestArea) {
                best = children[i];
                bestArea = area;
            }
        }
    }
    if (children) {
        XFree(children);
    }
    return best;
}

// Damage reported by the X server on one window, as it arrives.
class DamageWatch {
public:
    DamageWatch(Display* display, Window window, int eventBase)
        : m_display(display), m_eventBase(eventBase),
          m_damage(XDamageCreate(display, window, XDamageReportNonEmpty)) {
        XFlush(display);
    }
    ~DamageWatch() { XDamageDestroy(m_display, m_damage); }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // The moment the next damage arrived, or nothing within `timeoutMs`.
    std::optional<double> next(double timeoutMs) {
        const double deadline = nowMs() + timeoutMs;
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == m_eventBase + XDamageNotify) {
                    const double at = nowMs();
                    // Emptied, so the next paint is reported again.
                    XDamageSubtract(m_display, m_damage, None, None);
                    XFlush(m_display);
                    return at;
                }
            }
            const double left = deadline - nowMs();
            if (left <= 0) {
                return std::nullopt;
            }
            pollfd p{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::ceil(left)));
        }
    }

    // Waits until no damage has come for `quietMs`; false when `maxMs` pass first.
    bool settle(double quietMs, double maxMs) {
        const double deadline = nowMs() + maxMs;
        while (next(quietMs)) {
            if (nowMs() > deadline) {
                return false;
            }
        }
        return true;
    }

private:
    Display* m_display;
    int m_eventBase;
    Damage m_damage;
};

struct Sample {
    double first; // key sent → first damage
    double last;  // key sent → last damage before the window went quiet
};

struct Keys {
    std::vector<Sample> letters;
    std::vector<Sample> enter;
    std::vector<Sample> tab;
    std::vector<Sample> remove;
    int missed = 0;
};

class Typist {
public:
    Typist(Display* display, DamageWatch& damage) : m_display(display), m_damage(damage) {}

    void tap(KeySym symbol, bool shift = false) {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        const KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
        if (shift) {
            XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
        }
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shift) {
            XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
        }
        XFlush(m_display);
    }

    // A key not measured: sent once the window is quiet, then waited out.
    void press(KeySym symbol, bool shift = false) {
        m_damage.settle(kQuietMs, kTrailMaxMs);
        tap(symbol, shift);
        if (m_damage.next(kKeyTimeoutMs)) {
            m_damage.settle(kQuietMs, kTrailMaxMs);
        }
    }

    // A measured key: sent once the window is quiet; nothing when no damage followed it.
    std::optional<Sample> measure(KeySym symbol, bool shift = false) {
        m_damage.settle(kQuietMs, kTrailMaxMs);
        const double sent = nowMs();
        tap(symbol, shift);
        const std::optional<double> first = m_damage.next(kKeyTimeoutMs);
        if (!first) {
            return std::nullopt;
        }
        double last = *first;
        while (const std::optional<double> more = m_damage.next(kQuietMs)) {
            last = *more;
            if (last - sent > kTrailMaxMs) {
                break;
            }
        }
        return Sample{*first - sent, last - sent};
    }

private:
    Display* m_display;
    DamageWatch& m_damage;
};

struct Target {
    std::string name;
    std::vector<std::string> argv;
    int pages = 0;
    bool structure = false; // also Enter, Tab and Shift+Backspace
    std::string readyTitle; // empty: ready once quiet
};

struct Options {
    std::string app;
    std::string floor;
    std::string scratch;
    std::string readyTitle;
    int keys = 200;
    int rounds = 100;
    struct Workspace {
        std::string name;
        std::string file;
        int pages = 0;
    };
    std::vector<Workspace> workspaces;
};

Keys run(Display* display, int displayNumber, int damageBase, const Target& target,
         const Options& options, int runIndex) {
    const std::string home = options.scratch + "/outside-home-" + std::to_string(runIndex);
    const std::string runtime = home + "/runtime";
    ::mkdir(home.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    const std::vector<std::string> env =
        environmentWith({"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                         "XDG_CONFIG_HOME=" + home + "/.config",
                         "XDG_CACHE_HOME=" + home + "/.cache", "XDG_RUNTIME_DIR=" + runtime,
                         "DISPLAY=:" + std::to_string(displayNumber), "QT_QPA_PLATFORM=xcb",
                         // No session bus: nothing is started for one, and nothing waits for it.
                         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus"},
                        {"WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER"});
    Child program;
    program.start(target.argv, env);

    Window window = 0;
    const double deadline = nowMs() + 60000;
    while (!(window = findWindowOf(display, program.pid()))) {
        if (program.exited() || nowMs() > deadline) {
            throw std::runtime_error(target.name + ": no window appeared");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    DamageWatch damage(display, window, damageBase);
    // No window manager runs, so the focus is given here.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
    while (!target.readyTitle.empty() &&
           windowTitle(display, window).find(target.readyTitle) == std::string::npos) {
        if (program.exited() || nowMs() > deadline + 60000) {
            throw std::runtime_error(target.name + ": never loaded");
        }
        damage.next(20);
    }
    damage.settle(300, 30000);

    Typist typist(display, damage);
    for (int i = 0; i < target.pages; ++i) {
        typist.press(XK_Next);
    }
    Keys keys;
    const auto keep = [&](std::vector<Sample>& into, const std::optional<Sample>& sample) {
        if (sample) {
            into.push_back(*sample);
            return;
        }
        ++keys.missed;
        if (program.exited()) {
            throw std::runtime_error(target.name + ": the program ended during the run");
        }
    };
    for (int i = 0; i < options.keys; ++i) {
        keep(keys.letters, typist.measure(XK_a + i % 26));
        typist.press(XK_BackSpace); // the title stays as it was
    }
    if (target.structure) {
        // Each round ends as it began: a new task below, indented, removed.
        for (int i = 0; i < options.rounds; ++i) {
            keep(keys.enter, typist.measure(XK_Return));
            keep(keys.tab, typist.measure(XK_Tab));
            keep(keys.remove, typist.measure(XK_BackSpace, true));
        }
    }
    program.stop();
    return keys;
}

std::string fmt(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

std::vector<double> firsts(const std::vector<Sample>& samples) {
    std::vector<double> out;
    for (const Sample& s : samples) {
        out.push_back(s.first);
    }
    return out;
}

std::vector<double> lasts(const std::vector<Sample>& samples) {
    std::vector<double> out;
    for (const Sample& s : samples) {
        out.push_back(s.last);
    }
    return out;
}

void printRow(const std::string& figure, const std::string& measured, const std::string& goal,
              std::optional<bool> met) {
    std::printf("| %s | %s | %s | %s |\n", figure.c_str(), measured.c_str(), goal.c_str(),
                !met ? "" : (*met ? "yes" : "**no**"));
}

Options parse(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::runtime_error(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--app") {
            options.app = value();
        } else if (arg == "--floor") {
            options.floor = value();
        } else if (arg == "--scratch") {
            options.scratch = value();
        } else if (arg == "--ready-title") {
            options.readyTitle = value();
        } else if (arg == "--keys") {
            options.keys = std::stoi(value());
        } else if (arg == "--rounds") {
            options.rounds = std::stoi(value());
        } else if (arg == "--workspace") {
            Options::Workspace w;
            w.name = value();
            w.file = value();
            w.pages = std::stoi(value());
            options.workspaces.push_back(w);
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    if (options.app.empty() || options.floor.empty() || options.scratch.empty()) {
        throw std::runtime_error("--app, --floor and --scratch are needed");
    }
    return options;
}

int measureAll(const Options& options) {
    Child server;
    const int displayNumber = startXvfb(server);
    const std::string name = ":" + std::to_string(displayNumber);
    Display* display = XOpenDisplay(name.c_str());
    if (!display) {
        throw Unavailable("could not connect to Xvfb on " + name);
    }
    XSetErrorHandler(ignoreXErrors);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        throw Unavailable("the X server has no XTest");
    }
    int damageBase = 0;
    if (!XDamageQueryExtension(display, &damageBase, &errorBase)) {
        XCloseDisplay(display);
        throw Unavailable("the X server has no DAMAGE extension");
    }

    int runIndex = 0;
    // A first start of each fills the disk cache and the font caches; it is not measured.
    const Target floor{"floor", {options.floor}, 0, false, {}};
    Options warm = options;
    warm.keys = 5;
    run(display, displayNumber, damageBase, floor, warm, runIndex++);
    const Keys floorKeys = run(display, displayNumber, damageBase, floor, options, runIndex++);

    const double floorP50 = percentile(firsts(floorKeys.letters), 0.5);
    const double floorP99 = percentile(firsts(floorKeys.letters), 0.99);
    std::printf("| figure | measured | goal | met |\n|---|---|---|---|\n");
    printRow("floor: bare Qt window, one `QLineEdit`, typed letter → damage (" +
                 std::to_string(floorKeys.letters.size()) + " keys)",
             fmt("p50 %.2f ms, p99 %.2f ms", floorP50, floorP99), "—", std::nullopt);
    std::fflush(stdout);
    int missed = floorKeys.missed;
    if (!options.workspaces.empty()) {
        const Options::Workspace& w = options.workspaces.front();
        run(display, displayNumber, damageBase,
            Target{w.name, {options.app, w.file}, 0, false, options.readyTitle}, warm, runIndex++);
    }
    for (const Options::Workspace& w : options.workspaces) {
        const Target target{w.name, {options.app, w.file}, w.pages, true, options.readyTitle};
        const Keys keys = run(display, displayNumber, damageBase, target, options, runIndex++);
        missed += keys.missed;
        const std::vector<double> letters = firsts(keys.letters);
        const double p50 = percentile(letters, 0.5);
        const double p99 = percentile(letters, 0.99);
        printRow("typed letter → damage, " + w.name + " (" + std::to_string(letters.size()) +
                     " keys; last paint in brackets)",
                 fmt("p50 %.2f ms = %.2f× (%.2f), ", p50, p50 / floorP50,
                     percentile(lasts(keys.letters), 0.5)) +
                     fmt("p99 %.2f ms = %.2f× (%.2f)", p99, p99 / floorP99,
                         percentile(lasts(keys.letters), 0.99)),
                 "p50 and p99 ≤ 1.25× floor", p50 <= 1.25 * floorP50 && p99 <= 1.25 * floorP99);
        const auto structureRow = [&](const char* key, const std::vector<Sample>& samples) {
            const double median = percentile(firsts(samples), 0.5);
            printRow(std::string(key) + " → damage, " + w.name + " (" +
                         std::to_string(samples.size()) + ")",
                     fmt("p50 %.2f ms = %.2f× floor (%.2f), p99 %.2f ms", median, median / floorP50,
                         percentile(lasts(samples), 0.5), percentile(firsts(samples), 0.99)),
                     "p50 ≤ 2× floor", median <= 2 * floorP50);
        };
        structureRow("Enter", keys.enter);
        structureRow("Tab", keys.tab);
        structureRow("Shift+Backspace", keys.remove);
        std::fflush(stdout);
    }
    if (missed > 0) {
        std::printf("\n%d keys brought no damage within %.0f ms and are left out.\n", missed,
                    kKeyTimeoutMs);
    }
    XCloseDisplay(display);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    try {
        return measureAll(parse(argc, argv));
    } catch (const Unavailable& e) {
        std::printf("Outside keystroke figures skipped: %s.\n", e.what());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillbox_outside_latency: %s\n", e.what());
        return 1;
    }
}
