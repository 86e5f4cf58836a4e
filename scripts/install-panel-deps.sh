#!/usr/bin/env bash
# Installs what the test panel needs to build, run its tests and take its
# screenshot on Debian: the build tools, Qt 6 Widgets, Japanese fonts, Xvfb
# and screenshot tools (idempotent; run as root or with sudo).
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
need_panel_packages
