#!/usr/bin/env bash
# Runs every benchmark once on small generated inputs, so that a change that breaks one is
# seen in the test run. It checks that each runs to its end and prints its figures; the
# figures themselves mean nothing at these sizes.
#
#   bash bench/smoke.sh BUILD-DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
work=$(mktemp -d /tmp/bench-smoke.XXXXXX)
trap 'rm -rf "$work"' EXIT

corpus=$work/corpus
mkdir -p "$corpus"
seq 1 60000 | awk '{ print $1 % 977, "line of a reference title", $1 * 7 % 1009 }' > "$corpus/TEXT.TXT"
head -c 300000 /dev/urandom > "$corpus/RANDOM.BIN"
head -c 70000 /dev/zero > "$corpus/ZEROS.BIN"

expect() {  # pattern, file
  grep -q -- "$1" "$2" || { echo "bench smoke: no '$1' in the output:" >&2; cat "$2" >&2; exit 1; }
}

"$build/bench/codec/codec_bench" "$corpus" --benchmark_min_time=0.001 > "$work/codec.out"
expect 'geometric mean' "$work/codec.out"

LHPACK_CORPUS=/nonexistent FILE_BYTES=200000 RUNS=1 bash bench/transfer/install_bench.sh "$build" \
  "$work/install" > "$work/install.out"
expect '^best: ' "$work/install.out"

DIRS=30 RUNS=1 bash bench/search/search_bench.sh "$build" "$work/search" > "$work/search.out"
expect '^ratio: ' "$work/search.out"

LHPACK_CORPUS=$corpus RUNS=2 FILES=40 bash bench/archiver/lhpack_bench.sh "$build" "$work/lhpack" \
  > "$work/lhpack.out"
expect 'threads and of one: identical' "$work/lhpack.out"
expect 'extracted file: identical' "$work/lhpack.out"
expect '^ratio B/A: ' "$work/lhpack.out"
echo "every benchmark ran"
