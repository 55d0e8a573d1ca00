#!/usr/bin/env bash
# The main job: makes the sample title's distributions, then installs the title from its
# CD-ROM onto a fresh demo machine and shows what landed on drive C:.
#
# The demo machine lives in $TINSTALL_DEMO (default ~/.local/share/tinstall-demo): its own
# tinstall.ini with C: a fixed drive and D: the CD-ROM, and its own drive_c, made anew on
# every run. No Wine prefix and no configuration of the user's is read or written.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) and the Qt front-end built, the installation
# runs in windows; otherwise headless, answering every question as Enter would, and its
# transcript is shown.
#
# Usage: scripts/demo.sh BUILD-DIR [--headless]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
headless=${2:-}
repo=$(cd "$(dirname "$0")/.." && pwd)
tinstall=$build/setup/app/tinstall
demo=${TINSTALL_DEMO:-${XDG_DATA_HOME:-$HOME/.local/share}/tinstall-demo}

echo "== Making the sample title's distributions"
bash "$repo/sample/make-distribution.sh" "$build" "$demo/dist"

# A fresh machine: an empty C: with a Windows directory, in which a Notepad stand-in lets
# the program group get its Read Me item.
rm -rf "$demo/drive_c"
mkdir -p "$demo/drive_c/WINDOWS"
printf 'Notepad stand-in of the demo machine\r\n' > "$demo/drive_c/WINDOWS/NOTEPAD.EXE"
# With the image tools the CD-ROM is an ISO 9660 image, installed in place.
cdrom=Path=dist/cdrom
if command -v genisoimage > /dev/null; then
  genisoimage -quiet -J -r -V MERIDIAN -o "$demo/dist/TITLE.ISO" "$demo/dist/cdrom"
  cdrom=Image=dist/TITLE.ISO
fi
cat > "$demo/tinstall.ini" <<EOF
; The demo machine (scripts/demo.sh writes this file on every run).
[Drive C]
Path=drive_c
Kind=fixed
[Drive D]
$cdrom
Kind=cdrom
[Windows]
Directory=C:\\WINDOWS
[Shell]
; The sample's program is a stand-in: record its start instead of running it.
Launcher=
ProgramManager=builtin
Menu=none
EOF

gui=
if [[ -z $headless && -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] &&
   compgen -G "$build/setup/windows/qt/*.a" > /dev/null; then
  gui=1
fi

# The demo machine's drives only, whatever prefix the shell has.
run=(env -u WINEPREFIX -u TINSTALL_CONFIG "$tinstall" --config "$demo/tinstall.ini")
status=0
echo
if [[ -n $gui ]]; then
  echo "== tinstall D:   (in its windows: answer as you like)"
  "${run[@]}" 'D:' || status=$?
else
  echo "== tinstall --unattended D:   (every question answered as Enter would)"
  "${run[@]}" --unattended --transcript "$demo/transcript.txt" 'D:' || status=$?
  echo "-- transcript ($demo/transcript.txt), progress lines left out:"
  grep -v '^text [0-9]* 100[78]: ' "$demo/transcript.txt" | sed 's/^/   /'
fi
echo "-- tinstall exit status $status (0 installed, 1 terminated, 2 bad options)"

c=$demo/drive_c
echo
echo "== What landed on C: ($c)"
(cd "$c" && find . -type f -printf '%M %9s %TY-%Tm-%Td %TH:%TM  %P\n' | sort -k5)
show() {  # label, file
  [[ -f $2 ]] || { echo "-- $1: (none)"; return; }
  echo "-- $1:"
  tr -d '\r' < "$2" | sed 's/^/   /'
}
title=$(find "$c" -maxdepth 1 -type d -iname meridian | head -n 1)
if [[ -n $title ]]; then
  show "QDEX.DB, the database list" "$title/QDEX.DB"
  show "STARTUP.CFG, where the title finds its database" \
    "$(find "$title" -maxdepth 1 -iname startup.cfg | head -n 1)"
fi
show "MERIDIAN.INI, the word-processor profile" "$c/WINDOWS/MERIDIAN.INI"
show "PROGMAN.INI" "$c/WINDOWS/PROGMAN.INI"
if [[ -f $c/WINDOWS/MERIDIAN.GRP ]]; then
  echo "-- MERIDIAN.GRP, the program group (its texts):"
  tr -c '[:print:]' '\n' < "$c/WINDOWS/MERIDIAN.GRP" | grep -E '.{3}' | grep -v '^PMCC$' |
    sed 's/^/   /'
fi
echo
echo "Run it again to install on a fresh machine once more; the demo machine stays in $demo."
exit "$status"
