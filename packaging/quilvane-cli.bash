# bash completion for quilvane-cli
# The commands and their options are read from the program's own --help, so the
# completion follows the program it completes.

_quilvane_cli_words() {
  # $1: the help text; $2: the section to read (Subcommands or Options)
  local line in=0 word
  while IFS= read -r line; do
    case $line in
      "$2:") in=1 ;;
      [A-Za-z]*:) in=0 ;;
      "  "[!\ ]*)
        if [ $in = 1 ]; then
          word=${line#  }
          word=${word%% *}
          printf '%s\n' ${word//,/ }
        fi ;;
    esac
  done <<<"$1"
}

# The choices a help line lists for option $2 after its last colon: "…: a, b, c or d; …".
_quilvane_cli_choices() {
  local line list
  while IFS= read -r line; do
    case $line in
      "  $2 "* | "  "-?",$2 "*) ;;
      *) continue ;;
    esac
    list=${line##*: }
    list=${list%%;*}
    list=${list// or /, }
    list=${list//, / }
    printf '%s\n' $list
    return
  done <<<"$1"
}

# True when the option OPT ($2) takes a value: its help line names a type after it.
_quilvane_cli_takes_value() {
  local line
  while IFS= read -r line; do
    case $line in
      "  $2 "[A-Z]* | "  "-?",$2 "[A-Z]* | "  $2,--"[a-z-]*" "[A-Z]*) return 0 ;;
    esac
  done <<<"$1"
  return 1
}

_quilvane_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local prog=${COMP_WORDS[0]} command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  COMPREPLY=()

  if [ -z "$command" ]; then
    local help
    help=$("$prog" --help 2>/dev/null) || return
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$(_quilvane_cli_words "$help" Options)" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$(_quilvane_cli_words "$help" Subcommands)" -- "$cur"))
    fi
    return
  fi

  local help
  help=$("$prog" "$command" --help 2>/dev/null) || return
  if [[ $prev == -* ]] && _quilvane_cli_takes_value "$help" "$prev"; then
    case $prev in
      # get writes into a folder, screen a picture.
      -o | --output)
        compopt -o filenames 2>/dev/null
        if [[ $command == get ]]; then COMPREPLY=($(compgen -d -- "$cur")); else COMPREPLY=($(compgen -f -- "$cur")); fi ;;
      --boot) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")) ;;
      --sides) COMPREPLY=($(compgen -W "single alternate successive reverse" -- "$cur")) ;;
      # The targets convert writes; mgt and img are raw images under their usual names.
      --to) COMPREPLY=($(compgen -W "edsk dsk raw mgt img sad imd hfe hfe3" -- "$cur")) ;;
      --format)
        if [ "$command" = new ]; then
          # The built-in formats, by the numbers and names "formats" lists.
          local made
          made=$("$prog" formats 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $1 } $1 ~ /^[0-9]+$/ { names = names " " $2 } END { print names }')
          COMPREPLY=($(compgen -W "${made:-0 1 2 3 4 5 6 7 8}" -- "$cur"))
        else
          # Every name the option's help lists: the raw geometries and the built-in formats.
          COMPREPLY=($(compgen -W "$(_quilvane_cli_choices "$help" --format)" -- "$cur"))
        fi ;;
      --amsdos) COMPREPLY=($(compgen -W "basic binary ascii" -- "$cur")) ;;
      --plus3dos) COMPREPLY=($(compgen -W "code program" -- "$cur")) ;;
    esac
    return
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_quilvane_cli_words "$help" Options)" -- "$cur"))
    return
  fi
  # Everything else is a file: images, files to add, boot sectors.
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _quilvane_cli quilvane-cli
