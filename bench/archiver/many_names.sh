#!/usr/bin/env bash
# lhpack a and d with many names on one command line (hyperfine, medians of runs):
#   a of NAMES new small files into a new archive
#   d of all NAMES members from that archive
# Both should stay near linear in the number of names (100k in about a second or less).
#
#   bash bench/archiver/many_names.sh [BUILD-DIR] [WORK-DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/lhpack-names.XXXXXX)}
lhpack=$build/archiver/lhpack
runs=${RUNS:-3}
names=${NAMES:-100000}
[[ -x $lhpack ]] || { echo "missing $lhpack" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "needs hyperfine (Debian package hyperfine)" >&2; exit 2; }
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/files"
python3 - "$work/files" "$names" <<'PY'
import sys
for i in range(int(sys.argv[2])):
    open('%s/N%06d' % (sys.argv[1], i), 'w').write('n%d\n' % i)
PY
cd "$work/files"
# All names on one command line (xargs would split them over several runs).
"$lhpack" a ../full.lzh N* > /dev/null
hyperfine --runs "$runs" --export-markdown ../names.md \
  -n "a, $names new names" --prepare "rm -f ../new.lzh" "$lhpack a ../new.lzh N* > /dev/null" \
  -n "a, $names new names, one thread" --prepare "rm -f ../new.lzh" \
  "LHPACK_THREADS=1 $lhpack a ../new.lzh N* > /dev/null" \
  -n "d, $names names of $names members" --prepare "cp ../full.lzh ../del.lzh" \
  "$lhpack d ../del.lzh OUT N* > /dev/null"
cat ../names.md
