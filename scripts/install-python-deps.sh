#!/usr/bin/env bash
# Installs what building and testing the Python package needs on Debian:
# the interpreter with venv, setuptools and wheel to build it without a
# package index, pytest and mypy to test it (idempotent; run as root or with sudo).
set -euo pipefail
packages=(python3 python3-venv python3-setuptools python3-wheel python3-pytest python3-mypy)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi
