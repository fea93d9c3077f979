"""A private X display per device and a real Quillbox window on it, typed into with xdotool.

Each window has a display of its own, so it keeps the keyboard focus without a window
manager and two devices typing at once never fight over it.
"""

import os
import shutil
import subprocess
import time

import processes


class WindowGone(Exception):
    """The Quillbox process ended while it should have been running: a fault it showed."""


def _xdotool(display, *args, timeout=30):
    return subprocess.run(
        ["xdotool", *args], env=processes.clean_env({"DISPLAY": display}),
        capture_output=True, text=True, timeout=timeout,
    )


class Display:
    """An Xvfb server on the first free display number from `first`, without TCP."""

    def __init__(self, log_path, first=91, last=160):
        self.proc = None
        self.name = None
        for number in range(first, last):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(
                f"/tmp/.X11-unix/X{number}"
            ):
                continue
            proc = processes.start(
                ["Xvfb", f":{number}", "-nolisten", "tcp", "-screen", "0", "1280x900x24",
                 "-noreset"],
                processes.clean_env({}), log_path,
            )
            if self._wait_up(proc, f":{number}"):
                self.proc, self.name = proc, f":{number}"
                return
            processes.stop(proc)
        raise RuntimeError(f"no free X display between :{first} and :{last - 1}")

    @staticmethod
    def _wait_up(proc, name, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                return False  # someone else took the number first
            if _xdotool(name, "getdisplaygeometry").returncode == 0:
                return True
            time.sleep(0.1)
        return False

    def screenshot(self, path):
        """Saves the screen as PNG when ImageMagick's `import` is there; a debugging aid."""
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", path],
                           env=processes.clean_env({"DISPLAY": self.name}),
                           capture_output=True, timeout=30)

    def stop(self):
        if self.proc is not None:
            processes.stop(self.proc)
            self.proc = None


class Window:
    """One Quillbox process with its own home, settings, data and runtime folders."""

    def __init__(self, binary, root, display, workspace):
        self.binary = binary
        self.display = display
        self.workspace = workspace
        self.home = os.path.join(root, "home")
        self.runtime = os.path.join(root, "runtime")
        self.log = os.path.join(root, "quillbox.log")
        self.proc = None
        self.window_id = None
        for folder in (self.home, self.runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
            os.chmod(folder, 0o700)

    def env(self):
        return processes.clean_env({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "DISPLAY": self.display.name,
            "QT_QPA_PLATFORM": "xcb",
            "NO_AT_BRIDGE": "1",
            # No session bus: an unset address would make libdbus start one for the display.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime, "no-bus"),
        })

    def start(self, timeout=60):
        self.proc = processes.start([self.binary, self.workspace], self.env(), self.log)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise WindowGone(f"quillbox exited with {self.proc.returncode} on start; "
                                 f"see {self.log}")
            found = _xdotool(self.display.name, "search", "--onlyvisible", "--pid",
                             str(self.proc.pid))
            ids = found.stdout.split()
            if ids:
                self.window_id = ids[0]
                break
            time.sleep(0.2)
        else:
            raise TimeoutError(f"no quillbox window on {self.display.name} in {timeout} s")
        self.focus()

    def focus(self):
        """Gives the window the keyboard; without a window manager nothing takes it away."""
        focused = _xdotool(self.display.name, "getwindowfocus").stdout.strip()
        if focused == self.window_id:
            return
        _xdotool(self.display.name, "mousemove", "--window", self.window_id, "20", "20")
        _xdotool(self.display.name, "windowfocus", "--sync", self.window_id, timeout=10)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def key(self, name):
        """One key (an xdotool key name) to the window."""
        self.focus()
        run = _xdotool(self.display.name, "key", "--clearmodifiers", name)
        if run.returncode != 0:
            raise RuntimeError(f"xdotool failed: {run.stderr.strip()}")

    def new_task(self, title, delay_ms=40):
        """Enter below the task under the keyboard, then the title, as a person types it."""
        if not self.alive():
            raise WindowGone(f"quillbox on {self.display.name} exited with "
                             f"{self.proc.returncode}; see {self.log}")
        self.focus()
        run = _xdotool(self.display.name, "key", "--clearmodifiers", "Return",
                       "type", "--clearmodifiers", "--delay", str(delay_ms), title)
        if run.returncode != 0:
            raise RuntimeError(f"xdotool failed: {run.stderr.strip()}")

    def stop(self):
        if self.proc is not None:
            processes.stop(self.proc)
            self.proc = None
