"""Child processes of the harness: started in their own session, stopped by process id.

Every process started here is remembered until it is stopped, so one `stop_all()` in a
finally block ends whatever is still running (Syncthing's forked child included), also
after a failure or Ctrl+C.
"""

import ctypes
import os
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_started = []


def _die_with_parent():
    # If the harness itself is killed (SIGKILL from a test timeout), its direct children
    # go too; grandchildren are found through /proc in stop().
    try:
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    except OSError:
        pass


def clean_env(extra):
    """The harness's environment without proxies or a session bus, plus `extra`."""
    env = {
        k: v
        for k, v in os.environ.items()
        if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy")
        and k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY")
    }
    env.update(extra)
    return env


def start(argv, env, log_path, stdin=subprocess.DEVNULL, pass_fds=()):
    log = open(log_path, "ab")
    proc = subprocess.Popen(
        argv,
        env=env,
        stdin=stdin,
        stdout=log,
        stderr=subprocess.STDOUT,
        start_new_session=True,
        preexec_fn=_die_with_parent,
        pass_fds=pass_fds,
    )
    log.close()
    _started.append(proc)
    return proc


def children(pid):
    """Direct children of `pid`, read from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode(errors="replace")
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces; the parent id follows it.
        fields = stat[stat.rfind(")") + 2 :].split()
        if len(fields) > 1 and int(fields[1]) == pid:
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


def _stat(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read().decode(errors="replace")
    except OSError:
        return None
    return stat[stat.rfind(")") + 2 :].split()


def identity(pid):
    """(pid, start time): names one process even after its id is reused."""
    fields = _stat(pid)
    return (pid, fields[19]) if fields else None


def remember_tree(proc):
    """Records the descendants of `proc` now, so that stop() finds them even once the
    parent is gone and they were handed to init."""
    known = proc.__dict__.setdefault("known", set())
    for pid in tree(proc.pid):
        ident = identity(pid)
        if ident:
            known.add(ident)
    return [pid for pid, _ in known]


def _alive(ident):
    fields = _stat(ident[0])
    return bool(fields) and fields[19] == ident[1] and fields[0] != "Z"


def stop(proc, grace=5.0):
    """Ends `proc` and every descendant it has, each by its own id: SIGTERM, then SIGKILL."""
    if proc.poll() is None:
        remember_tree(proc)
    idents = [i for i in proc.__dict__.get("known", ()) if i[0] != os.getpid()]
    pids = [i for i in idents if _alive(i)]
    for ident in pids:
        pid = ident[0]
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline and any(_alive(p) for p in pids):
        proc.poll()
        time.sleep(0.05)
    for ident in pids:
        pid = ident[0]
        if _alive(ident):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass
    if proc in _started:
        _started.remove(proc)


def stop_all():
    # Latest first: windows before the display they draw on.
    for proc in reversed(list(_started)):
        stop(proc)
