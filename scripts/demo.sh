#!/usr/bin/env bash
# The main job of lhpack: packs a few generated files into an archive, lists it, extracts
# it into a second folder and shows that the files came back unchanged.
# Usage: scripts/demo.sh BUILD-DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
lhpack="$build/archiver/lhpack"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir src out
for i in $(seq 1 400); do echo "Chapter $((i % 12)): the reference text, line $i."; done > src/READ.ME
seq 1 20000 > src/NUMBERS.TXT
head -c 6000 /dev/urandom > src/NOISE.BIN
: > src/EMPTY.DAT

echo "== lhpack a DEMO.Z (run inside src/)"
(cd src && "$lhpack" a ../DEMO.Z READ.ME NUMBERS.TXT NOISE.BIN EMPTY.DAT)
echo
echo "== lhpack l DEMO.Z"
"$lhpack" l DEMO.Z
echo
echo "== lhpack x DEMO.Z out"
"$lhpack" x DEMO.Z out
ls -l out
echo
echo "== comparing"
for f in READ.ME NUMBERS.TXT NOISE.BIN EMPTY.DAT; do
  cmp "src/$f" "out/$f" && echo "$f: identical"
done
echo
echo "== lhpack p DEMO.Z out READ.ME (first lines)"
"$lhpack" p DEMO.Z out READ.ME | sed -n 1,3p
