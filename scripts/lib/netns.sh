# shellcheck shell=bash
# Network namespaces for the labs of the scripts and tests (source this file).
#
#   namespace_obstacle                      why no namespace can be made here, or nothing
#   add_namespace NAME                      a namespace with its loopback up
#   add_veth_pair NS_A DEV_A NS_B DEV_B [MAC_B]   a veth pair, both ends up
#   add_addresses NAMESPACE DEVICE ADDRESS/PREFIX...
#   remove_namespaces                       removes the namespaces that add_namespace made
#   remove_lab_on_exit DIR                  on exit: simulators, namespaces and DIR go
#
# A function that fails returns non-zero at the first ip command that failed,
# whose message is on standard error. Names are the caller's; put the
# script's pid into them ($$) so that runs at the same time never meet in
# /run/netns.

netns_created=()

# namespace_obstacle: prints why this shell cannot make network namespaces
# (not root, no ip tool), or nothing when it can.
namespace_obstacle() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "network namespaces need root (CI runs as root)"
  elif ! command -v ip >/dev/null; then
    echo "the ip tool (iproute2) is not installed"
  fi
}

# add_namespace NAME: makes namespace NAME and brings its loopback up;
# remove_namespaces removes it again.
add_namespace() {
  ip netns add "$1" || return 1
  netns_created+=("$1")
  ip -n "$1" link set lo up
}

# add_veth_pair NS_A DEV_A NS_B DEV_B [MAC_B]: a veth pair from DEV_A in
# namespace NS_A to DEV_B in NS_B (which may be NS_A), DEV_B with the MAC
# MAC_B when given; both ends up.
add_veth_pair() {
  local ns_a=$1 dev_a=$2 ns_b=$3 dev_b=$4 mac_b=${5:-}
  ip -n "$ns_a" link add "$dev_a" type veth peer name "$dev_b" netns "$ns_b" || return 1
  if [ -n "$mac_b" ]; then ip -n "$ns_b" link set "$dev_b" address "$mac_b" || return 1; fi
  ip -n "$ns_a" link set "$dev_a" up && ip -n "$ns_b" link set "$dev_b" up
}

# add_addresses NAMESPACE DEVICE ADDRESS/PREFIX...: adds each address to the device.
add_addresses() {
  local ns=$1 dev=$2 address
  shift 2
  for address in "$@"; do
    ip -n "$ns" addr add "$address" dev "$dev" || return 1
  done
}

# remove_namespaces: removes every namespace that add_namespace made in this
# shell, with its folder of files in /etc/netns (hosts, resolv.conf), and
# nothing else. Their veth pairs go with them. Stop the programs that run in
# them first (stop_simulators, stop_jobs): a namespace is removed from
# /run/netns, but lives on while a process is inside.
remove_namespaces() {
  local name
  for name in "${netns_created[@]}"; do
    ip netns delete "$name" 2>/dev/null || true
    rm -rf "/etc/netns/$name"
  done
  netns_created=()
}

# remove_lab_on_exit DIR: when the script ends (also after Ctrl-C or a TERM)
# the simulators of start_simulator stop (scripts/lib/simulator.sh, when
# sourced), then remove_namespaces runs and the folder DIR is removed.
remove_lab_on_exit() {
  netns_lab_folder=$1
  trap lab_exit_cleanup EXIT
  trap 'exit 130' INT TERM
}

lab_exit_cleanup() {
  if declare -F stop_simulators >/dev/null; then stop_simulators; fi
  remove_namespaces
  rm -rf "$netns_lab_folder"
}
