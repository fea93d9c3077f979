// One program, and one file: it talks to the X server from end to end (child processes,
// damage events, XTest), which the benchmark proper does not link.
//
// Latency as a user sees it: a real X server (Xvfb, started here on a free display and
// stopped at the end), the real program started on a workspace file, keys and wheel notches
// sent with XTest, and the time until the X server reports damage on the window (XDamage) —
// the way typing-latency tools measure editors. A bare Qt window holding one QLineEdit,
// open beside the program and typed into in turns with it, is the floor every input is
// compared with; a bare window with one line of text is the floor of an open.
//
//   quillbox_outside_latency --app BINARY --floor LINE_EDIT_PROBE --scratch DIR
//       [--bare BARE_WINDOW_PROBE] [--load-floor PROGRAM] [--opens N] [--open-only]
//       [--keys N] [--rounds N] [--notches N] [--ready-title TEXT]
//       --workspace NAME FILE PAGES ... [--workspace-navigated NAME FILE PAGES ...]
//
// With --bare, every program is first started N times in turns (after one unmeasured round)
// and its open timed from the start of the process: the window's first content, the last
// damage before it went quiet, and the title holding TEXT. With --load-floor, `PROGRAM
// --load-floor-of FILE` is run in the same turns; it prints the milliseconds the file's read,
// decryption and parse take on one core.
// Each workspace is then opened in a fresh home folder; PAGES Page Down keys take the focus from
// the first task to one in the middle of the outline before anything is measured. A workspace
// given with --workspace-navigated is also scrolled with the wheel, paged and switched from
// (Ctrl+Page Down / Up). The program is taken as loaded once its window title holds TEXT.
// Prints Markdown tables; when Xvfb or an X extension is missing it prints one line saying so
// and exits with 0.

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
#include <memory>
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
// Wide enough for the program's window and the floor's side by side.
constexpr int kScreenWidth = 2400;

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
    server.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                  std::to_string(kScreenWidth) + "x800x24", "-nolisten", "tcp", "-noreset"},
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

double median(std::vector<double> values) {
    return percentile(std::move(values), 0.5);
}

class Typist {
public:
    Typist(Display* display, DamageWatch& damage) : m_display(display), m_damage(damage) {}

    // A key with `modifiers` (keysyms) held down around it.
    void tap(KeySym symbol, const std::vector<KeySym>& modifiers = {}) {
        for (const KeySym modifier : modifiers) {
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), True, CurrentTime);
        }
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *m), False, CurrentTime);
        }
        XFlush(m_display);
    }

    // One notch of the wheel (button 4 up, 5 down) wherever the pointer is.
    void notch(unsigned int button) {
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XFlush(m_display);
    }

    // An input not measured: sent once the window is quiet, then waited out.
    void press(KeySym symbol, const std::vector<KeySym>& modifiers = {}) {
        m_damage.settle(kQuietMs, kTrailMaxMs);
        tap(symbol, modifiers);
        if (m_damage.next(kKeyTimeoutMs)) {
            m_damage.settle(kQuietMs, kTrailMaxMs);
        }
    }

    // A measured input: `send` once the window is quiet; nothing when no damage followed.
    template <typename Send> std::optional<Sample> measureInput(Send send) {
        m_damage.settle(kQuietMs, kTrailMaxMs);
        const double sent = nowMs();
        send();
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

    std::optional<Sample> measure(KeySym symbol, const std::vector<KeySym>& modifiers = {}) {
        return measureInput([&] { tap(symbol, modifiers); });
    }

private:
    Display* m_display;
    DamageWatch& m_damage;
};

struct Options {
    std::string app;
    std::string floor;
    std::string bare;      // a bare window with one line of text: the floor of an open
    std::string loadFloor; // a program printing the milliseconds of a file's floor load
    std::string scratch;
    std::string readyTitle;
    int keys = 200;
    int rounds = 100;
    int notches = 100; // wheel notches, Page Downs and project switches, each
    int opens = 5;     // measured starts of each program for the open figures; 0: none
    bool openOnly = false;
    struct Workspace {
        std::string name;
        std::string file;
        int pages = 0;
        bool navigation = false; // also the wheel, Page Down and project switches
    };
    std::vector<Workspace> workspaces;
};

// The X server, its extensions and a fresh home folder for every program started on it.
struct Server {
    Display* display = nullptr;
    int number = 0;
    int damageBase = 0;
    std::string scratch;
    int homes = 0;

