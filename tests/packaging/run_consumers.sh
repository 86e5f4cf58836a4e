#!/usr/bin/env bash
# The consumers of check-packages.sh against the simulator, inside the PC
# namespace of scripts/netns-run.sh: the simulator on the namespace's own
# 127.0.0.1, then every consumer of WORK/consumers.txt (NAME=PROGRAM) once,
# the Windows ones under Wine in a prefix of their own. WORK/run-NAME.out
# holds what each printed, WORK/run-status.txt a line "NAME STATUS" for each.
#
#   run_consumers.sh WORK TOLVEX_SIM LIBDIR PREFIX_LIBDIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/lib/simulator.sh
. "$here/../../scripts/lib/simulator.sh"
# shellcheck source=../../scripts/lib/wine.sh
. "$here/../../scripts/lib/wine.sh"
work=$1 sim=$2 libdir=$3 prefix_libdir=$4
trap stop_simulators EXIT
start_simulator "$work/sim.out" '^board ' \
  "$sim" --address 127.0.0.1 --idn "TOLVEX,PACKAGE-CHECK" --digital-inputs 0xA5 --quiet || exit 1
export WINEDEBUG=-all WINEPREFIX=$work/wineprefix WINEARCH=win64
wine_ready=0
while IFS='=' read -r name program; do
  case $name in
    prefix-*) LD_LIBRARY_PATH=$prefix_libdir timeout 60 "$program" >"$work/run-$name.out" 2>&1 ;;
    deb-*) LD_LIBRARY_PATH=$libdir timeout 60 "$program" >"$work/run-$name.out" 2>&1 ;;
    wine-*)
      if ((!wine_ready)); then
        make_wine_prefix "$work/wineboot.out"
        wine_ready=1
      fi
      (cd "$(dirname "$program")" && timeout 120 wine "$program") >"$work/run-$name.out" 2>&1 ;;
  esac
  echo "$name $?" >>"$work/run-status.txt"
done <"$work/consumers.txt"
((wine_ready)) && stop_wineserver
exit 0
