#!/usr/bin/env python3
"""Two devices, one workspace, a real Syncthing between them: no typed task may be lost.

Each device is a Syncthing instance on loopback with one shared folder holding
`work.qbxdb`, and a real Quillbox window on a private Xvfb display with its own home,
settings, data and runtime folders. xdotool types new tasks (Enter, then a unique title)
into the windows:

  live        A types, B takes it in, then B types;
  concurrent  both type at the same time;
  offline     B's folder is paused, both type, B's folder is resumed.

After each case the harness waits until both files agree and Syncthing is idle, then checks
that every typed title is in both workspace files exactly once and that no conflict copy
holds a typed title a workspace lacks.

  syncthing_pair.py --quillbox PATH [--cases live,concurrent,offline] [--runs N] [--keep]

Exits 0 when every case passes, 1 when one fails, 2 when the harness could not do its part
(or the loopback rule was broken), 77 when a tool it needs is missing.
"""

import argparse
import collections
import os
import random
import shutil
import signal
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # nothing written into the source tree

import desktop  # noqa: E402
import processes  # noqa: E402
import sync_device  # noqa: E402
import workspace_file  # noqa: E402

WORKSPACE = "work.qbxdb"
WORDS = ("alfa bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike "
         "november oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee "
         "zulu").split()


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


class HarnessError(Exception):
    """The harness could not do its part (not a fault found in Quillbox)."""