    std::vector<std::string> environment() {
        const std::string home = scratch + "/outside-home-" + std::to_string(homes++);
        const std::string runtime = home + "/runtime";
        ::mkdir(home.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        return environmentWith(
            {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
             "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache",
             "XDG_RUNTIME_DIR=" + runtime, "DISPLAY=:" + std::to_string(number),
             "QT_QPA_PLATFORM=xcb",
             // No session bus: nothing is started for one, and nothing waits for it.
             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus"},
            {"WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER"});
    }
};

// A program started on the server, its window found, focused and settled.
struct Running {
    std::string name;
    Child program;
    Window window = 0;
    std::unique_ptr<DamageWatch> damage;

    void focus(Display* display) const {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XFlush(display);
    }
};

// Starts `argv`, waits for its window (and for `readyTitle` in its title, when given) and
// for the window to go quiet; `x` places the window on the screen.
std::unique_ptr<Running> launch(Server& server, const std::string& name,
                                const std::vector<std::string>& argv, const std::string& readyTitle,
                                int x = 0) {
    auto running = std::make_unique<Running>();
    running->name = name;
    running->program.start(argv, server.environment());
    Display* display = server.display;
    const double deadline = nowMs() + 60000;
    while (!(running->window = findWindowOf(display, running->program.pid()))) {
        if (running->program.exited() || nowMs() > deadline) {
            throw std::runtime_error(name + ": no window appeared");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (x != 0) {
        XMoveWindow(display, running->window, x, 0); // no window manager: done as asked
    }
    running->damage = std::make_unique<DamageWatch>(display, running->window, server.damageBase);
    running->focus(display);
    while (!readyTitle.empty() &&
           windowTitle(display, running->window).find(readyTitle) == std::string::npos) {
        if (running->program.exited() || nowMs() > deadline + 60000) {
            throw std::runtime_error(name + ": never loaded");
        }
        running->damage->next(20);
    }
    running->damage->settle(300, 30000);
    return running;
}

// ---- the open, seen from outside --------------------------------------------------------

// No damage for this long after the window has content (and, for the program, after its
// title says loaded) counts as the screen settled.
constexpr double kOpenQuietMs = 200;

struct OpenSample {
    double shown = NAN;   // start → the window's first damage
    double settled = NAN; // start → the last damage before the quiet
    double loaded = NAN;  // start → the title holding the ready text (NaN without one)
};

// Starts `argv` and times, from the start, the window's first content, the last damage
// before it went quiet and, with a `readyTitle`, the title saying loaded. The window is
// watched from its map on (the root's substructure events), so no paint is missed.
OpenSample timeOpen(Server& server, const std::string& name, const std::vector<std::string>& argv,
                    const std::string& readyTitle) {
    Display* display = server.display;
    const Window root = DefaultRootWindow(display);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // nothing of an earlier program is left in the queue
    std::vector<std::string> env = server.environment();
    Child program;
    const double start = nowMs();
    program.start(argv, env);

    OpenSample sample;
    Window window = 0;
    Damage damage = 0;
    double lastDamage = NAN;
    const double deadline = start + 120000;
    const auto done = [&] {
        const double settledFrom =
            readyTitle.empty() ? lastDamage : std::max(lastDamage, sample.loaded);
        return !std::isnan(lastDamage) && (readyTitle.empty() || !std::isnan(sample.loaded)) &&
               nowMs() - settledFrom >= kOpenQuietMs;
    };
    while (!done()) {
        if (nowMs() > deadline || program.exited()) {
            XSelectInput(display, root, NoEventMask);
            throw std::runtime_error(name + ": the open did not settle");
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const double at = nowMs();
            if (!window && event.type == MapNotify &&
                findWindowOf(display, program.pid()) == event.xmap.window) {
                window = event.xmap.window;
                XSelectInput(display, window, PropertyChangeMask);
                damage = XDamageCreate(display, window, XDamageReportNonEmpty);
                XFlush(display);
                if (!readyTitle.empty() &&
                    windowTitle(display, window).find(readyTitle) != std::string::npos) {
                    sample.loaded = at - start; // loaded before it showed
                }
            } else if (window && event.type == server.damageBase + XDamageNotify) {
                XDamageSubtract(display, damage, None, None);
                XFlush(display);
                if (std::isnan(sample.shown)) {
                    sample.shown = at - start;
                }
                lastDamage = at;
            } else if (window && event.type == PropertyNotify && event.xproperty.atom == netName &&
                       !readyTitle.empty() && std::isnan(sample.loaded) &&
                       windowTitle(display, window).find(readyTitle) != std::string::npos) {
                sample.loaded = at - start;
            }
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, 5);
    }
    sample.settled = lastDamage - start;
    if (damage) {
        XDamageDestroy(display, damage);
    }
    XSelectInput(display, root, NoEventMask);
    if (window) {
        XSelectInput(display, window, NoEventMask);
    }
    XSync(display, True);
    program.stop();
    return sample;
}

// The floor of a load: what `program --load-floor-of FILE` prints (read, decrypt and parse of
// the file on one core, in milliseconds).
double loadFloor(const std::string& program, const std::string& file) {
    const std::string command = "'" + program + "' --load-floor-of '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("cannot start the load floor");
    }
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    if (::pclose(pipe) != 0 || !got) {
        throw std::runtime_error("the load floor failed");
    }
    return std::stod(line);
}

std::string fmt(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

void printRow(const std::string& figure, const std::string& measured, const std::string& goal,
              std::optional<bool> met) {
    std::printf("| %s | %s | %s | %s |\n", figure.c_str(), measured.c_str(), goal.c_str(),
                !met ? "" : (*met ? "yes" : "**no**"));
}

void printHeader() {
    std::printf("| figure | measured | goal | met |\n|---|---|---|---|\n");
}

// Each program started in turns — the bare window, then Quillbox on each workspace, then the
// floor of each workspace's load — one unmeasured round first, then `opens` measured rounds.
void measureOpens(Server& server, const Options& options) {
    struct Figures {
        std::vector<OpenSample> samples;
        std::vector<double> floors;
    };
    std::vector<OpenSample> bare;
    std::vector<Figures> opened(options.workspaces.size());
    for (int round = 0; round <= options.opens; ++round) {
        const bool kept = round > 0;
        const OpenSample b =
            timeOpen(server, "bare window", {options.bare, "--text", "--stay"}, {});
        if (kept) {
            bare.push_back(b);
        }
        for (std::size_t w = 0; w < options.workspaces.size(); ++w) {
            const Options::Workspace& ws = options.workspaces[w];
            const OpenSample a =
                timeOpen(server, ws.name, {options.app, ws.file}, options.readyTitle);
            const double floor =
                options.loadFloor.empty() ? NAN : loadFloor(options.loadFloor, ws.file);
            if (kept) {
                opened[w].samples.push_back(a);
                opened[w].floors.push_back(floor);
            }
        }
    }
    const auto pick = [](const std::vector<OpenSample>& samples, double OpenSample::*field) {
        std::vector<double> out;
        for (const OpenSample& s : samples) {
            out.push_back(s.*field);
        }
        return median(out);
    };
    const double bareSettled = pick(bare, &OpenSample::settled);
    std::printf("Open, from the start of the process (medians of %d starts, each program in "
                "turns after one unmeasured round):\n\n",
                options.opens);
    printHeader();
    printRow("floor: bare Qt window with one line of text, start → settled",
             fmt("%.0f ms (content shown at %.0f ms)", bareSettled, pick(bare, &OpenSample::shown)),
             "—", std::nullopt);
    for (std::size_t w = 0; w < options.workspaces.size(); ++w) {
        const std::string& name = options.workspaces[w].name;
        const double shown = pick(opened[w].samples, &OpenSample::shown);
        const double settled = pick(opened[w].samples, &OpenSample::settled);
        const double loaded = pick(opened[w].samples, &OpenSample::loaded);
        const double floor = median(opened[w].floors);
        printRow("open " + name + ": start → window shows content",
                 fmt("%.0f ms = %.2f× the bare window's", shown, shown / bareSettled), "—",
                 std::nullopt);
        std::string settledText =
            fmt("%.0f ms = %.2f× the bare window's", settled, settled / bareSettled);
        if (!std::isnan(floor)) {
            settledText += fmt("; %.2f× (bare window + load floor %.0f ms)",
                               settled / (bareSettled + floor), floor);
        }
        // A small workspace against the bare window; a large one against the bare window and
        // its load floor together (the million more loosely).
        std::string goal = "—";
        std::optional<bool> met;
        if (name == "W100") {
            goal = "≤ 1.3× the bare window's";
            met = settled <= 1.3 * bareSettled;
        } else if (!std::isnan(floor)) {
            const double factor = name == "W1M" ? 1.5 : 1.2;
            goal = fmt("≤ %.1f× (bare window + load floor)", factor);
            met = settled <= factor * (bareSettled + floor);
        }
        printRow("open " + name + ": start → first rows settled (last damage before a quiet " +
                     fmt("%.0f ms)", kOpenQuietMs),
                 settledText, goal, met);
        printRow("open " + name + ": start → title says loaded",
                 fmt("%.0f ms = %.2f× the bare window's", loaded, loaded / bareSettled), "—",
                 std::nullopt);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// ---- inputs, seen from outside ----------------------------------------------------------

struct Keys {
    std::vector<Sample> letters;
    std::vector<Sample> enter;
    std::vector<Sample> tab;
    std::vector<Sample> remove;
    std::vector<Sample> wheel;
    std::vector<Sample> pageDown;
    std::vector<Sample> projectSwitch;
    std::vector<Sample> floorLetters; // the floor's, typed in turns with the program's keys
    int missed = 0;
};

// The program on one workspace and the floor's QLineEdit, side by side on the screen, given
// the keys in turns: a block of letters to the floor, then a block of the program's own, so
// that every ratio compares keys that met the same machine.
Keys measureWorkspace(Server& server, Running& floor, const Options& options,
                      const Options::Workspace& w) {
    Display* display = server.display;
    auto app = launch(server, w.name, {options.app, w.file}, options.readyTitle);
    Typist typist(display, *app->damage);
    Typist floorTypist(display, *floor.damage);
    for (int i = 0; i < w.pages; ++i) {
        typist.press(XK_Next);
    }
    Keys keys;
    const auto keep = [&](std::vector<Sample>& into, const std::optional<Sample>& sample) {
        if (sample) {
            into.push_back(*sample);
            return;
        }
        ++keys.missed;
        if (app->program.exited()) {
            throw std::runtime_error(w.name + ": the program ended during the run");
        }
    };
    int floorKey = 0;
    const auto floorBlock = [&](int count) {
        floor.focus(display);
        for (int i = 0; i < count; ++i) {
            keep(keys.floorLetters, floorTypist.measure(XK_a + floorKey++ % 26));
            floorTypist.press(XK_BackSpace);
        }
        app->focus(display);
    };
    constexpr int kBlock = 20;
    for (int done = 0; done < options.keys; done += kBlock) {
        floorBlock(kBlock);
        for (int i = done; i < std::min(options.keys, done + kBlock); ++i) {
            keep(keys.letters, typist.measure(XK_a + i % 26));
            typist.press(XK_BackSpace); // the title stays as it was
        }
    }
    // Each round ends as it began: a new task below, indented, removed.
    for (int done = 0; done < options.rounds; done += kBlock / 2) {
        floorBlock(kBlock);
        for (int i = done; i < std::min(options.rounds, done + kBlock / 2); ++i) {
            keep(keys.enter, typist.measure(XK_Return));
            keep(keys.tab, typist.measure(XK_Tab));
            keep(keys.remove, typist.measure(XK_BackSpace, {XK_Shift_L}));
        }
    }
    if (w.navigation) {
        // The pointer over the outline, right of the sidebar and below the header.
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XWindowAttributes attributes;
        XGetWindowAttributes(display, app->window, &attributes);
        XTranslateCoordinates(display, app->window, DefaultRootWindow(display),
                              attributes.width * 3 / 5, attributes.height / 2, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
        for (int done = 0; done < options.notches; done += kBlock) {
            floorBlock(kBlock);
            for (int i = done; i < std::min(options.notches, done + kBlock); ++i) {
                keep(keys.wheel, typist.measureInput([&] { typist.notch(5); }));
            }
        }
        // Page Down from the focused row, then project switches (Ctrl+Page Down to the next
        // project, Ctrl+Page Up back, both measured).
        for (int done = 0; done < options.notches; done += kBlock) {
            floorBlock(kBlock);
            for (int i = done; i < std::min(options.notches, done + kBlock); ++i) {
                keep(keys.pageDown, typist.measure(XK_Next));
            }
        }
        for (int done = 0; done < options.notches; done += kBlock) {
            floorBlock(kBlock);
            for (int i = done; i < std::min(options.notches, done + kBlock); ++i) {
                keep(keys.projectSwitch,
                     typist.measure(i % 2 == 0 ? XK_Next : XK_Prior, {XK_Control_L}));
            }
        }
    }
    app->program.stop();
    return keys;
}

int measureAll(const Options& options) {
    Child serverProcess;
    Server server;
    server.scratch = options.scratch;
    server.number = startXvfb(serverProcess);
    const std::string name = ":" + std::to_string(server.number);
    Display* display = XOpenDisplay(name.c_str());
    if (!display) {
        throw Unavailable("could not connect to Xvfb on " + name);
    }
    server.display = display;
    XSetErrorHandler(ignoreXErrors);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        throw Unavailable("the X server has no XTest");
    }
    if (!XDamageQueryExtension(display, &server.damageBase, &errorBase)) {
        XCloseDisplay(display);
        throw Unavailable("the X server has no DAMAGE extension");
    }

    if (options.opens > 0 && !options.bare.empty()) {
        measureOpens(server, options);
    }
    if (options.openOnly) {
        XCloseDisplay(display);
        return 0;
    }

    // A first start of each fills the disk cache and the font caches; it is not measured.
    {
        auto warm = launch(server, "floor", {options.floor}, {});
        Typist(display, *warm->damage).press(XK_a);
    }
    if (!options.workspaces.empty()) {
        const Options::Workspace& w = options.workspaces.front();
        auto warm = launch(server, w.name, {options.app, w.file}, options.readyTitle);
        Typist(display, *warm->damage).press(XK_Next);
    }
    // The floor stays open beside the program for the whole run, right of it on the screen.
    auto floor = launch(server, "floor", {options.floor}, {}, kScreenWidth / 2);

    std::printf("Inputs from outside (XTest → XDamage on the window, Xvfb); each program's "
                "keys in blocks of 20, in turns with blocks typed into the floor's window:\n\n");
    printHeader();
    int missed = 0;
    for (const Options::Workspace& w : options.workspaces) {
        const Keys keys = measureWorkspace(server, *floor, options, w);
        missed += keys.missed;
        const double floorP50 = percentile(firsts(keys.floorLetters), 0.5);
        const double floorP99 = percentile(firsts(keys.floorLetters), 0.99);
        printRow("floor beside " + w.name + ": bare Qt window, one `QLineEdit`, typed letter → " +
                     "damage (" + std::to_string(keys.floorLetters.size()) + " keys)",
                 fmt("p50 %.2f ms, p99 %.2f ms", floorP50, floorP99), "—", std::nullopt);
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
        // `goal`: the p50 the input must keep, as a multiple of the floor's (0: none).
        const auto inputRow = [&](const std::string& input, const std::vector<Sample>& samples,
                                  double goal) {
            if (samples.empty()) {
                return;
            }
            const double inputP50 = percentile(firsts(samples), 0.5);
            const double inputP99 = percentile(firsts(samples), 0.99);
            printRow(input + " → damage, " + w.name + " (" + std::to_string(samples.size()) + ")",
                     fmt("p50 %.2f ms = %.2f× floor (%.2f), ", inputP50, inputP50 / floorP50,
                         percentile(lasts(samples), 0.5)) +
                         fmt("p99 %.2f ms = %.2f× floor (%.2f)", inputP99, inputP99 / floorP99,
                             percentile(lasts(samples), 0.99)),
                     goal > 0 ? fmt("p50 ≤ %g× floor", goal) : "—",
                     goal > 0 ? std::optional<bool>(inputP50 <= goal * floorP50) : std::nullopt);
        };
        inputRow("Enter", keys.enter, 1.5);
        inputRow("Tab", keys.tab, 2);
        inputRow("Shift+Backspace", keys.remove, 1.5);
        inputRow("wheel notch over the outline", keys.wheel, 0);
        inputRow("Page Down", keys.pageDown, 0);
        inputRow("project switch (Ctrl+Page Down / Up)", keys.projectSwitch, 0);
        std::fflush(stdout);
    }
    if (missed > 0) {
        std::printf("\n%d inputs brought no damage within %.0f ms and are left out.\n", missed,
                    kKeyTimeoutMs);
    }
    floor.reset();
    XCloseDisplay(display);
    return 0;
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
        } else if (arg == "--bare") {
            options.bare = value();
        } else if (arg == "--load-floor") {
            options.loadFloor = value();
        } else if (arg == "--scratch") {
            options.scratch = value();
        } else if (arg == "--ready-title") {
            options.readyTitle = value();
        } else if (arg == "--keys") {
            options.keys = std::stoi(value());
        } else if (arg == "--rounds") {
            options.rounds = std::stoi(value());
        } else if (arg == "--notches") {
            options.notches = std::stoi(value());
        } else if (arg == "--opens") {
            options.opens = std::stoi(value());
        } else if (arg == "--open-only") {
            options.openOnly = true;
        } else if (arg == "--workspace" || arg == "--workspace-navigated") {
            Options::Workspace w;
            w.name = value();
            w.file = value();
            w.pages = std::stoi(value());
            w.navigation = arg == "--workspace-navigated";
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
