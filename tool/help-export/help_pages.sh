# shellcheck shell=bash
# Reads the tolvex program's own help into lines that the manual page and the
# bash completion are made from, so that neither can drift from the tool.
# Source this file; every function takes the tolvex program as $1.
#
#   help_summary TOOL    the overview's first line, without "tolvex VERSION: "
#   help_version TOOL    the tool's version ("1.0")
#   help_commands TOOL   every command of the overview, in its order, once each
#   help_pages TOOL      every command's pages, one record a line:
#                          P <TAB> COMMAND        a page starts
#                          U <TAB> USAGE          its usage, continuation lines joined
#                          T <TAB> LINE           a line of its text
#                          E <TAB> EXAMPLE        its example
#   help_globals TOOL    the global options, "NAME <TAB> ARGUMENT <TAB> TEXT"
#                        (ARGUMENT empty for a flag)
#   help_exit_status TOOL  the overview's line on exit status
#
# The help is read in the C locale, whatever the caller's language.

_help_run() {
  env -u LANGUAGE LC_ALL=C.UTF-8 LANG=C.UTF-8 "$@"
}

help_summary() {
  _help_run "$1" --help | head -n 1 | sed -E 's/^tolvex [^:]*: *//; s/\.$//'
}

help_version() {
  _help_run "$1" --help | head -n 1 | sed -E 's/^tolvex ([^:]*):.*/\1/'
}

help_commands() {
  _help_run "$1" --help | awk '
    /^Commands:/ { inside = 1; next }
    inside && /^[^ ]/ { exit }
    inside && NF > 0 && !seen[$1]++ { print $1 }'
}

# A page: "usage: tolvex ..." (more usage lines indented below it), a blank
# line, its text, a blank line, "example:" and the example indented. The
# global options that close every help end the pages.
help_pages() {
  local tool=$1 command
  for command in $(help_commands "$tool"); do
    _help_run "$tool" help "$command" | awk -v command="$command" '
      function flush() { if (usage != "") { print "U\t" usage; usage = "" } }
      /^Global options/ { exit }
      sub(/^usage: tolvex /, "") { flush(); print "P\t" command; usage = $0; state = "usage"; next }
      state == "usage" && /^ +[^ ]/ { sub(/^ +/, ""); usage = usage " " $0; next }
      state == "usage" && /^$/ { flush(); state = "text"; next }
      state == "text" && /^example:$/ { state = "example"; next }
      state == "text" && /^$/ { next }
      state == "text" { print "T\t" $0; next }
      state == "example" && /^ +[^ ]/ { sub(/^ +/, ""); print "E\t" $0; next }
      state == "example" && /^$/ { state = "" }
      END { flush() }'
  done
}

# "  --port N      the board's ..." : name and argument are one blank apart,
# the text two or more blanks further.
help_globals() {
  _help_run "$1" --help | awk '
    /^Global options/ { inside = 1; next }
    inside && /^[^ ]/ { exit }
    inside && /^ +--/ {
      sub(/^ +/, "")
      split($0, parts, /  +/)
      text = substr($0, length(parts[1]) + 1); sub(/^ +/, "", text)
      name = parts[1]; argument = ""
      if (index(name, " ")) { argument = substr(name, index(name, " ") + 1); name = substr(name, 1, index(name, " ") - 1) }
      print name "\t" argument "\t" text
    }'
}

help_exit_status() {
  _help_run "$1" --help | grep -m 1 '^Exit status' || true
}
