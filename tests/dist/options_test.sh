#!/usr/bin/env bash
# Every option a program's --help names is in its manual page and its bash completion (for
# lhpack, whose usage text lists commands, the command letters): a new option is documented
# in each place, or this fails. Also the pages' footers carry the version the build gives.
# usage: options_test.sh VERSION MAN_DIR COMPLETION_DIR LHPACK TINSTALL MKCAT
set -uo pipefail
version=$1
man_dir=$(realpath "$2")
completion_dir=$(realpath "$3")
declare -A program=([lhpack]=$(realpath "$4") [tinstall]=$(realpath "$5") [mkcat]=$(realpath "$6"))
status=0
fail() {
  echo "$*"
  status=1
}
compopt() { :; }  # only valid while bash itself completes

# The options of a usage text: the words that start its indented lines, "-h, --help" both.
options_of() {
  if [[ $1 == lhpack ]]; then
    "${program[lhpack]}" --help 2>&1 | sed -n 's/^   \([a-z]\): .*/\1/p'
    # Not in the usage text, which is the DOS archiver's own: the options before the command.
    printf '%s\n' --version --streams
  else
    "${program[$1]}" --help | sed -n 's/^  \(-[^ ,]*\)\(, \(--[^ ]*\)\)\{0,1\}.*/\1 \3/p' |
      tr ' ' '\n' | sed '/^$/d'
  fi
}

for name in lhpack tinstall mkcat; do
  page=$man_dir/$name.1
  options=$(options_of "$name")
  [[ -n $options ]] || fail "$name: no options read from --help"
  # The page as man shows it, with its hyphens as typed.
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E ascii -l "$page" 2>/dev/null)
  source "$completion_dir/$name"
  for option in $options; do
    if [[ $option == -* ]]; then
      grep -qE -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|\$)" <<<"$text" ||
        fail "$name: $option is not in $page"
      COMP_WORDS=("$name" "$option")
    else
      # A command letter: the page's COMMANDS section has it as a tag of its own.
      grep -qE "^ +$option( |\$)" <<<"$text" || fail "$name: command $option is not in $page"
      COMP_WORDS=("$name" "$option")
    fi
    COMP_CWORD=1
    COMPREPLY=()
    "_$name"
    printf '%s\n' "${COMPREPLY[@]}" | grep -qxF -- "$option" ||
      fail "$name: the completion does not offer $option"
  done
  footer=$(sed -n '1s/^\.TH .*"\(tinstall [^"]*\)".*/\1/p' "$page")
  [[ $footer == "tinstall $version" ]] || fail "$page: footer '$footer', not 'tinstall $version'"
done
exit $status
