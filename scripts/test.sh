#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --workflow --preset ci
# A short run of the benchmark on a small workspace: it must finish, its figures are not checked.
build/ci/bench/quillbox_bench --smoke
