#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR, starts the program the way a desktop does
# from its entry (the Exec line, with %f the file to open and the installed bin folder on
# PATH) and checks that it keeps running and opens the given workspace file.
# Usage: launch_from_desktop.sh <build dir> <app id>
set -euo pipefail
build=$1 id=$2

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

# A fresh home, so the run neither reads nor changes the real user's configuration.
export HOME=$work/home
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_DATA_DIRS XDG_CONFIG_DIRS
mkdir -p "$HOME/Documents"
# Upper-case extension: the program takes any case, like the MIME glob.
workspace=$HOME/Documents/Launch\ check.QBXDB
printf '{"projects":[],"workspaceName":"Launch check"}' >"$workspace"

exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")
read -r -a words <<<"$exec_line"
command=()
for word in "${words[@]}"; do
    case $word in
    %f | %F | %u | %U) command+=("$workspace") ;;
    %*) ;;
    *) command+=("$word") ;;
    esac
done
echo "running: ${command[*]}"

export PATH=$root/usr/bin:$PATH
: "${QT_QPA_PLATFORM:=offscreen}"
export QT_QPA_PLATFORM
"${command[@]}" >"$work/run.log" 2>&1 &
pid=$!

config=$HOME/.local/share/quillbox/quillbox_config.json
for _ in $(seq 200); do # up to 20 s on a slow machine
    [ -f "$config" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program exited early"
    cat "$work/run.log"
    exit 1
fi
expected=$(printf '{"databasePath":"%s"}' "$workspace")
if [ "$(cat "$config" 2>/dev/null)" != "$expected" ]; then
    echo "FAIL: the configuration does not name the opened file: $(cat "$config" 2>/dev/null)"
    exit 1
fi
echo "started from the desktop entry and opened $workspace"
