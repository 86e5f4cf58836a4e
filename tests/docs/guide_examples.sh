#!/usr/bin/env bash
# Runs the command lines that the guides show, against the simulator, and
# compares what they print with what the guide says they print.
#
#   guide_examples.sh TOLVEX TOLVEX_SIM SOURCE_ROOT
#
# Every Markdown file of SOURCE_ROOT (build/, dist/ and .git/ left out) is read
# for blocks that open with the line "```console tested". In such a block a
# line "$ COMMAND" is a command; the lines below it, up to the next command,
# are what it prints (standard output and standard error, a board's CR LF
# shown as a line end, blanks at the ends of lines not compared); "..."
# stands for any text, a line "..." for any number of lines. A
# command must end with status 0 unless the next command is "echo $?". The
# commands of one file run in one bash, in a fresh folder, with the tolvex
# and tolvex-sim given first on the PATH.
#
# They run in a lab of two network namespaces joined by a veth pair: the PC
# at 192.168.16.1/24, the board at 192.168.16.100 (MAC 00-20-4A-BF-35-18)
# played by tolvex-sim with its network module. Each file gets a new
# simulator. Needs root; exit 77 (skipped) otherwise.
set -euo pipefail
root=$(cd "$3" && pwd)
# shellcheck source=../../scripts/lib/netns.sh
. "$root/scripts/lib/netns.sh"
# shellcheck source=../../scripts/lib/simulator.sh
. "$root/scripts/lib/simulator.sh"
work=$(mktemp -d)
bin=$work/bin
mkdir "$bin"
ln -s "$(realpath "$1")" "$bin/tolvex"
ln -s "$(realpath "$2")" "$bin/tolvex-sim"

board_options=(
  --address 192.168.16.100 --board-port 10001
  --input2 90 --input3 165 --digital-inputs 165
  --firmware-version "SIMBOARD FW 1.00"
  --ad-millivolts "1=2500" --ad-millivolts "3=-5000"
  --module --module-discovery-address 0.0.0.0 --module-mac 00-20-4A-BF-35-18
  --pins-value 42 --pins-status 7
)

obstacle=$(namespace_obstacle)
if [[ -n $obstacle ]]; then
  echo "guide examples: skipped: the lab's $obstacle"
  rm -rf "$work"
  exit 77
fi
[[ -x $bin/tolvex && -x $bin/tolvex-sim ]] || { echo "no tolvex at $1 or no tolvex-sim at $2"; exit 1; }

base=tvxg$$
pc=$base-pc
board=$base-board
remove_lab_on_exit "$work"

for ns in "$pc" "$board"; do
  add_namespace "$ns" 2>"$work/error" || { echo "guide examples: skipped: ip netns add: $(cat "$work/error")"; exit 77; }
done
add_veth_pair "$pc" pc0 "$board" eth0 00:20:4a:bf:35:18
add_addresses "$pc" pc0 192.168.16.1/24
add_addresses "$board" eth0 192.168.16.100/24

start_sim() {
  start_simulator --errors "$work/sim.log" "$work/sim.out" '^module-pins ' \
    ip netns exec "$board" "$bin/tolvex-sim" "${board_options[@]}" || exit 1
}

# The text as compared ($(...) drops the line ends at the end): no CR, no
# blanks at the ends of lines.
normalise() { tr -d '\r' | sed 's/[[:blank:]]*$//'; }
# A bash pattern for the expected text: every character literal but "...",
# which stands for any text (a line "..." for any lines).
pattern_of() {
  sed -e 's/[][\\*?]/\\&/g' -e 's/\.\.\./*/g' <<<"$1"
}

indent() { sed 's/^/    /'; }

files=0
commands=0
failed=0
# run_file FILE: the file's tested blocks, their commands in one bash.
run_file() {
  local file=$1 relative=${1#"$root"/} line number=0 inside=0 count=0
  local -a lines=() texts=() places=()
  while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if ((!inside)); then
      [[ $line == '```console tested' ]] && inside=1
    elif [[ $line == '```' ]]; then
      inside=0
    elif [[ $line == '$ '* ]]; then
      lines+=("${line#\$ }")
      texts+=("")
      places+=("$relative:$number")
      count=$((count + 1))
    elif ((count > 0)); then
      texts[count - 1]+="$line"$'\n'
    fi
  done <"$file"
  ((count > 0)) || return 0
  files=$((files + 1))

  local folder=$work/run-$files out=$work/out-$files script=$work/script-$files.sh i
  mkdir -p "$folder" "$out"
  {
    echo "cd '$folder'"
    for ((i = 0; i < count; i++)); do
      echo "{"
      printf '%s\n' "${lines[i]}"
      echo "} >'$out/$i' 2>&1 </dev/null"
      echo "__status=\$?; echo \$__status >'$out/$i.status'; (exit \$__status)"
    done
  } >"$script"
  stop_simulators
  start_sim
  ip netns exec "$pc" env PATH="$bin:$PATH" LC_ALL=C.UTF-8 timeout 300 bash "$script" >/dev/null 2>&1 || true

  for ((i = 0; i < count; i++)); do
    commands=$((commands + 1))
    local status actual expected want
    status=$(cat "$out/$i.status" 2>/dev/null || echo "none (the block stopped before it)")
    actual=$(normalise <"$out/$i" 2>/dev/null || true)
    expected=$(printf '%s' "${texts[i]}" | normalise)
    want=$(pattern_of "$expected")
    # shellcheck disable=SC2053  # $want is a pattern
    if [[ $status != 0 && ${lines[i + 1]:-} != 'echo $?' ]]; then
      echo "FAILED ${places[i]}: \$ ${lines[i]}: exit status $status"
      indent <"$out/$i" 2>/dev/null || true
      failed=$((failed + 1))
    elif [[ $actual != $want ]]; then
      echo "FAILED ${places[i]}: \$ ${lines[i]}"
      echo "  the guide shows:"
      indent <<<"$expected"
      echo "  it printed:"
      indent <<<"$actual"
      failed=$((failed + 1))
    else
      echo "ok ${places[i]}: \$ ${lines[i]}"
    fi
  done
}

while IFS= read -r file; do
  run_file "$file"
done < <(find "$root" \( -path "$root/build" -o -path "$root/dist" -o -path "$root/.git" \) -prune \
           -o -name '*.md' -type f -print | sort)

if ((commands == 0)); then
  echo "guide examples: no \`\`\`console tested block found under $root"
  exit 1
fi
echo "guide examples: $commands commands in $files files, $failed failed"
((failed == 0))
