#!/usr/bin/python3
"""Reads the running program over AT-SPI, as a screen reader would.

Starts the program on a small workspace, then checks that every control shown has a
fitting role and a name, that the outline is a tree of its tasks, and that Up and Down in
the outline move the reader's focus to the row with that title. Runs inside
accessibility_session.sh (an X server, a private session bus and the accessibility bus).

Usage: atspi_main_screen.py <program>
"""

import json
import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    print(f"SKIP: {error} (python3-pyatspi)")
    sys.exit(77)

APP_NAME = "quillbox"

# The outline's rows are tree items; Qt 6.4's bridge gives a tree item the AT-SPI role
# "table cell", as it does for the rows of its own tree views.
ROW_ROLES = {pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_TABLE_CELL}

WORKSPACE = {
    "workspaceName": "Leitura",
    "projects": [
        {
            "id": "p1",
            "name": "Alfa",
            "tasks": [
                {
                    "id": "t1",
                    "title": "Comprar pão",
                    "children": [{"id": "t2", "title": "Integral", "completed": True}],
                },
                {"id": "t3", "title": "Leite"},
            ],
        },
        {"id": "p2", "name": "Beta", "tasks": []},
    ],
}

# Roles a person acts on: each needs a name.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_TREE,
    pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_TREE_ITEM,
    pyatspi.ROLE_TABLE_CELL,
}

# Controls that must be there, by role and name.
EXPECTED = [
    (pyatspi.ROLE_TREE, "Alfa"),
    (pyatspi.ROLE_TABLE_CELL, "Comprar pão"),
    (pyatspi.ROLE_TABLE_CELL, "Integral"),
    (pyatspi.ROLE_TABLE_CELL, "Leite"),
    (pyatspi.ROLE_LIST, "Projetos"),
    (pyatspi.ROLE_LIST_ITEM, "Alfa, 1/3"),
    (pyatspi.ROLE_PUSH_BUTTON, "Renomear"),
    (pyatspi.ROLE_PUSH_BUTTON, "Excluir projeto"),
    (pyatspi.ROLE_PUSH_BUTTON, "Modo foco (F11)"),
    (pyatspi.ROLE_PUSH_BUTTON, "Ocultar concluídas"),
    (pyatspi.ROLE_PUSH_BUTTON, "Mostrar notas do projeto"),
    (pyatspi.ROLE_PUSH_BUTTON, "Novo projeto"),
    (pyatspi.ROLE_LINK, None),
]


def role_name(acc):
    return acc.getRoleName()


def find_app(deadline):
    desktop = pyatspi.Registry.getDesktop(0)
    while time.monotonic() < deadline:
        for app in desktop:
            if app is not None and app.name == APP_NAME and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


def walk(acc, seen, depth=0):
    """Every showing accessible under acc, the tree's rows included."""
    if acc is None or depth > 40:
        return
    state = acc.getState()
    if not state.contains(pyatspi.STATE_SHOWING) and acc.getRole() not in ROW_ROLES:
        return
    seen.append(acc)
    for child in acc:
        walk(child, seen, depth + 1)


def check_controls(app, failures):
    seen = []
    for window in app:
        walk(window, seen)
    found = set()
    for acc in seen:
        role = acc.getRole()
        name = acc.name or ""
        found.add((role, name))
        if role not in INTERACTIVE:
            continue
        if role == pyatspi.ROLE_TEXT and not acc.getState().contains(pyatspi.STATE_EDITABLE):
            continue
        if not name.strip() or name != name.strip():
            failures.append(f"unnamed {role_name(acc)} {name!r} in {role_name(acc.parent)} "
                            f"{acc.parent.name!r}")
    for role, name in EXPECTED:
        if not any(r == role and (name is None or n == name) for r, n in found):
            failures.append(f"missing {role} {name!r}")
    rows = [acc for acc in seen if acc.getRole() in ROW_ROLES and acc.parent.getRole() == pyatspi.ROLE_TREE]
    done = [acc.name for acc in rows if acc.getState().contains(pyatspi.STATE_CHECKED)]
    if done != ["Integral"]:
        failures.append(f"checked rows: {done}")
    expanded = [acc.name for acc in rows if acc.getState().contains(pyatspi.STATE_EXPANDED)]
    if expanded != ["Comprar pão"]:
        failures.append(f"expanded rows: {expanded}")
    return len(seen)


def check_focus_moves(failures):
    """Down, Down, Up in the outline: the reader's focus follows with the rows' titles."""
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and event.source.getRole() in ROW_ROLES:
            focused.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    keys = ["Down", "Down", "Up"]
    expected = ["Integral", "Leite", "Integral"]

    def press():
        if keys:
            subprocess.run(["xdotool", "key", keys.pop(0)], check=True)
            return True
        GLib.timeout_add(700, lambda: pyatspi.Registry.stop())
        return False

    GLib.timeout_add(400, press)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    if focused[-3:] != expected:
        failures.append(f"focus events on rows: {focused}, expected to end with {expected}")


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
                   XDG_DATA_HOME=f"{home}/.local/share", XDG_CACHE_HOME=f"{home}/.cache")
        os.makedirs(f"{home}/Documents")
        workspace = f"{home}/Documents/Leitura.qbxdb"
        with open(workspace, "w", encoding="utf-8") as f:
            json.dump(WORKSPACE, f, ensure_ascii=False)
        # The registry answers before the program starts, so the program's greeting to it
        # cannot be the call that has to wait for it to start.
        desktop = pyatspi.Registry.getDesktop(0)
        print(f"registry up, {desktop.childCount} applications before the program")
        log = open(f"{home}/run.log", "w")
        proc = subprocess.Popen([program, workspace], env=env, stdout=log, stderr=log)
        failures = []
        try:
            app = find_app(time.monotonic() + 40)
            if app is None:
                names = [a.name if a is not None else None for a in desktop]
                print("FAIL: the program never showed up on the accessibility bus "
                      f"(program {'exited ' + str(proc.returncode) if proc.poll() is not None else 'running'}"
                      f", applications seen: {names})")
                log.flush()
                with open(f"{home}/run.log", encoding="utf-8", errors="replace") as f:
                    print(f.read()[-3000:])
                return 1
            # The outline's first task has the keyboard once the workspace is shown.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                seen = []
                for window in app:
                    walk(window, seen)
                if any(a.getRole() in ROW_ROLES for a in seen):
                    break
                time.sleep(0.2)
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class",
                            APP_NAME, "windowfocus", "--sync"], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            count = check_controls(app, failures)
            check_focus_moves(failures)
        finally:
            proc.terminate()
            proc.wait(timeout=10)
            log.close()
        if failures:
            print("FAIL:\n  " + "\n  ".join(failures))
            with open(f"{home}/run.log", encoding="utf-8", errors="replace") as f:
                print(f.read()[-3000:])
            return 1
        print(f"PASS: {count} accessibles read, focus follows Up and Down")
        return 0


if __name__ == "__main__":
    sys.exit(main())
