#!/usr/bin/env bash
# Runs every fuzz target found in the fuzz build for a bounded time, from its seed corpus.
set -euo pipefail
dir=$1
seconds=${2:-60}
shopt -s nullglob
targets=("$dir"/fuzz/*/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets built"
  exit 0
fi
per=$(( seconds / ${#targets[@]} )); (( per < 10 )) && per=10
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  folder="fuzz/$(basename "$(dirname "$t")")"
  seeds="$folder/corpus/${name#fuzz_}"
  # A target may carry its own options (such as -max_len) in fuzz_NAME.options.
  options=()
  [ -f "$folder/$name.options" ] && read -ra options < "$folder/$name.options"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "fuzzing $name for ${per}s ${options[*]}"
  "$t" -max_total_time="$per" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${options[@]}" "$work" 2>&1 | tail -n 3
  rm -rf "$work"
done
echo "fuzzing: all targets ran clean"
