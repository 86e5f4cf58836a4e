#!/usr/bin/env bash
# Installs what building the library, the simulator and their tests needs on
# Debian (idempotent; run as root or with sudo).
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
need_build_packages
