#!/usr/bin/env bash
# The legacy client started with TOLVEX_TRACE in its environment (nothing in
# it knows of the trace): it must pass as it does without, and the trace must
# hold a whole line per call with the exchanges as the simulators played them.
#
#   traced_legacy_client.sh TRACE COMMAND...   (COMMAND: the client under Wine)
set -euo pipefail
trace=$1
shift
rm -f "$trace" "$trace.1"
TOLVEX_TRACE=$trace TOLVEX_LEGACY_SHORT=1 "$@" | tee "$trace.out"

fail() { echo "traced_legacy_client: $*" >&2; exit 1; }
[[ -s $trace ]] || fail "no trace in $trace"
tr -d '\r' <"$trace" >"$trace.lines"
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} pid=[0-9]+ tid=[0-9]+'
bad=$(grep -Evc "^$stamp (trace (on|off|continued|stopped): .*|[A-Za-z_]+( .*)? => -?[0-9]+( [A-Z_]+)? [0-9]+us( .*)?)$" \
  "$trace.lines" || true)
[[ $bad == 0 ]] || fail "$bad lines are no trace lines: $(grep -Ev "^$stamp " "$trace.lines" | head -3)"
head -1 "$trace.lines" | grep -q " trace on: .* by TOLVEX_TRACE, " || fail "the first line is not the trace's start"

expect() {  # expect WHAT REGEX: a call line that matches
  grep -Eq "^$stamp $2" "$trace.lines" || fail "no line of $1 (${2})"
}
expect "the version, by its twin's name" 'En_Get_Dll_Version versionText=0x[0-9a-f]+ versionLen=[0-9]+ => 0 TOLVEX_OK [0-9]+us versionLen=25$'
expect "the version by value" 'Kv_Get_Dll_Version .* versionLen=10 => 0 TOLVEX_OK '
expect "port 0 refused" 'En_Set_PortNo port=0 => -1005 ERR_ILLEGAL_INPUT_PARAMETER '
expect "the English text of -301" 'Tvx_ResultMessage code=-301 language=1 .* => 31 [0-9]+us buffer="network error: no reply in time"$'
if grep -q "^open: 0" "$trace.out"; then  # the exchanges ran
  expect "the text query" 'En_SendRecvStr address="127\.61\.[0-9]+\.1" data=":INPUT\? BYTE0\\n" .* => 0 TOLVEX_OK [0-9]+us replyLen=4 \| tcp 127\.61\.[0-9]+\.1:10001 \| > ":INPUT\? BYTE0\\n" \| < "90\\r\\n"$'
  expect "the digital inputs" 'Kv_IO_Get_Di address="[0-9.]+" => 165 [0-9]+us \| tcp [0-9.]+:10001 \| > "i\\r" \| < "iOK:A5\\r"$'
  expect "the pin exchange" 'Gpio_InOuts address="[0-9.]+" value=5 .* => 0 TOLVEX_OK [0-9]+us gpioReplyLen=85 \| tcp [0-9.]+:30704 \| > "\\x1B'
  expect "the pin read" 'Kv_Input .* => 0 TOLVEX_OK [0-9]+us readValue=42 readStatus=7 '
  expect "the board that closes" 'En_SendRecvStr .* => 0 TOLVEX_OK [0-9]+us replyLen=5 \| tcp [0-9.]+:10001 \| > "\*IDN\?\\n" \| < "ORMAN" \| eof$'
  expect "the silent board" 'En_SendRecvStr .* => -301 ERR_TIMEOUT_ONREAD [0-9]{6}us \| tcp [0-9.]+:10001 \| > "\*IDN\?\\n"$'
  expect "the limit" 'Tvx_SetIoTimeout milliseconds=300 => 0 TOLVEX_OK '
fi
expect "the close" 'En_Close => 0 TOLVEX_OK '
echo "traced_legacy_client: $(grep -Evc "^$stamp trace " "$trace.lines") call lines, every one whole"
rm -f "$trace.lines" "$trace.out"
