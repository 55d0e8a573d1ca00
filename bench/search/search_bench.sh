#!/usr/bin/env bash
# Walks a generated tree of 200,000 files in 20,000 directories spread over three folders
# (drives C:, D: and E:) with the search for earlier versions, headless and with the search
# window updated for every directory, and with find(1) over the same folders. Prints the
# best of RUNS runs of each (warm cache) and their ratio.
#
#   bash bench/search/search_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds bench/search/bench_search_drives (default: build). The tree is generated
# into WORK-DIR (default: a fresh folder under /tmp), which is removed at the end.
# DIRS sets the number of directories (default 20000).
# TRANSCRIPT=1 also has the search write its transcript (one line per directory) to a file.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/search-bench.XXXXXX)}
search=$build/bench/search/bench_search_drives
runs=${RUNS:-5}
[[ -x $search ]] || { echo "missing $search (build with -DTINSTALL_BENCH=ON)" >&2; exit 2; }
trap 'rm -rf "$work"' EXIT

echo "generating the tree in $work..."
python3 - "$work" <<'PY'
import os, sys
root = sys.argv[1]
dirs = int(os.environ.get('DIRS', '20000'))
dirs_per_drive, files_per_dir = [(dirs + 2) // 3, (dirs + 1) // 3, dirs // 3], 10
for drive, total in zip("cde", dirs_per_drive):
    base = os.path.join(root, drive)
    os.makedirs(base)
    # Breadth first, up to 18 subdirectories each, until the drive has its share.
    queue, made, serial = [base], 0, 0
    while made < total:
        parent = queue.pop(0)
        for _ in range(18):
            if made == total:
                break
            serial += 1
            path = os.path.join(parent, "DIR%05d" % serial)
            os.mkdir(path)
            for f in range(files_per_dir):
                open(os.path.join(path, "F%04d%03d.DAT" % (serial % 10000, f)), "w").close()
            queue.append(path)
            made += 1
PY
echo "directories: $(find "$work" -mindepth 1 -type d | wc -l), files: $(find "$work" -type f | wc -l)"

transcript=()
[[ ${TRANSCRIPT:-0} == 1 ]] && transcript=("$work/transcript.txt")

best() {  # command...: the best wall time of $runs runs, in seconds
  local best="" t
  for ((i = 0; i < runs; i++)); do
    t=$("$@")
    if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}
time_find() {
  local start end
  start=$(date +%s.%N)
  find "$work/c" "$work/d" "$work/e" > /dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}
time_search() {
  "$search" "$work/c" "$work/d" "$work/e" "${transcript[@]}"
}

find "$work" > /dev/null  # warm the cache
search_time=$(best time_search)
find_time=$(best time_find)
echo "search for earlier versions: ${search_time} s"
echo "find:                        ${find_time} s"
awk -v a="$search_time" -v b="$find_time" 'BEGIN { printf "ratio: %.2f\n", a / b }'
