#!/bin/bash
# Takes the README's picture of the test panel (Qt face): tests/panel/
# panel_screenshot clicks ＤＬＬ オープン, Ｐｏｒｔ２ 読み取り and コマンド送信 (*IDN?)
# against a board simulator in its own process and saves the window's own
# rendering. The offscreen platform draws it exactly as xcb does under Xvfb.
# The library opens only where there is a network adapter besides loopback.
#
#   scripts/panel-screenshot.sh [--lang ja|en] [OUTPUT.png]
#       (default docs/panel-screenshot.png; in English docs/panel-screenshot-en.png)
#
# Builds what it needs with the preset panel (build/panel).
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
LANG_CODE=ja
if [ "${1:-}" = "--lang" ]; then LANG_CODE="${2:-}"; shift; [ $# -eq 0 ] || shift; fi
case "$LANG_CODE" in
    ja) OUTPUT="${1:-$tolvex_root/docs/panel-screenshot.png}" ;;
    en) OUTPUT="${1:-$tolvex_root/docs/panel-screenshot-en.png}" ;;
    *) echo "panel-screenshot: --lang takes ja or en" >&2; exit 2 ;;
esac

need_panel_packages
build_preset panel panel_screenshot >/dev/null
mkdir -p "$(dirname "$OUTPUT")"
QT_QPA_PLATFORM=offscreen QT_ACCESSIBILITY=0 "$tolvex_root/build/panel/tests/panel/panel_screenshot" \
    --lang "$LANG_CODE" "$OUTPUT"
echo "screenshot: $OUTPUT"
