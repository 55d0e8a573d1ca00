#!/usr/bin/env bash
# Every benchmark of the issue of speed, in one run: the in-process codec beside zlib and
# libdeflate (decode of every file, encode of their concatenation; decode
# ratios with their geometric mean), lhpack as a whole process beside gzip and beside itself
# on one thread, and the setup program's installation beside cp + lhpack x.
#
#   bash bench/run.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
echo "machine: $(nproc) cores"
"$build/bench/codec/codec_bench" --benchmark_filter='decode|crc|encode/.*concatenation' --benchmark_repetitions=3 --benchmark_color=false \
  | sed -n '/^crc16/p;/^file /,$p'
bash bench/archiver/lhpack_bench.sh "$build"
bash bench/archiver/many_names.sh "$build"
bash bench/transfer/install_bench.sh "$build"
