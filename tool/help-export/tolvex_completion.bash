# The completing function; the tables above it come from the tool's help.
# shellcheck shell=bash disable=SC2154  # _tolvex_* tables: written above this file

# _tolvex_value_of OPTION: prints the option's values and succeeds when the
# option takes a value.
_tolvex_value_of() {
  local entry
  for entry in "${_tolvex_option_values[@]}"; do
    if [[ ${entry%%=*} == "$1" ]]; then
      printf '%s' "${entry#*=}"
      return 0
    fi
  done
  return 1
}

# _tolvex_form_fits FORM WORD...: the form's fixed words agree with the words
# typed so far (a "_" or "FILE" takes any word, "0|1" either).
_tolvex_form_fits() {
  local -a fixed
  read -r -a fixed <<<"${1%% : *}"
  shift
  local i
  for ((i = 0; i < $# && i < ${#fixed[@]}; i++)); do
    local typed=${*:i+1:1} want=${fixed[i]}
    [[ $want == _ || $want == FILE || "|$want|" == *"|$typed|"* ]] || return 1
  done
}

_tolvex() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local option="" values
  COMPREPLY=()

  # The value of an option: "--delimiter l" or "--delimiter=l".
  if [[ $prev == --* ]]; then
    option=$prev
  elif [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  if [[ -n $option ]] && values=$(_tolvex_value_of "$option"); then
    if [[ $values == FILE ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    elif [[ -n $values ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    fi
    return 0
  fi

  # The words typed so far, options and their values left out.
  local -a typed=()
  local i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -- ]]; then
      return 0  # after "--" only the command's own words: nothing to offer
    elif [[ $word == --* ]]; then
      if [[ ${COMP_WORDS[i + 1]} == = ]]; then
        ((i += 2))
      elif _tolvex_value_of "$word" >/dev/null; then
        ((i += 1))
      fi
    elif [[ $word != -* ]]; then
      typed+=("$word")
    fi
  done

  local form candidates="" files=0
  if [[ $cur == -* ]]; then
    candidates="${_tolvex_global_options[*]}"
    if ((${#typed[@]} > 0)); then
      for form in "${_tolvex_forms[@]}"; do
        _tolvex_form_fits "$form" "${typed[@]}" && candidates+=" ${form#* : }"
      done
    fi
  elif ((${#typed[@]} == 0)); then
    candidates="${_tolvex_commands[*]}"
  else
    # The fixed word at this place of every form that fits.
    local -a fixed
    for form in "${_tolvex_forms[@]}"; do
      _tolvex_form_fits "$form" "${typed[@]}" || continue
      read -r -a fixed <<<"${form%% : *}"
      word=${fixed[${#typed[@]}]:-}
      if [[ $word == FILE ]]; then
        files=1
      elif [[ -n $word && $word != _ ]]; then
        candidates+=" ${word//|/ }"
      fi
    done
  fi
  # Each word once, in the order of the help.
  local -a words unique=()
  local seen=" "
  read -r -a words <<<"$candidates"
  for word in "${words[@]}"; do
    [[ $seen == *" $word "* ]] || { unique+=("$word"); seen+="$word "; }
  done
  mapfile -t COMPREPLY < <(compgen -W "${unique[*]}" -- "$cur")
  if ((files)); then
    compopt -o filenames 2>/dev/null
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
  fi
}

complete -F _tolvex tolvex
