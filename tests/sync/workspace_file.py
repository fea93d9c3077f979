"""Reading workspace files the way a user can without Quillbox: the envelope opened with
the `openssl` command-line tool (docs/FILE_FORMAT.md), the JSON walked for task titles."""

import base64
import hashlib
import json
import os
import subprocess

DEFAULT_PASSPHRASE = "Quillbox/workspace-envelope/2026:keep-casual-eyes-out!"
_TAG = b"QBXDB1:"


class Unreadable(Exception):
    pass


def decrypt(data, passphrase):
    """The JSON text held by the bytes of a workspace file (plain JSON is taken as it is)."""
    if not data.startswith(_TAG):
        return data
    pieces = data.strip().split(b":")
    if len(pieces) != 3:
        raise Unreadable("envelope does not split into three pieces")
    try:
        iv = base64.b64decode(pieces[1], validate=True)
        ciphertext = base64.b64decode(pieces[2], validate=True)
    except ValueError as e:
        raise Unreadable(f"bad Base64: {e}") from e
    key = hashlib.sha256(passphrase.encode()).hexdigest()
    run = subprocess.run(
        ["openssl", "enc", "-d", "-aes-256-cbc", "-K", key, "-iv", iv.hex()],
        input=ciphertext,
        capture_output=True,
        timeout=30,
    )
    if run.returncode != 0:
        raise Unreadable("openssl: " + run.stderr.decode(errors="replace").strip())
    return run.stdout


def encrypt(plaintext, passphrase):
    """A workspace file's bytes for the JSON text `plaintext`, with a fresh IV."""
    iv = os.urandom(16)
    key = hashlib.sha256(passphrase.encode()).hexdigest()
    run = subprocess.run(
        ["openssl", "enc", "-aes-256-cbc", "-K", key, "-iv", iv.hex()],
        input=plaintext, capture_output=True, timeout=30, check=True,
    )
    return _TAG + base64.b64encode(iv) + b":" + base64.b64encode(run.stdout)


def write_new(path, document, passphrase):
    """Writes a new workspace file holding `document`, private to the user like Quillbox's."""
    data = encrypt(json.dumps(document, ensure_ascii=False, separators=(",", ":")).encode(),
                   passphrase)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(data)


def _walk(tasks, out):
    for task in tasks or ():
        out.append(task.get("title", ""))
        _walk(task.get("children"), out)


def titles_of_document(document):
    """Every task title in the document, in outline order, repeats kept."""
    out = []
    for project in document.get("projects") or ():
        _walk(project.get("tasks"), out)
    return out


def read_titles(path, passphrase):
    """Task titles of the workspace file at `path`; raises Unreadable or OSError."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        return titles_of_document(json.loads(decrypt(data, passphrase)))
    except (ValueError, AttributeError) as e:
        raise Unreadable(f"not a workspace: {e}") from e


def file_key(path):
    """Changes whenever the file is replaced or rewritten."""
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns)


def copies_beside(folder, workspace_name):
    """Copies of the workspace another writer left under `folder` (subfolders included):
    Syncthing's `*.sync-conflict-*` files and Quillbox's own `<name>.conflict-*` ones,
    as {relative path: kind}."""
    stem = workspace_name.rsplit(".", 1)[0]
    found = {}
    for root, dirs, files in os.walk(folder):
        dirs[:] = [d for d in dirs if d != ".stfolder"]
        for name in files:
            if name.startswith(".syncthing.") and name.endswith(".tmp"):
                continue
            rel = os.path.relpath(os.path.join(root, name), folder)
            if ".sync-conflict-" in name:
                found[rel] = "sync-conflict"
            elif name.startswith(workspace_name + ".conflict-") or (
                name.startswith(stem) and ".conflict-" in name
            ):
                found[rel] = "quillbox-conflict"
    return found
