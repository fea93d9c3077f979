#!/usr/bin/env bash
# Builds Quillbox and its benchmark in Release and prints the table of figures for a
# workspace of 100 000 tasks (see docs/PERFORMANCE.md). Pass --smoke for the short run on a
# small workspace, --million for W100k against W1M (a run of its own). Takes a few minutes;
# figures are steadiest on an otherwise idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target quillbox_bench -j "$(nproc)"
echo "Machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), $(free -g | awk '/^Mem:/ {print $2}') GB RAM; load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
exec build/bench/bench/quillbox_bench "$@"
