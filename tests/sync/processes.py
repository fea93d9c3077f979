"""Child processes of the harness: started in their own session, stopped by process id.

Every process started here, and every descendant seen of it, is remembered until it is
stopped, so one `stop_all()` in a finally block ends whatever is still running (Syncthing's
forked child included), also after a failure or Ctrl+C. Should the harness itself be killed
outright, a small guard process that outlives it stops them: it is told each process id as
it becomes known and acts when the pipe from the harness closes.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time

_PR_SET_PDEATHSIG = 1
_started = []
_guard = None  # (process, write end of its pipe)

# The guard: reads "pid start-time" lines until the harness is gone, then stops whichever of
# those processes still runs (the start time tells a reused process id apart).
_GUARD = r"""
import os, signal, sys, time
def alive(pid, start):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    fields = stat[stat.rfind(")") + 2:].split()
    return fields[19] == start and fields[0] != "Z"
known = {(int(p), s) for p, s in (line.split() for line in sys.stdin if line.strip())}
left = [k for k in known if alive(*k)]
for sig, wait in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 0.0)):
    for pid, start in left:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass
    end = time.monotonic() + wait
    while time.monotonic() < end and any(alive(*k) for k in left):
        time.sleep(0.1)
    left = [k for k in left if alive(*k)]
"""


def _die_with_parent():
    # The direct children are told to end with the harness at once (SIGTERM, so that Xvfb
    # takes its lock file away); their own children, and any that linger, are the guard's.
    try:
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)
    except OSError:
        pass


def clean_env(extra):
    """The harness's environment without proxies, a display or a session bus, plus `extra`."""
    env = {
        k: v
        for k, v in os.environ.items()
        if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy")
        and k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY")
    }
    env.update(extra)
    return env


def _tell_guard(ident):
    global _guard
    if _guard is None:
        read_end, write_end = os.pipe()  # not inherited by anything started later
        proc = subprocess.Popen([sys.executable, "-c", _GUARD], stdin=read_end,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        os.close(read_end)
        _guard = (proc, write_end)
    try:
        os.write(_guard[1], f"{ident[0]} {ident[1]}\n".encode())
    except OSError:
        pass


def start(argv, env, log_path):
    with open(log_path, "ab") as log:
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True,
                                preexec_fn=_die_with_parent)
    proc.known = set()
    _started.append(proc)
    remember_tree(proc)
    return proc


def _stat(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode(errors="replace")
    except OSError:
        return None
    # The command name is in parentheses and may hold spaces; the fields after it are plain.
    return stat[stat.rfind(")") + 2 :].split()


def identity(pid):
    """(pid, start time): names one process even after its id is reused."""
    fields = _stat(pid)
    return (pid, fields[19]) if fields else None


def _alive(ident):
    fields = _stat(ident[0])
    return bool(fields) and fields[19] == ident[1] and fields[0] != "Z"


def children(pid):
    """Direct children of `pid`, read from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat(int(entry))
            if fields and int(fields[1]) == pid:
                found.append(int(entry))
    return found


def tree(pid):
    """`pid` and all its descendants."""
    result, todo = [], [pid]
    while todo:
        current = todo.pop()
        result.append(current)
        todo.extend(children(current))
    return result


def remember_tree(proc):
    """Records `proc` and its descendants as they are now, so that stop() and the guard find
    them even once the parent is gone and they were handed to init. Returns their ids."""
    if proc.poll() is None:
        for pid in tree(proc.pid):
            ident = identity(pid)
            if ident and ident not in proc.known:
                proc.known.add(ident)
                _tell_guard(ident)
    return sorted(ident[0] for ident in proc.known if _alive(ident))


def stop(proc, grace=5.0):
    """Ends `proc` and every descendant it had, each by its own id: SIGTERM, then SIGKILL."""
    remember_tree(proc)
    idents = [i for i in proc.known if _alive(i)]
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
        for pid, _ in idents:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and any(_alive(i) for i in idents):
            proc.poll()  # reaps the direct child, so it does not linger as a zombie
            time.sleep(0.05)
        idents = [i for i in idents if _alive(i)]
        if not idents:
            break
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass
    if proc in _started:
        _started.remove(proc)


def stop_all():
    global _guard
    # Latest first: windows before the display they draw on.
    for proc in reversed(list(_started)):
        stop(proc)
    if _guard is not None:
        proc, write_end = _guard
        os.close(write_end)  # nothing is left for it to stop; it ends on its own
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        _guard = None
