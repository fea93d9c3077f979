#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite; then builds it again
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs it again, there with a
# 60 s fuzz run of the file read path. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
cmake --workflow --preset ci
# A short run of the benchmark on a small workspace: it must finish, its figures are not checked.
build/ci/bench/quillbox_bench --smoke
build/ci/bench/quillbox_bench --history --smoke
cmake --workflow --preset sanitize
