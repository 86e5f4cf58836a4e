#!/usr/bin/env bash
# Writes the bash completion of tolvex from the program's own help: its
# commands, the words of each usage form, every option and the values an
# option lists ("--delimiter lf|cr|crlf|eot"); options whose argument names a
# FILE complete file names. The completing function is tolvex_completion.bash.
#
#   make_bash_completion.sh TOLVEX OUTPUT
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=help_pages.sh
. "$here/help_pages.sh"
tool=$1
output=$2

# One usage: its forms (split at " | " outside brackets), each as its fixed
# words ("_" for a value, "FILE" for a file name, a list "0|1" as it is) up to
# the first optional part or option, then " : " and the options of the whole
# usage.
# Options with a value: "NAME=VALUES" (words, FILE for file names, or nothing).
forms_and_options() {
  awk -F '\t' '
    function add_value(name, argument,   values) {
      values = ""
      if (argument ~ /^[a-z0-9]+(\|[a-z0-9]+)+$/) { values = argument; gsub(/\|/, " ", values) }
      else if (argument ~ /FILE/) values = "FILE"
      if (!(name in value) || value[name] == "") value[name] = values
      if (!(name in order_seen)) { order_seen[name] = 1; names[++count] = name }
    }
    $1 == "U" {
      usage = $2; options = ""; depth = 0; form = ""; n = 0
      # Split into forms at " | " outside brackets.
      for (i = 1; i <= length(usage); i++) {
        c = substr(usage, i, 1)
        if (c == "[") depth++
        if (c == "]") depth--
        if (depth == 0 && substr(usage, i, 3) == " | ") { part[++n] = form; form = ""; i += 2; continue }
        form = form c
      }
      part[++n] = form
      # Options anywhere in the usage, with the word after each.
      m = split(usage, word, / +/)
      for (i = 1; i <= m; i++) {
        token = word[i]; closed = (token ~ /\]$/)
        gsub(/[][]/, "", token)
        if (token !~ /^--[a-z][a-z0-9-]*$/) continue
        if (index(" " options " ", " " token " ") == 0) options = options (options == "" ? "" : " ") token
        argument = ""
        if (!closed && i < m) { argument = word[i + 1]; gsub(/[][]/, "", argument) }
        if (argument != "" && argument !~ /^--/ && argument != "|") add_value(token, argument)
      }
      for (j = 1; j <= n; j++) {
        k = split(part[j], word, / +/); shape = ""
        for (i = 1; i <= k; i++) {
          token = word[i]
          if (token == "") continue
          if (token ~ /^(\[|--)/) break
          if (token ~ /FILE/) token = "FILE"
          else if (token !~ /^[a-z][a-z0-9-]*$/ && token !~ /^[a-z0-9]+(\|[a-z0-9]+)+$/) token = "_"
          shape = shape (shape == "" ? "" : " ") token
        }
        print "F\t" shape " : " options
      }
    }
    $1 == "G" {
      if ($3 != "") add_value($2, $3)
    }
    END { for (i = 1; i <= count; i++) print "V\t" names[i] "=" value[names[i]] }'
}

quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

records=$(
  help_pages "$tool"
  help_globals "$tool" | awk -F '\t' '{ print "G\t" $1 "\t" $2 }'
)
{
  echo "# bash completion for tolvex, made from its help by make_bash_completion.sh: do not edit."
  echo "_tolvex_commands=($(help_commands "$tool" | tr '\n' ' '))"
  echo "_tolvex_global_options=($(help_globals "$tool" | cut -f 1 | tr '\n' ' '))"
  echo "# Each usage form: its fixed words (\"_\" a value, FILE a file name), \" : \", its options."
  echo "_tolvex_forms=("
  forms_and_options <<<"$records" | awk -F '\t' '$1 == "F" { print $2 }' | while IFS= read -r line; do
    echo "  $(quote "$line")"
  done
  echo ")"
  echo "# Options that take a value: NAME=VALUES (FILE: file names)."
  echo "_tolvex_option_values=("
  forms_and_options <<<"$records" | awk -F '\t' '$1 == "V" { print $2 }' | while IFS= read -r line; do
    echo "  $(quote "$line")"
  done
  echo ")"
  echo
  cat "$here/tolvex_completion.bash"
} >"$output"
