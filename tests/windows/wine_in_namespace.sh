#!/usr/bin/env bash
# Runs a Windows program under Wine inside a network namespace:
#
#   wine_in_namespace.sh EMULATOR... PROGRAM.exe [ARGS...]
#
# Sockets belong to the prefix's wineserver, so the one that runs in the
# machine's own namespace is ended first (and waited for) and a new one
# starts here; it is ended again afterwards. WINEPREFIX names the prefix.
set -uo pipefail
# shellcheck source=../../scripts/lib/wine.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/wine.sh"
stop_wineserver
"$@"
rc=$?
stop_wineserver
exit $rc
