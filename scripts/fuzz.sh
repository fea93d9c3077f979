#!/usr/bin/env bash
# Fuzzes the read path of workspace and configuration files (fuzz/fuzz_read_path.cpp) for as
# long as you like. Builds the "sanitize" preset (clang, ASan + UBSan) first.
#
#   scripts/fuzz.sh              run until stopped (Ctrl+C)
#   scripts/fuzz.sh 3600         run for an hour
#   scripts/fuzz.sh 600 -jobs=2  extra arguments go to libFuzzer
#
# New inputs that reach new code collect in build/sanitize/fuzz/corpus; an input that fails
# is written to build/sanitize/fuzz/fuzz-artifacts/ (make it a fixture in tests/data/workspaces
# with a row in tests/reliability/damaged_files.h).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --target fuzz_read_path -j2

seconds="${1:-0}"
[ $# -gt 0 ] && shift
out=build/sanitize/fuzz
mkdir -p "$out/corpus" "$out/fuzz-artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
exec "$out/fuzz_read_path" -max_total_time="$seconds" -timeout=10 -max_len=16384 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/fuzz-artifacts/" "$@" \
    "$out/corpus" tests/data/workspaces
