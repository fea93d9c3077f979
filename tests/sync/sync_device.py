"""One Syncthing device on loopback: its configuration written before the first start,
its process, its REST API, and the check that it talks to nothing but 127.0.0.1."""

import json
import os
import re
import secrets
import socket
import subprocess
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

import processes

FOLDER_ID = "quillbox-work"
LOOPBACK = "127.0.0.1"
# Every URL Syncthing might contact on its own points at a closed loopback port, so that
# even a setting this harness missed cannot reach out.
_NOWHERE = "http://127.0.0.1:9/"

# REST calls never go through a proxy named in the environment.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class NetworkRuleBroken(Exception):
    """Syncthing holds a socket on something other than 127.0.0.1: the run must stop."""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((LOOPBACK, 0))
        return s.getsockname()[1]


def _set(parent, tag, text):
    node = parent.find(tag)
    if node is None:
        node = ET.SubElement(parent, tag)
    node.text = text


class Device:
    def __init__(self, name, root):
        self.name = name
        self.home = os.path.join(root, "syncthing")
        self.folder = os.path.join(root, "sync")
        self.log = os.path.join(root, "syncthing.log")
        self.listen_port = free_port()
        self.gui_port = free_port()
        self.api_key = secrets.token_hex(16)
        self.device_id = None
        self.proc = None
        os.makedirs(self.home, mode=0o700)
        os.makedirs(os.path.join(self.folder, ".stfolder"), mode=0o700)

    # ---- configuration -----------------------------------------------------------------

    def env(self):
        return processes.clean_env(
            {
                "STNOUPGRADE": "1",
                "STNODEFAULTFOLDER": "1",
                "STNORESTART": "1",
                "HOME": os.path.dirname(self.home),
            }
        )

    def generate(self):
        run = subprocess.run(
            ["syncthing", "generate", f"--home={self.home}", "--no-default-folder",
             "--skip-port-probing"],
            env=self.env(), capture_output=True, text=True, timeout=120,
        )
        match = re.search(r"Device ID:\s*([A-Z0-9-]{63})", run.stdout + run.stderr)
        if run.returncode != 0 or not match:
            raise RuntimeError(
                f"syncthing generate failed for {self.name}:\n{run.stdout}{run.stderr}")
        self.device_id = match.group(1)

    def configure(self, peer, rescan_s=10, watcher_delay_s=1):
        """Writes config.xml before the first start: loopback only, nothing announced,
        relayed, reported or upgraded, one folder shared with `peer`."""
        path = os.path.join(self.home, "config.xml")
        tree = ET.parse(path)
        root = tree.getroot()

        opts = root.find("options")
        for tag in opts.findall("listenAddress"):
            opts.remove(tag)
        ET.SubElement(opts, "listenAddress").text = f"tcp://{LOOPBACK}:{self.listen_port}"
        for tag in opts.findall("globalAnnounceServer"):
            opts.remove(tag)
        settings = {
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "urAccepted": "-1",
            "urSeen": "3",
            "urURL": _NOWHERE,
            "crashReportingEnabled": "false",
            "crashReportingURL": _NOWHERE,
            "autoUpgradeIntervalH": "0",
            "releasesURL": _NOWHERE,
            "startBrowser": "false",
            "announceLANAddresses": "false",
            "stunKeepaliveStartS": "0",
            "stunKeepaliveMinS": "0",
            "reconnectionIntervalS": "1",
            "setLowPriority": "false",
        }
        for tag, value in settings.items():
            _set(opts, tag, value)
        for tag in opts.findall("stunServer"):
            opts.remove(tag)
        for tag in opts.findall("unackedNotificationID"):
            opts.remove(tag)

        gui = root.find("gui")
        gui.set("enabled", "true")
        gui.set("tls", "false")
        _set(gui, "address", f"{LOOPBACK}:{self.gui_port}")
        _set(gui, "apikey", self.api_key)

        for device in root.findall("device"):
            device.set("name", self.name)
            _set(device, "address", "dynamic")
        other = ET.SubElement(
            root, "device",
            {"id": peer.device_id, "name": peer.name, "compression": "metadata",
             "introducer": "false", "skipIntroductionRemovals": "false", "introducedBy": ""},
        )
        ET.SubElement(other, "address").text = f"tcp://{LOOPBACK}:{peer.listen_port}"
        ET.SubElement(other, "paused").text = "false"
        ET.SubElement(other, "autoAcceptFolders").text = "false"

        folder = ET.Element(
            "folder",
            {"id": FOLDER_ID, "label": "work", "path": self.folder, "type": "sendreceive",
             "rescanIntervalS": str(rescan_s), "fsWatcherEnabled": "true",
             "fsWatcherDelayS": str(watcher_delay_s), "ignorePerms": "false",
             "autoNormalize": "true"},
        )
        ET.SubElement(folder, "filesystemType").text = "basic"
        for device_id in (self.device_id, peer.device_id):
            ET.SubElement(folder, "device", {"id": device_id, "introducedBy": ""})
        ET.SubElement(folder, "paused").text = "false"
        ET.SubElement(folder, "maxConflicts").text = "-1"  # keep every conflict copy
        ET.SubElement(folder, "markerName").text = ".stfolder"
        # Folders go before the devices, as Syncthing writes them.
        root.insert(list(root).index(root.find("device")), folder)
        tree.write(path)

    # ---- process -----------------------------------------------------------------------

    def start(self):
        self.proc = processes.start(
            ["syncthing", "serve", f"--home={self.home}", "--no-browser", "--no-restart",
             "--no-upgrade", "--no-default-folder", "--logflags=3"],
            self.env(), self.log,
        )

    def pids(self):
        """The Syncthing process and every process it forked, still running."""
        return processes.remember_tree(self.proc) if self.proc is not None else []

    def stop(self):
        if self.proc is not None:
            processes.stop(self.proc)
            self.proc = None

    # ---- REST ----------------------------------------------------------------------------

    def rest(self, method, path, body=None, timeout=10):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(
            f"http://{LOOPBACK}:{self.gui_port}{path}", data=data, method=method,
            headers={"X-API-Key": self.api_key, "Content-Type": "application/json"},
        )
        with _opener.open(request, timeout=timeout) as response:
            text = response.read()
        return json.loads(text) if text.strip() else None

    def wait_ready(self, timeout):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"syncthing {self.name} exited; see {self.log}")
            try:
                self.rest("GET", "/rest/system/ping", timeout=2)
                self.pids()  # the child that answers is known from now on
                return
            except (OSError, urllib.error.URLError) as e:
                last = e
            time.sleep(0.2)
        raise TimeoutError(f"syncthing {self.name} REST not up within {timeout} s: {last}")

    def connected_to(self, peer):
        conns = self.rest("GET", "/rest/system/connections")["connections"]
        return bool(conns.get(peer.device_id, {}).get("connected"))

    def set_folder_paused(self, paused):
        self.rest("PATCH", f"/rest/config/folders/{FOLDER_ID}", {"paused": paused})

    def folder_paused(self):
        """The folder is paused in the configuration and has stopped (no state reported)."""
        paused = self.rest("GET", f"/rest/config/folders/{FOLDER_ID}").get("paused")
        state = self.rest("GET", f"/rest/db/status?folder={FOLDER_ID}").get("state")
        return bool(paused) and state in ("", "paused", None)

    def folder_state(self, peer):
        """(state, local need, what the peer still needs from here), from the REST API."""
        try:
            status = self.rest("GET", f"/rest/db/status?folder={FOLDER_ID}")
            completion = self.rest(
                "GET", f"/rest/db/completion?folder={FOLDER_ID}&device={peer.device_id}"
            )
        except urllib.error.HTTPError as e:  # a paused folder answers 404 on completion
            return f"http {e.code}", -1, -1
        return status.get("state"), status.get("needTotalItems", 0), completion.get("needItems", 0)

    def in_sync_with(self, peer):
        state, need, peer_need = self.folder_state(peer)
        return state == "idle" and need == 0 and peer_need == 0


