#!/usr/bin/env bash
# The setup program's rooms and what each may include; CMake cannot keep these while the
# project root is a public include directory of every library. Prints every include that
# breaks a rule and fails when there is one.
#
# Usage: check_layers.sh SOURCE-ROOT
set -uo pipefail
cd "$1" || exit 2

failures=0
# room (folder), allowed project includes (ERE over the quoted path); files of sub-rooms that
# have rules of their own are left to those.
room() {
  local dir=$1 allowed=$2 line
  shift 2
  local prune=()
  for sub in "$@"; do prune+=(-path "$sub" -prune -o); done
  while IFS= read -r line; do
    local path=${line#*#include \"}
    path=${path%%\"*}
    if ! [[ $path =~ ^($allowed)$ ]]; then
      echo "$line: $dir may not include $path"
      failures=$((failures + 1))
    fi
  done < <(find "$dir" "${prune[@]}" -name '*.h' -print -o -name '*.cc' -print |
           xargs grep -Hn '^#include "' 2>/dev/null)
}

# forbidden system headers (ERE over the bracketed name) outside the given folders
only_in() {
  local what=$1 pattern=$2 line
  shift 2
  local keep=()
  for dir in "$@"; do keep+=(-path "$dir" -prune -o); done
  while IFS= read -r line; do
    echo "$line: $what belongs in ${*}"
    failures=$((failures + 1))
  done < <(find setup "${keep[@]}" \( -name '*.h' -o -name '*.cc' \) -print |
           xargs grep -HnE "^#include <($pattern)" 2>/dev/null)
}

hostio='hostio/[^/]+\.h'
# The host is rooms over one another: its shared text and log pieces, the drives, the session,
# the Windows 3.1 services; each includes only those before it.
hostbase='setup/host/[^/]+\.h'
hostdrives='setup/host/drives/[^/]+\.h'
hostsession='setup/host/session/[^/]+\.h'
hostwin16='setup/host/win16/[^/]+\.h'
host='setup/host/(drives/|session/|win16/)?[^/]+\.h'
res='setup/resources/[^/]+\.h'
core='setup/windows/[^/]+\.h'
drives='setup/host/drives/dos(_internal)?\.h'
codec='codec/[^/]+\.h'
util='setup/util/[^/]+\.h'
config='setup/config/[^/]+\.h'

# Below both programs: the codec knows no host; what they share of the host knows only the
# codec's streams; neither knows the setup program.
room codec "$codec"
room hostio "$hostio|codec/stream\.h"
room archiver "archiver/[^/]+\.h|$hostio|$codec"
room setup/resources "$res"
# The setup program reaches the shared host library through its host room only.
room setup/host "$hostbase|$hostio|$codec" setup/host/drives setup/host/session setup/host/win16
room setup/host/drives "$hostdrives|$hostbase|$hostio|$codec"
room setup/host/session "$hostsession|$hostdrives|$hostbase|$hostio|$codec"
room setup/host/win16 "$hostwin16|$hostsession|$hostdrives|$hostbase|$hostio|$codec"
room setup/windows "$core|$host|$res" setup/windows/headless setup/windows/qt
# Front-ends show and answer (the drive layer is kept from them below).
room setup/windows/headless "setup/windows/headless/[^/]+\.h|$core|$host|$res"
room setup/windows/qt "setup/windows/qt/[^/]+\.h|setup/windows/headless/(answers|transcript_writer)\.h|$core|$host|$res"
room setup/desktop "setup/desktop/[^/]+\.h|$host"
room setup/util "$util|$host"
room setup/config "$config|$util|$core|$host|$res|$codec"
# Stages: never the program above them, the Program Manager behind DDE, or a front-end.
for stage in transfer titlecfg progman; do
  room setup/$stage "setup/$stage/[^/]+\.h|$config|$util|$core|$host|$res|$codec"
done
# The checker reads as the stages do and may use their parsers; it never writes.
room setup/check "setup/check/[^/]+\.h|setup/titlecfg/[^/]+\.h|$config|$util|$core|$host|$res|$codec"
room setup/app "setup/app/.+\.h|setup/(transfer|titlecfg|progman|desktop|check)/[^/]+\.h|setup/windows/(headless|qt)/[^/]+\.h|$config|$util|$core|$host|$res|$codec"

# The front-end seam is the framework's and the front-ends' own.
while IFS= read -r line; do
  echo "$line: only the framework, the front-ends and start-up include frontend.h"
  failures=$((failures + 1))
done < <(grep -rHn '^#include "setup/windows/frontend.h"' setup/util setup/config setup/transfer \
           setup/titlecfg setup/progman setup/check setup/desktop setup/host setup/app/sequence 2>/dev/null)
# The shell reads the settings; the settings and the records never call the shell back (start-up
# has the Windows directory made after applying the settings).
while IFS= read -r line; do
  echo "$line: the settings and the records read the Windows directory from the settings"
  failures=$((failures + 1))
done < <(grep -HnE '^#include "setup/host/win16/shell\.h"' setup/host/session/settings*.cc setup/host/session/settings*.h \
           setup/host/session/install_record* setup/host/session/record_file.cc setup/host/session/record_journal.h 2>/dev/null)
# The two halves of the configuration: the images' keys know nothing of the settings record.
grep -HnE '^#include "setup/host/session/settings(_command_line)?\.h"' setup/host/session/settings_images.* &&
  failures=$((failures + 1))
# No drive layer in a front-end, whatever the room rules above allow.
grep -rHnE "^#include \"$drives\"" setup/windows/headless setup/windows/qt && failures=$((failures + 1))

only_in "POSIX" 'unistd\.h|fcntl\.h|sys/|dirent\.h|spawn\.h|pwd\.h|linux/|signal\.h|poll\.h' setup/host
only_in "fontconfig" 'fontconfig/' setup/host
only_in "image libraries" 'cdio/|tsk/' setup/host
only_in "Qt" 'Q[A-Za-z]+>|QtCore|QtWidgets|QtGui' setup/windows/qt

if ((failures)); then
  echo "$failures include(s) break the rooms' rules (see tests/layers/check_layers.sh)"
  exit 1
fi
echo "every include keeps to its room"
