#!/usr/bin/env bash
# Writes the manual page tolvex(1) from the program's own help: every
# command's page with its example, the global options, the exit status.
#
#   make_manual_page.sh TOLVEX OUTPUT
#
# The date is that of SOURCE_DATE_EPOCH when it is set (reproducible builds).
set -euo pipefail
# shellcheck source=help_pages.sh
. "$(dirname "${BASH_SOURCE[0]}")/help_pages.sh"
tool=$1
output=$2

# Text for roff: backslashes kept, minus signs as such, no line read as a request.
roff() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\([.']\)/\\\\\&\1/"
}

if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
  date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%B %Y')
else
  date=$(LC_ALL=C date -u '+%B %Y')
fi
version=$(help_version "$tool")
summary=$(help_summary "$tool")

{
  echo ".TH TOLVEX 1 \"$date\" \"tolvex $version\" \"User Commands\""
  echo ".SH NAME"
  printf '%s\n' "tolvex \\- $(roff <<<"${summary,}")"
  echo ".SH SYNOPSIS"
  echo ".B tolvex"
  printf '%s\n' '[\fIglobal options\fR] \fICOMMAND\fR \fIARGS\fR...'
  echo ".SH DESCRIPTION"
  echo "$(roff <<<"${summary^}")."
  echo "Each command is one call of the Tolvex library, or a short fixed sequence of them."
  printf '%s\n' '\fBtolvex\fR \fICOMMAND\fR \fB\-\-help\fR shows one command.'
  echo ".SH COMMANDS"
  help_pages "$tool" | while IFS=$'\t' read -r kind line; do
    case $kind in
      U) echo ".TP"; echo ".B tolvex $(roff <<<"$line")" ;;
      T) roff <<<"$line" ;;
      E) echo ".RS"; echo "Example:"; echo ".nf"; roff <<<"$line"; echo ".fi"; echo ".RE" ;;
    esac
  done
  echo ".SH GLOBAL OPTIONS"
  printf '%s\n' 'They may stand anywhere before \fB\-\-\fR.'
  # Fields split by awk: an empty ARGUMENT stays a field of its own.
  help_globals "$tool" | awk -F '\t' '
    function roff(text) { gsub(/\\/, "\\e", text); gsub(/-/, "\\-", text); return text }
    {
      print ".TP 14"
      if ($2 != "") print "\\fB" roff($1) "\\fR \\fI" roff($2) "\\fR"
      else print ".B " roff($1)
      print roff($3)
    }'
  echo ".SH ENVIRONMENT"
  echo ".TP"
  printf '%s\n' '.BR LC_ALL ", " LC_MESSAGES ", " LANG' \
    'The first of them that is set and not empty gives the language of the messages:' \
    'Japanese where it starts with \fBja\fR, English otherwise (on Windows the user'"'"'s display' \
    'language decides); \fB\-\-lang\fR overrides it. Board replies and data are the same in every' \
    'language.'
  echo ".SH EXIT STATUS"
  help_exit_status "$tool" | sed 's/^Exit status: *//' | roff
  echo ".SH SEE ALSO"
  echo ".BR tolvex\\-sim (1),"
  echo ".BR Veltrix_v3 (1)"
} >"$output"
