#!/usr/bin/env bash
# Runs a command the way a screen reader's desktop would run the program: on an X server of
# its own (Xvfb), on a private session bus with the accessibility bus started, and with Qt's
# AT-SPI bridge on. Exits 77 (skipped) when one of those tools is missing.
# Usage: accessibility_session.sh <command> [args...]
set -euo pipefail

if [ -z "${QUILLBOX_IN_A11Y_SESSION:-}" ]; then
    for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is missing (scripts/install-deps.sh --test installs it)"
            exit 77
        fi
    done
    export QUILLBOX_IN_A11Y_SESSION=1
    exec xvfb-run -a -s "-screen 0 1200x800x24" dbus-run-session -- "$0" "$@"
fi

# Inside the session: the accessibility bus first, so that Qt finds it at start-up. Asking the
# session bus for its address starts exactly one bus launcher; a launcher started by hand as
# well raced the one the request started, and Qt could be left holding the address of the
# bus that lost.
for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1; then
        break
    fi
    sleep 0.1
done

# In a sanitizer build: libxkbcommon-x11, which the xcb platform loads, hands strndup strings
# that are not terminated within its length, which strict string checks take for an overflow.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0
"$@"
