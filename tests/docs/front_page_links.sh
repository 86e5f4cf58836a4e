#!/usr/bin/env bash
# Every link and picture of the front pages (README.md, README.ja.md) names a
# file or folder of the source tree.
#
#   front_page_links.sh SOURCE_ROOT
set -euo pipefail
root=$(cd "$1" && pwd)
failed=0
links=0
for page in README.md README.ja.md; do
  [[ -f $root/$page ]] || { echo "FAILED: no $page"; failed=1; continue; }
  # [text](target) and ![text](target); a title after the target is cut off.
  while IFS= read -r target; do
    target=${target%% *}
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    links=$((links + 1))
    path=${target%%#*}
    if [[ -z $path ]]; then
      continue  # a place on the page itself
    elif [[ $path == /* || $path == build/* || $path == dist/* || ! -e $root/$path ]]; then
      echo "FAILED: $page links $target, which is no file of the tree"
      failed=1
    fi
  done < <(grep -o '\](\([^)]*\))' "$root/$page" | sed 's/^](\(.*\))$/\1/')
done
echo "front page links: $links checked"
((links > 0)) || { echo "FAILED: no links found"; exit 1; }
exit "$failed"
