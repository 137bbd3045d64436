# shellcheck shell=bash
# Bash completion for the converters and their lower-case commands,
# installed under each command's name where bash-completion looks for it
# (share/bash-completion/completions under the install prefix), or sourced
# by hand. A word that starts with "-" completes to the options, until "--"
# ends them; every other word to file names, as readline completes them.

_qzconvert_complete() {
  local word=${COMP_WORDS[COMP_CWORD]} index
  COMPREPLY=()
  for ((index = 1; index < COMP_CWORD; index++)); do
    [[ ${COMP_WORDS[index]} == -- ]] && return 0
  done
  if [[ $word == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--quiet --keep-date --help --version -- -q -k' -- "$word")
  fi
  return 0
}

# -o default: with no option to offer, readline completes file names.
complete -o default -F _qzconvert_complete @QZ_COMMAND_NAMES@
