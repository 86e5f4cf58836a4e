#!/usr/bin/env bash
# End-to-end check of the shipped library and the simulator program in
# network namespaces: discovery over two networks with the real 5000 ms wait
# on the first, address assignment with its neighbour entry, the pin service.
#
#   scripts/netns-check.sh MODULE_CLIENT TOLVEX_SIM
#
# Exit 0 passed, 1 failed, 77 skipped (not root).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [[ "${1:-}" == "--inside" ]]; then
    client="$2"
    failures=0
    expect() {  # expect "WANTED OUTPUT" COMMAND...
        local wanted="$1" got
        shift
        got="$("$client" "$@")"
        if [[ "$got" == "$wanted" ]]; then
            echo "ok: $* -> $got"
        else
            echo "FAILED: $* -> '$got', expected '$wanted'"
            failures=$((failures + 1))
        fi
    }
    start=$(date +%s%N)
    expect "0 10.201.2.2 10" discover 02-10-20-30-40-02
    elapsed_ms=$((($(date +%s%N) - start) / 1000000))
    echo "discovery past a silent first network took $elapsed_ms ms"
    if ((elapsed_ms < 5000)); then
        echo "FAILED: the first network's wait was shorter than 5000 ms"
        failures=$((failures + 1))
    fi
    expect "0" assign 02-10-20-30-40-01 10.201.1.50 8
    for _ in $(seq 1 50); do
        ip neigh show 10.201.1.50 | grep -q PERMANENT && break
        sleep 0.05
    done
    neighbour="$(ip neigh show 10.201.1.50)"
    if [[ "$neighbour" == *"lladdr 02:10:20:30:40:01"*PERMANENT* ]]; then
        echo "ok: neighbour entry: $neighbour"
    else
        echo "FAILED: neighbour entry: '$neighbour'"
        failures=$((failures + 1))
    fi
    if grep -q "record 1 carries address 10.201.1.50, bit count 8" "$TOLVEX_NETNS_LOGS/net1.log" &&
        grep -q "setup complete" "$TOLVEX_NETNS_LOGS/net1.log"; then
        echo "ok: the module received the complete setup for 10.201.1.50"
    else
        echo "FAILED: the module's log shows no complete setup"
        failures=$((failures + 1))
    fi
    expect "0 85 7" input 10.201.2.2
    expect "0" output 10.201.2.2 5
    exit $((failures > 0))
fi

client="$(realpath "$1")"
sim="$(realpath "$2")"
exec bash "$here/netns-run.sh" --networks 2 --sim "$sim" \
    --sim-args 1 "--module-silent" \
    --sim-args 2 "--pins-value 85 --pins-status 7" \
    --address 1 10.201.1.50 \
    -- bash "$here/netns-check.sh" --inside "$client"
