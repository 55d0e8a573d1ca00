#!/usr/bin/env bash
# The completion functions as bash calls them: commands, options, option values, the drive
# letters of the configuration, and the members of an archive.
set -uo pipefail
dist=$(realpath "$1")
lhpack=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
ln -s "$lhpack" "$scratch/bin/lhpack"
export PATH=$scratch/bin:$PATH
source "$dist/completion/tinstall"
source "$dist/completion/lhpack"
compopt() { :; }  # only valid while bash itself completes

status=0
complete_line() {  # function, words...
  local fn=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$fn"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() {  # description, expected, actual
  if [[ $2 != "$3" ]]; then
    echo "$1: expected '$2', got '$3'"
    status=1
  fi
}

cd "$scratch"
printf '[Drive C]\nPath=.\n[drive d]\nPath=.\nKind=cdrom\n[Shell]\nLauncher=\n' >drives.ini
expect "options" "--record " "$(complete_line _tinstall tinstall --rec)"
expect "options" "--run " "$(complete_line _tinstall tinstall --ru)"
expect "media kinds" "ramdisk remote removable " "$(complete_line _tinstall tinstall --media-kind r)"
expect "drives from --config" "C: D: bin " \
  "$(complete_line _tinstall tinstall --config drives.ini '')"
expect "drives, lower case" "D: " "$(complete_line _tinstall tinstall --config=drives.ini d)"
expect "drives from TINSTALL_CONFIG" "C: D: bin " \
  "$(TINSTALL_CONFIG=$scratch/drives.ini complete_line _tinstall tinstall '')"
mkdir images
touch images/TITLE.ISO images/disk1.img images/Title.Cue images/DISK1.TD0 images/CD.ZIP \
  images/notes.txt images/SETUP.INI
expect "images for the setup directory" \
  "images/CD.ZIP images/DISK1.TD0 images/TITLE.ISO images/Title.Cue images/disk1.img " \
  "$(complete_line _tinstall tinstall --unattended images/)"
expect "images for --check" "images/TITLE.ISO images/Title.Cue " \
  "$(complete_line _tinstall tinstall --check images/T)"

printf 'one\n' >ONE.TXT
printf 'two\n' >TWO.TXT
lhpack a T.Z ONE.TXT TWO.TXT >/dev/null
expect "lhpack commands" "--streams a d l p r x " "$(complete_line _lhpack lhpack '')"
expect "lhpack commands after --streams" "a r " "$(complete_line _lhpack lhpack --streams '')"
expect "lhpack files after --streams" "TWO.TXT " \
  "$(complete_line _lhpack lhpack --streams a T.Z . TW)"
expect "lhpack members" "ONE.TXT TWO.TXT " "$(complete_line _lhpack lhpack x T.Z out '')"
expect "lhpack files to add" "TWO.TXT " "$(complete_line _lhpack lhpack a T.Z . TW)"
exit $status
