#!/usr/bin/env bash
# The bash completion of tolvex as a user's shell meets it: a new bash loads
# bash-completion, which finds the file where it was installed
# (DATADIR/bash-completion/completions/tolvex) on the first Tab after
# "tolvex"; then the completion offers what the tool's help says.
#
#   bash_completion_test.sh TOLVEX COMPLETION_FILE   the file as built, installed into a folder here
#   bash_completion_test.sh TOLVEX --datadir DIR      an installed tree (DIR/bash-completion/completions)
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $2 == --datadir ]]; then
  datadir=$3
else
  datadir=$work/share
  install -D -m 644 "$2" "$datadir/bash-completion/completions/tolvex"
fi
loader=/usr/share/bash-completion/bash_completion
[[ -f $loader ]] || { echo "bash-completion is not installed (scripts/lib/common.sh: need_build_packages)"; exit 1; }

# The commands as the overview of --help lists them.
commands=$(LC_ALL=C.UTF-8 "$tool" --help | awk '/^Commands:/ { on = 1; next } on && /^[^ ]/ { exit } on && NF && !seen[$1]++ { printf "%s ", $1 }')

mkdir "$work/cwd"
touch "$work/cwd/data.bin" "$work/cwd/ad.svg" "$work/cwd/daily.csv"

# Each case: the command line up to the cursor, and what the completion offers.
cases=(
  "tolvex ad |settings set read log"
  "tolvex |$commands"
  "tolvex ad s|settings set"
  "tolvex pins 192.168.16.100 |out inout in raw"
  "tolvex word 192.168.16.100 |out in"
  "tolvex da set 192.168.16.100 |all"
  "tolvex query 192.168.16.100 *IDN? --delimiter |lf cr crlf eot"
  "tolvex --json send 192.168.16.100 X --delimiter c|cr crlf"
  "tolvex block 192.168.16.100 :DATA? --output da|daily.csv data.bin"
  "tolvex ad log 192.168.16.100 --every 1s --plot ad|ad.svg"
  "tolvex ad log 192.168.16.100 --ev|--every"
  "tolvex --port 10002 ad read 192.168.16.100 --r|--raw --range"
  "tolvex --t|--timeout --trace"
)

# What a new shell with nothing but bash-completion does, as a login shell
# loads it: the first Tab after "tolvex" loads the completion, then the
# completing function runs on the line LINE.
complete_line=$(cat <<'SHELL'
. "$LOADER"
complete -p tolvex >/dev/null 2>&1 && { echo "set before its first use"; exit 0; }
_completion_loader tolvex
completion=$(complete -p tolvex) || { echo "complete -p tolvex: not set"; exit 0; }
[[ $completion == "complete -F _tolvex tolvex" ]] || { echo "not the tool's completion: $completion"; exit 0; }
read -r -a COMP_WORDS <<<"$LINE"
[[ $LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$LINE COMP_POINT=${#LINE}
_tolvex tolvex "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
SHELL
)

failed=0
for case in "${cases[@]}"; do
  line=${case%%|*}
  read -r -a want <<<"${case#*|}"
  got=$(cd "$work/cwd" && env -i HOME="$work" PATH=/usr/bin:/bin XDG_DATA_DIRS="$datadir" LOADER="$loader" \
    LINE="$line" bash --norc --noprofile -c "$complete_line")
  sorted_want=$(printf '%s\n' "${want[@]}" | sort | tr '\n' ' ')
  if [[ $got == "$sorted_want" ]]; then
    echo "ok: [$line] -> $got"
  else
    echo "FAILED: [$line] -> [$got], expected [$sorted_want]"
    failed=1
  fi
done
exit "$failed"
