#!/bin/sh
# Installs what the test panel needs to build, run its tests and take its
# screenshot on Debian: Qt 6 Widgets, Japanese fonts, Xvfb and screenshot tools.
# Safe to run again; needs root (or sudo).
set -eu

PACKAGES="
cmake
ninja-build
g++
libgtest-dev
qt6-base-dev
qt6-base-dev-tools
libgl-dev
libglx-dev
libegl-dev
libvulkan-dev
libxkbcommon-dev
fonts-ipafont-gothic
fonts-noto-cjk
fontconfig
xvfb
xauth
x11-apps
x11-utils
xdotool
imagemagick
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "panel dependencies already installed"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
