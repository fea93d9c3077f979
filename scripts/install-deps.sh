#!/usr/bin/env bash
# Installs the Debian 12 packages Quillbox needs. Does nothing when everything is already
# there; needs root otherwise.
#
#   scripts/install-deps.sh            what building and running the program need
#   scripts/install-deps.sh --test     also the test, fuzz and benchmark tools
#   scripts/install-deps.sh --package  also what making the Debian package needs
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
    nlohmann-json3-dev libssl-dev libsimdjson-dev libfontconfig-dev
)
test_packages=(
    ccache
    openssl python3
    clang libclang-rt-14-dev
    xvfb xauth
    libx11-dev libxtst-dev libxdamage-dev
    fonts-jetbrains-mono fonts-firacode
    desktop-file-utils appstream libxml2-utils
    dpkg-dev file
    syncthing xdotool iproute2
    python3-pyatspi at-spi2-core dbus-daemon dbus-bin dbus-x11
)
package_packages=(dpkg-dev file)

case "${1:-}" in
    --test) packages+=("${test_packages[@]}") ;;
    --package) packages+=("${package_packages[@]}") ;;
    "") ;;
    *) echo "usage: $0 [--test|--package]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then SUDO=sudo; else
        echo "install-deps: missing ${missing[*]}; run as root to install them" >&2
        exit 1
    fi
else
    SUDO=
fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
