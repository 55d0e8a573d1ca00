#!/usr/bin/env bash
# What the installation record costs as a title grows: the sample title's CD-ROM with 500,
# 1,000, 2,000 and 4,000 small files added to its [FILES], installed unattended into an empty
# drive C: by each tinstall given (say the build before a change and after it). Prints the
# seconds of each run (best of RUNS, default 1) and the size of the record.
#
#   bash bench/transfer/record_bench.sh [BUILD-DIR] [TINSTALL...]
#
# BUILD-DIR gives the tools that make the sample distribution (default: build); without a
# TINSTALL its own setup/app/tinstall is timed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
shift || true
programs=("$@")
[[ ${#programs[@]} -gt 0 ]] || programs=("$build/setup/app/tinstall")
runs=${RUNS:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/record-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bash sample/make-distribution.sh "$build" "$work/dist" > /dev/null
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' > "$work/fonts.conf"

printf '%-10s' files
for program in "${programs[@]}"; do printf '  %-36s' "${program: -36}"; done
echo
for count in ${COUNTS:-500 1000 2000 4000}; do
  cd_dir=$work/cd$count
  cp -r "$work/dist/cdrom" "$cd_dir"
  first=$(grep -c '^file[0-9]*=' "$cd_dir/SETUP.INI")
  for ((i = 1; i <= count; i++)); do
    name=$(printf 'F%07d.DAT' "$i")
    printf 'file %d of the record benchmark\r\n' "$i" > "$cd_dir/$name"
    printf 'file%d=%s\r\ntarget%d=$EXE$\r\n' $((first + i)) "$name" $((first + i)) >> "$cd_dir/SETUP.INI"
  done
  printf '%-10s' "$count"
  for program in "${programs[@]}"; do
    best=
    for ((run = 0; run < runs; run++)); do
      rm -rf "$work/c" "$work/state"
      mkdir -p "$work/c"
      printf '[Drive C]\nPath=%s\n[Drive D]\nKind=cdrom\nPath=%s\n[Shell]\nLauncher=\nHelpViewer=\nProgramManager=builtin\nMenu=none\n' \
        "$work/c" "$cd_dir" > "$work/tinstall.ini"
      start=$(date +%s.%N)
      env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY FONTCONFIG_FILE="$work/fonts.conf" \
        XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        "$program" --config "$work/tinstall.ini" --unattended D: > /dev/null 2>&1 || true
      seconds=$(echo "$(date +%s.%N) - $start" | bc)
      if [[ -z $best ]] || (($(echo "$seconds < $best" | bc))); then best=$seconds; fi
    done
    record=$(find "$work/c" -iname 'MERIDIAN.LOG' -printf '%s')
    printf '  %7.2f s, record %8s bytes     ' "$best" "${record:-none}"
  done
  echo
done
