#!/usr/bin/env bash
# Builds Quillbox (Release, without the test suite) and makes the Debian package
# build/package/quillbox_<version>-1_<arch>.deb. Extra arguments go to the configure step,
# e.g. -DQUILLBOX_STORAGE_PASSPHRASE='your own phrase'.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build build/package
(cd build/package && cpack -G DEB)
ls build/package/quillbox_*.deb