# ---- the loopback rule -------------------------------------------------------------------

_PID = re.compile(r"pid=(\d+)")


def _host(address):
    """Host part of an `ss` address column: `127.0.0.1:22000`, `[::1]:80`, `*:*`."""
    host = address.rsplit(":", 1)[0]
    if host.startswith("[") and host.endswith("]"):
        host = host[1:-1]
    return host.split("%", 1)[0]


def loopback_violations(ss_lines, pids):
    """The lines of `ss -tunapH` output that belong to one of `pids` and hold anything but
    a TCP socket bound to 127.0.0.1 and listening or connected to 127.0.0.1; also the
    number of sockets of `pids` seen."""
    sockets, broken = 0, []
    for line in ss_lines:
        cols = line.split()
        if len(cols) < 6 or not {int(p) for p in _PID.findall(line)} & set(pids):
            continue
        # Netid State Recv-Q Send-Q Local Peer Process
        netid, state, local, peer = cols[0], cols[1], cols[4], cols[5]
        sockets += 1
        ok = netid == "tcp" and _host(local) == LOOPBACK  # no discovery, so no UDP at all
        if state == "LISTEN":
            ok = ok and _host(peer) in ("*", "0.0.0.0")
        else:
            ok = ok and _host(peer) == LOOPBACK
        if not ok:
            broken.append(line.strip())
    return broken, sockets


def check_loopback_only(owners):
    """Lists, with `ss -tunap`, every TCP and UDP socket of the given processes
    ({label: [pid, ...]}) and raises NetworkRuleBroken unless all are bound to, and
    connected with, 127.0.0.1."""
    out = subprocess.run(["ss", "-tunapH"], capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        raise NetworkRuleBroken(f"ss failed: {out.stderr.strip()}")
    pids = [pid for found in owners.values() for pid in found]
    broken, sockets = loopback_violations(out.stdout.splitlines(), pids)
    if broken:
        raise NetworkRuleBroken("sockets beyond 127.0.0.1:\n  " + "\n  ".join(broken))
    return sockets
