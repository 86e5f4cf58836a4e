#!/usr/bin/env bash
# Runs test files of tolvex serve with node's test runner, or one script:
#   run-tests.sh TOLVEX TOLVEX_SIM FILE.test.mjs...
#   run-tests.sh TOLVEX TOLVEX_SIM SCRIPT.mjs ARGS...
# As root it first gives itself a network namespace of its own: loopback and
# one veth pair with a documentation address (the library's start needs one
# adapter besides loopback; no traffic goes there), so that its ports and
# Prometheus's meet no other test's. Not with TOLVEX_RUNNER (wine): a Windows
# program's sockets are its wineserver's, which serves the tests beside it, so
# that test takes ephemeral ports where it is. playwright-core comes from
# npm when the tests are configured (CMakeLists.txt here).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -eq 0 ] && [ -z "${TOLVEX_SERVE_NAMESPACE:-}${TOLVEX_RUNNER:-}" ] && command -v unshare >/dev/null; then
  # shellcheck disable=SC2016  # the inner bash expands "$0" and "$@"
  exec unshare -n env TOLVEX_SERVE_NAMESPACE=1 bash -c '
    ip link set lo up &&
    ip link add serve0 type veth peer name serve1 &&
    ip addr add 192.0.2.1/24 dev serve0 && ip link set serve0 up &&
    exec bash "$0" "$@"' "$0" "$@"
fi
export TOLVEX=$1 TOLVEX_SIM=$2
shift 2
if [[ " $* " == *" browser.test.mjs "* || " $* " == *" screenshot.mjs "* ]] && [ ! -d "$here/node_modules/playwright-core" ]; then
  # Configuring the tests installs it (tests/serve/CMakeLists.txt); here there may be no network.
  echo "run-tests.sh: $here/node_modules/playwright-core is missing: run npm ci there" >&2
  exit 1
fi
cd "$here"
case $1 in
  *.test.mjs) exec node --test --test-concurrency=1 "$@" ;;
  *) exec node "$@" ;;
esac
