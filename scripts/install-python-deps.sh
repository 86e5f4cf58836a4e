#!/usr/bin/env bash
# Installs what building and testing the Python package needs on Debian:
# python3 with venv, setuptools and wheel (to build it without a package
# index), pytest and mypy (idempotent; run as root or with sudo).
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
need_python_packages
