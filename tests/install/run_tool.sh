#!/usr/bin/env bash
# Runs a validator, or skips the test (exit 77) when the tool is not installed.
set -euo pipefail
if ! command -v "$1" >/dev/null 2>&1; then
    echo "SKIPPED: $1 is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
exec "$@"
