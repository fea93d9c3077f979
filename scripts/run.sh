#!/usr/bin/env bash
# Builds Quillbox (Release, the program alone) and starts it. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target quillbox
exec build/release/src/quillbox "$@"