def wait_for(what, condition, timeout, interval=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(interval)
    raise HarnessError(f"timed out after {timeout} s waiting for {what}")


class FileWatch(threading.Thread):
    """Reads a workspace file whenever it changes and remembers every title it ever held,
    so that a title lost later is still known to have been typed and saved."""

    def __init__(self, path, passphrase):
        super().__init__(daemon=True)
        self.path, self.passphrase = path, passphrase
        self.lock = threading.Lock()
        self.seen = {}  # title -> first time it was in the file
        self.last_change = time.monotonic()
        self.versions = 0
        self.running = True
        self._key = None

    def run(self):
        while self.running:
            self.poll()
            time.sleep(0.05)

    def poll(self):
        key = workspace_file.file_key(self.path)
        if key == self._key:
            return
        try:
            titles = workspace_file.read_titles(self.path, self.passphrase)
        except (OSError, workspace_file.Unreadable):
            titles = None  # replaced while read, or not there yet: look again
        with self.lock:
            self._key = key if titles is not None else None
            self.last_change = time.monotonic()
            if titles is not None:
                self.versions += 1
                now = time.monotonic()
                for title in titles:
                    self.seen.setdefault(title, now)

    def has_seen(self, titles):
        with self.lock:
            return all(t in self.seen for t in titles)

    def quiet_for(self):
        with self.lock:
            return time.monotonic() - self.last_change


class Side:
    """One device: its Syncthing, its display and window, the file it holds."""

    def __init__(self, name, root, display, binary, passphrase):
        self.name = name
        self.root = root
        os.makedirs(root, mode=0o700)
        self.sync = sync_device.Device(name, root)
        self.workspace = os.path.join(self.sync.folder, WORKSPACE)
        self.window = desktop.Window(binary, root, display, self.workspace)
        self.watch = FileWatch(self.workspace, passphrase)
        self.passphrase = passphrase
        self.typed = []

    def titles(self):
        return workspace_file.read_titles(self.workspace, self.passphrase)

    def type_title(self, title, delay_ms):
        self.typed.append(title)
        self.window.new_task(title, delay_ms)

    def stop(self):
        self.watch.running = False
        self.window.stop()
        self.sync.stop()


class Pair:
    """Two sides joined by Syncthing, sharing one workspace that A started."""

    def __init__(self, root, displays, args, case_code):
        self.args = args
        self.a = Side("a", os.path.join(root, "a"), displays[0], args.quillbox, args.passphrase)
        self.b = Side("b", os.path.join(root, "b"), displays[1], args.quillbox, args.passphrase)
        self.case_code = case_code

    @property
    def sides(self):
        return (self.a, self.b)

    def start(self):
        a, b = self.a, self.b
        t0 = time.monotonic()
        for side in self.sides:
            side.sync.generate()
        a.sync.configure(b.sync, watcher_delay_s=self.args.watcher_delay)
        b.sync.configure(a.sync, watcher_delay_s=self.args.watcher_delay)
        for side in self.sides:
            side.sync.start()
        for side in self.sides:
            side.sync.wait_ready(60)
        wait_for("the two Syncthing devices to connect",
                 lambda: a.sync.connected_to(b.sync) and b.sync.connected_to(a.sync), 60)
        self.check_network()

        # The workspace is made once, on A: a file with one empty project, written with
        # openssl as a user can; A's window types its first task, saves, and Syncthing
        # carries it over to B before B's window opens it.
        project = {"id": str(uuid.uuid4()), "name": "Projeto 1", "tasks": []}
        workspace_file.write_new(a.workspace, {"projects": [project]}, self.args.passphrase)
        for side in self.sides:
            side.watch.start()
        a.window.start()
        time.sleep(1.0)  # the outline is shown and has the keyboard
        seed = f"{self.case_code}a0-seed"
        a.type_title(seed, self.args.delay)
        wait_for(f"A's window to save {seed!r}", lambda: a.watch.has_seen([seed]), 20)
        wait_for(f"Syncthing to carry {seed!r} to B", lambda: b.watch.has_seen([seed]), 60)
        b.window.start()
        time.sleep(1.0)
        log(f"pair up in {time.monotonic() - t0:.1f} s (A on {a.window.display.name}, "
            f"B on {b.window.display.name})")

    def check_network(self):
        """Every Syncthing process (the monitor and the child it forks) and every window
        may hold sockets on 127.0.0.1 only; anything else ends the whole run."""
        owners = {}
        for side in self.sides:
            pids = side.sync.pids()
            if not pids:
                raise sync_device.NetworkRuleBroken(f"syncthing {side.name} is not running")
            owners[f"syncthing {side.name}"] = pids
            if side.window.alive():
                owners[f"quillbox {side.name}"] = [side.window.proc.pid]
        sockets = sync_device.check_loopback_only(owners)
        log("network check: " + ", ".join(f"{k} {v}" for k, v in owners.items())
            + f"; {sockets} sockets, all on 127.0.0.1")

    def wait_converged(self, timeout, quiet_s=4.0):
        """Waits until Syncthing is idle both ways, both files hold the same titles and
        neither file changed for `quiet_s`. Returns the seconds it took, or None."""
        t0 = time.monotonic()
        deadline = t0 + timeout
        while time.monotonic() < deadline:
            time.sleep(0.5)
            try:
                if not (self.a.sync.in_sync_with(self.b.sync)
                        and self.b.sync.in_sync_with(self.a.sync)):
                    continue
                if sorted(self.a.titles()) != sorted(self.b.titles()):
                    continue
            except (OSError, ValueError, workspace_file.Unreadable):
                continue
            if min(s.watch.quiet_for() for s in self.sides) >= quiet_s:
                return time.monotonic() - t0
        return None

    def stop(self):
        for side in self.sides:
            side.stop()


# ---- the cases ---------------------------------------------------------------------------


def word(rng):
    return rng.choice(WORDS)


def type_for(side, code, seconds, rng, delay_ms):
    """Types titles into `side` for about `seconds`, with short random pauses between, so
    that saves and take-ins fall both between titles and in the middle of one."""
    n = 1
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        side.type_title(f"{code}{side.name}{n}-{word(rng)}", delay_ms)
        n += 1
        time.sleep(rng.uniform(0.05, 0.9))


def run_both(jobs):
    """Runs the typing jobs at once; the first exception of any is raised here."""
    errors = []

    def guard(job):
        try:
            job()
        except Exception as e:  # noqa: BLE001 - handed to the main thread
            errors.append(e)

    threads = [threading.Thread(target=guard, args=(job,), daemon=True) for job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        while t.is_alive():
            t.join(0.2)
    if errors:
        raise errors[0]


def wait_saved(side, timeout=15):
    """Waits until the side's own file has held every title it typed; False if not."""
    try:
        wait_for(f"{side.name.upper()}'s window to save what was typed",
                 lambda: side.watch.has_seen(side.typed), timeout)
        return True
    except HarnessError:
        return False


def case_live(pair, args, rng):
    a, b = pair.a, pair.b
    for n in range(1, args.count + 1):
        a.type_title(f"la{n}-{word(rng)}", args.delay)
    if not wait_saved(a):
        raise HarnessError("titles typed into A never reached A's file: typing is not landing")
    wait_for("Syncthing to carry A's titles to B", lambda: b.watch.has_seen(a.typed), 60)
    time.sleep(3.0)  # B's window takes the change in (within about a second)
    # From the last task shown: B's tasks land below A's only if B's window took A's in.
    # Had it not, they would follow the first task, and the merge on save keeps them there.
    b.window.key("ctrl+Down")
    for n in range(1, args.count + 1):
        b.type_title(f"lb{n}-{word(rng)}", args.delay)
    wait_saved(b)
    return a.typed + b.typed


def case_concurrent(pair, args, rng):
    seeds = (rng.random(), rng.random())
    run_both([
        lambda: type_for(pair.a, "c", args.seconds, random.Random(seeds[0]), args.delay),
        lambda: type_for(pair.b, "c", args.seconds, random.Random(seeds[1]), args.delay),
    ])
    for side in pair.sides:
        wait_saved(side, timeout=5)


def case_offline(pair, args, rng):
    a, b = pair.a, pair.b
    b.sync.set_folder_paused(True)
    wait_for("B's folder to pause", b.sync.folder_paused, 20)
    log("B's folder paused")
    already = len(a.typed)  # the first task, which B has
    seeds = (rng.random(), rng.random())
    run_both([
        lambda: type_for(a, "o", args.offline_seconds, random.Random(seeds[0]), args.delay),
        lambda: type_for(b, "o", args.offline_seconds, random.Random(seeds[1]), args.delay),
    ])
    for side in pair.sides:
        wait_saved(side, timeout=5)
    # Had anything crossed while paused, this case would not test what it says it does.
    crossed = [t for t in a.typed[already:] if b.watch.has_seen([t])]
    crossed += [t for t in b.typed if a.watch.has_seen([t])]
    if crossed:
        raise HarnessError(f"titles crossed while B's folder was paused: {' '.join(crossed)}")
    b.sync.set_folder_paused(False)
    log("B's folder resumed")


CASES = {
    "live": ("l", case_live),
    "concurrent": ("c", case_concurrent),
    "offline": ("o", case_offline),
}


# ---- the verdict -------------------------------------------------------------------------


def conflict_copies(pair, lacking):
    """Lists the conflict copies under both folders and which of the titles `lacking` from a
    workspace only they hold; a Syncthing copy holding one fails the case (Quillbox's own
    copies are named to the user, so they are reported only). Returns (failed, lines)."""
    failed, lines = False, []
    # By path inside the folder; Syncthing carries each copy to both sides.
    copies, rescued = {}, set()
    for side in pair.sides:
        for rel, kind in workspace_file.copies_beside(side.sync.folder, WORKSPACE).items():
            copies.setdefault(rel, (kind, []))[1].append(side)
    sync_conflicts = sum(1 for kind, _ in copies.values() if kind == "sync-conflict")
    lines.append(f"  conflict copies: {len(copies)} ({sync_conflicts} from Syncthing, "
                 f"{len(copies) - sync_conflicts} from Quillbox)")
    for rel, (kind, holders) in sorted(copies.items()):
        where = "+".join(s.name.upper() for s in holders)
        try:
            held = set(workspace_file.read_titles(os.path.join(holders[0].sync.folder, rel),
                                                  pair.a.passphrase))
        except (OSError, workspace_file.Unreadable) as e:
            lines.append(f"    {rel} [{where}] {kind}, unreadable: {e}")
            continue
        only_there = sorted(held & lacking)
        rescued |= set(only_there)
        if only_there and kind == "sync-conflict":
            failed = True
        mark = "" if kind == "sync-conflict" else " (Quillbox's)"
        lines.append(f"    {rel}{mark} [{where}] {len(held)} titles, {len(only_there)} typed "
                     "titles the workspaces lack"
                     + (f": {' '.join(only_there)}" if only_there else ""))
    if lacking:
        gone = sorted(lacking - rescued)
        lines.append(f"  of the {len(lacking)} titles a workspace lacks: {len(rescued)} only in "
                     f"conflict copies, {len(gone)} in no file at all"
                     + (f": {' '.join(gone)}" if gone else ""))
    return failed, lines


def verdict(pair, converged_after, order=None):
    """Checks both files against everything typed (and, when given, the order the tasks
    must be in); returns (passed, report lines)."""
    typed = pair.a.typed + pair.b.typed
    lines, failed = [], False
    found, listed = {}, {}
    for side in pair.sides:
        try:
            listed[side.name] = side.titles()
        except (OSError, workspace_file.Unreadable) as e:
            listed[side.name] = []
            lines.append(f"  {side.name.upper()}'s workspace cannot be read: {e}")
            failed = True
        found[side.name] = collections.Counter(listed[side.name])

    never_saved = [t for s in pair.sides for t in s.typed if not s.watch.has_seen([t])]
    missing = {n: [t for t in typed if found[n][t] == 0] for n in found}
    doubled = {n: [t for t in typed if found[n][t] > 1] for n in found}
    lacking = set(missing["a"]) | set(missing["b"])

    lines.append(f"  typed: {len(typed)} (A {len(pair.a.typed)}, B {len(pair.b.typed)}); "
                 f"file versions seen: A {pair.a.watch.versions}, B {pair.b.watch.versions}")
    for n in ("a", "b"):
        present = sum(1 for t in typed if found[n][t] > 0)
        lines.append(f"  found in {n.upper()}: {present}/{len(typed)}, "
                     f"missing {len(missing[n])}, duplicated {len(doubled[n])}")
        if missing[n]:
            lines.append(f"    missing in {n.upper()}: {' '.join(missing[n])}")
        if doubled[n]:
            lines.append(f"    duplicated in {n.upper()}: "
                         + " ".join(f"{t}x{found[n][t]}" for t in doubled[n]))
    for n in ("a", "b"):
        others = sorted(t for t in found[n] if t not in typed)
        if others:  # a title split or mangled on its way in shows here
            lines.append(f"    not typed, yet in {n.upper()}: {' '.join(others)}")
    failed |= any(missing.values()) or any(doubled.values())
    if order is not None:
        for n in ("a", "b"):
            if listed[n] != order:
                lines.append(f"  order in {n.upper()} is not the typed one: "
                             + " ".join(listed[n]))
                failed = True
    if never_saved:
        lines.append(f"  never in the typing window's own file: {len(never_saved)}: "
                     + " ".join(never_saved))
        failed = True

    copy_failed, copy_lines = conflict_copies(pair, lacking)
    failed |= copy_failed
    lines.extend(copy_lines)
    for side in pair.sides:
        if not side.window.alive():
            lines.append(f"  {side.name.upper()}'s window exited with "
                         f"{side.window.proc.returncode}; see {side.window.log}")
            failed = True
    if converged_after is None:
        lines.append("  did not converge: the files still differ or Syncthing is busy")
        failed = True
    else:
        lines.append(f"  converged {converged_after:.1f} s after the typing ended")
    return not failed, lines


# ---- main --------------------------------------------------------------------------------


def run_case(name, root, displays, args, rng):
    code, body = CASES[name]
    pair = Pair(os.path.join(root, name), displays, args, code)
    t0 = time.monotonic()
    try:
        pair.start()
        pair.check_network()
        log(f"{name}: typing")
        order = body(pair, args, rng)
        log(f"{name}: typed {len(pair.a.typed)} on A, {len(pair.b.typed)} on B; "
            "waiting for the two files to agree")
        converged = pair.wait_converged(args.converge_timeout)
        pair.check_network()
        passed, lines = verdict(pair, converged, order)
        if args.keep:
            for side in pair.sides:
                side.window.display.screenshot(os.path.join(side.root, f"{name}.png"))
    finally:
        pair.stop()
    status = "PASS" if passed else "FAIL"
    print(f"== {name}: {status} ({time.monotonic() - t0:.0f} s)", flush=True)
    for line in lines:
        print(line, flush=True)
    return passed


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--quillbox", required=True, help="the quillbox binary")
    p.add_argument("--cases", default="live,concurrent,offline",
                   help="comma-separated, from: " + ", ".join(CASES))
    p.add_argument("--runs", type=int, default=1, help="repeat every case N times")
    p.add_argument("--keep", action="store_true", help="keep the temporary folders")
    p.add_argument("--passphrase", default=workspace_file.DEFAULT_PASSPHRASE,
                   help="the build's storage pass phrase")
    p.add_argument("--count", type=int, default=6, help="titles per device in 'live'")
    p.add_argument("--seconds", type=float, default=15, help="typing time in 'concurrent'")
    p.add_argument("--offline-seconds", type=float, default=10,
                   help="typing time while B is paused in 'offline'")
    p.add_argument("--delay", type=int, default=40, help="ms between typed keys")
    p.add_argument("--watcher-delay", type=int, default=1,
                   help="Syncthing's fsWatcherDelayS")
    p.add_argument("--converge-timeout", type=float, default=90)
    p.add_argument("--seed", type=int, default=None)
    args = p.parse_args(argv)
    args.quillbox = os.path.abspath(args.quillbox)
    args.cases = [c.strip() for c in args.cases.split(",") if c.strip()]
    unknown = [c for c in args.cases if c not in CASES]
    if unknown:
        p.error(f"unknown case(s): {', '.join(unknown)}")
    return args


def _interrupted(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


def main(argv):
    args = parse_args(argv)
    missing = [t for t in ("syncthing", "Xvfb", "xdotool", "openssl", "ss") if not shutil.which(t)]
    if missing:  # scripts/install-deps.sh --test installs them
        print(f"skipped: missing {', '.join(missing)}", file=sys.stderr)
        return 77
    if not os.access(args.quillbox, os.X_OK):
        print(f"not an executable: {args.quillbox}", file=sys.stderr)
        return 2
    # Also when started with SIGINT ignored (in the background of a script).
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, _interrupted)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    root = tempfile.mkdtemp(prefix="quillbox-sync-")
    os.chmod(root, 0o700)
    log(f"seed {seed}; files in {root}")
    results = []
    t0 = time.monotonic()
    try:
        displays = [desktop.Display(os.path.join(root, f"xvfb-{n}.log")) for n in "ab"]
        for run in range(1, args.runs + 1):
            for name in args.cases:
                folder = os.path.join(root, f"run{run}")
                os.makedirs(folder, exist_ok=True)
                try:
                    passed = run_case(name, folder, displays, args, rng)
                except desktop.WindowGone as e:
                    print(f"== {name}: FAIL: {e}", flush=True)
                    passed = False
                except (HarnessError, OSError, RuntimeError, TimeoutError) as e:
                    print(f"== {name}: HARNESS ERROR: {type(e).__name__}: {e}", flush=True)
                    passed = None
                results.append((run, name, passed))
    except sync_device.NetworkRuleBroken as e:
        print(f"ABORT: {e}", file=sys.stderr, flush=True)
        return 2
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr, flush=True)
        return 2
    finally:
        processes.stop_all()
        if args.keep:
            log(f"kept {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)

    print(f"\nsummary ({time.monotonic() - t0:.0f} s, seed {seed}):")
    for run, name, passed in results:
        label = {True: "PASS", False: "FAIL", None: "HARNESS ERROR"}[passed]
        print(f"  run {run} {name}: {label}")
    if any(p is None for _, _, p in results):
        return 2
    return 0 if all(p for _, _, p in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
