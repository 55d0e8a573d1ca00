#!/usr/bin/env bash
# lhpack as a whole process, side by side with its yardsticks (hyperfine, medians of runs):
#   a of one 50 MB file        LHPACK_THREADS=all vs 1, and vs gzip -6
#   a of a folder of 2000 files LHPACK_THREADS=all vs 1
#   x of the 50 MB archive     vs gzip -d, over the last output and into a new file
#   x of the 2000 members      LHPACK_THREADS=all vs 1, into a new folder each run
# and checks that the archives of all threads and of one are the same bytes.
#
#   bash bench/archiver/lhpack_bench.sh [BUILD-DIR] [WORK-DIR]
#
# The inputs are made from the shared corpus (LHPACK_CORPUS, else ../shared/corpus beside the
# source tree; its files end to end; 2000 slices of them
# of 100 bytes to 200 KB, FILES sets their number) in WORK-DIR (default: a fresh folder
# under /tmp, removed at the end).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/lhpack-bench.XXXXXX)}
lhpack=$build/archiver/lhpack
corpus=${LHPACK_CORPUS:-$(realpath -m ../shared/corpus)}
[[ -d $corpus ]] || { echo "no corpus at $corpus (set LHPACK_CORPUS)" >&2; exit 2; }
runs=${RUNS:-5}
files=${FILES:-2000}
threads=${THREADS:-$(nproc)}
[[ -x $lhpack ]] || { echo "missing $lhpack" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "needs hyperfine (Debian package hyperfine)" >&2; exit 2; }
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/one" "$work/many" "$work/x1" "$work/xg"
find "$corpus" -maxdepth 1 -type f ! -name '*.md' ! -name SHA256SUMS -print0 | sort -z \
  | xargs -0 cat > "$work/one/CORPUS.BIN"
python3 - "$work/one/CORPUS.BIN" "$work/many" "$files" <<'PY'
import random, sys
data = open(sys.argv[1], 'rb').read()
random.seed(14)
for i in range(int(sys.argv[3])):
    n = random.choice([100, 1000, 5000, 20000, 60000, 200000])
    o = random.randrange(len(data) - n)
    open('%s/F%04d.DAT' % (sys.argv[2], i), 'wb').write(data[o:o + n])
PY
gzip -6 -c "$work/one/CORPUS.BIN" > "$work/CORPUS.GZ"
(cd "$work/one" && LHPACK_THREADS=1 "$lhpack" a ../one1.lzh CORPUS.BIN > /dev/null)
(cd "$work/one" && LHPACK_THREADS=$threads "$lhpack" a ../oneN.lzh CORPUS.BIN > /dev/null)
(cd "$work/many" && LHPACK_THREADS=1 "$lhpack" a ../many1.lzh F*.DAT > /dev/null)
(cd "$work/many" && LHPACK_THREADS=$threads "$lhpack" a ../manyN.lzh F*.DAT > /dev/null)
cmp "$work/one1.lzh" "$work/oneN.lzh" && cmp "$work/many1.lzh" "$work/manyN.lzh" \
  && echo "archives of $threads threads and of one: identical"

bench() {  # title, command A, command B[, set-up before each run]: medians and their ratio
  echo "== $1"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/times.json" \
    ${4:+--prepare "$4"} "$2" "$3" > /dev/null
  python3 - "$work/times.json" <<'PY'
import json, sys
a, b = json.load(open(sys.argv[1]))['results']
for name, r in (('A', a), ('B', b)):
    print('%s: median %.3f s (min %.3f, max %.3f)  %s' % (name, r['median'], r['min'], r['max'],
                                                         r['command']))
print('ratio B/A: %.2f' % (b['median'] / a['median']))
PY
}
cd "$work/one"
bench "a, one 50 MB file: $threads threads vs 1" \
  "rm -f ../t.lzh; LHPACK_THREADS=$threads exec $lhpack a ../t.lzh CORPUS.BIN >/dev/null" \
  "rm -f ../t.lzh; LHPACK_THREADS=1 exec $lhpack a ../t.lzh CORPUS.BIN >/dev/null"
bench "a, one 50 MB file: $threads threads vs gzip -6" \
  "rm -f ../t.lzh; LHPACK_THREADS=$threads exec $lhpack a ../t.lzh CORPUS.BIN >/dev/null" \
  "exec gzip -6 -c CORPUS.BIN > ../t.gz"
cd "$work/many"
bench "a, $files files: $threads threads vs 1" \
  "rm -f ../t.lzh; LHPACK_THREADS=$threads exec $lhpack a ../t.lzh F*.DAT >/dev/null" \
  "rm -f ../t.lzh; LHPACK_THREADS=1 exec $lhpack a ../t.lzh F*.DAT >/dev/null"
cd "$work"
mkdir -p xn
(LHPACK_THREADS=1 "$lhpack" x many1.lzh x1many && LHPACK_THREADS=$threads "$lhpack" x many1.lzh xNmany) \
  > /dev/null
diff -r x1many xNmany && [[ $(cd x1many && find . -type f -printf '%p %T@\n' | sort | md5sum) == \
  $(cd xNmany && find . -type f -printf '%p %T@\n' | sort | md5sum) ]] \
  && echo "files and stamps extracted on $threads threads and on one: identical"
rm -rf x1many xNmany
# Removing the last run's 2000 files just before a run leaves the file system busy during it.
bench "x, $files members: $threads threads vs 1" \
  "LHPACK_THREADS=$threads exec $lhpack x many1.lzh \$(mktemp -d -p xn) >/dev/null" \
  "LHPACK_THREADS=1 exec $lhpack x many1.lzh \$(mktemp -d -p xn) >/dev/null"
rm -rf xn
bench "x, the 50 MB archive vs gzip -d, over the last run's output" \
  "exec $lhpack x one1.lzh x1 >/dev/null" \
  "exec gzip -d -c CORPUS.GZ > xg/CORPUS.BIN"
cmp "$work/x1/CORPUS.BIN" "$work/one/CORPUS.BIN" && echo "extracted file: identical"
# Overwriting waits for the last run's pages to be written back; a fresh folder does not.
bench "x, the 50 MB archive vs gzip -d, into a new file" \
  "exec $lhpack x one1.lzh x1 >/dev/null" \
  "exec gzip -d -c CORPUS.GZ > xg/CORPUS.BIN" \
  "rm -f x1/CORPUS.BIN xg/CORPUS.BIN"
