# shellcheck shell=bash
# The tree's own source files, as git tracks them (source this file). Each
# function prints the paths from the tree's root, NUL-separated, of the files
# that are there in the working tree: read them with mapfile -d ''.
#
#   cpp_sources ROOT       C and C++ files
#   python_sources ROOT    Python files
#   shell_sources ROOT     *.sh and the files whose first line runs sh or bash

# tracked_files ROOT PATTERN...: the tracked files that match a pattern and exist.
tracked_files() {
  local root=$1 file
  shift
  git -C "$root" ls-files -z -- "$@" | while IFS= read -r -d '' file; do
    if [ -f "$root/$file" ]; then printf '%s\0' "$file"; fi
  done
}

cpp_sources() { tracked_files "$1" '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'; }

python_sources() { tracked_files "$1" '*.py'; }

shell_sources() {
  local root=$1 file line
  tracked_files "$root" | while IFS= read -r -d '' file; do
    if [[ $file == *.sh ]]; then
      printf '%s\0' "$file"
    else
      IFS= read -r line <"$root/$file" || true
      if [[ $line =~ ^\#!.*[/\ ](ba)?sh$ ]]; then printf '%s\0' "$file"; fi
    fi
  done
}
