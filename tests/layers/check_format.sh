#!/usr/bin/env bash
# Every C++ source laid out as .clang-format says, so that a change never mixes layout with
# logic and a diff shows only what was meant.
set -euo pipefail
root=${1:?usage: check_format.sh SOURCE_DIR}
cd "$root"
if ! command -v clang-format >/dev/null; then
  echo "check_format: clang-format is not installed (Debian package clang-format)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cc' '*.h')
else
  mapfile -t files < <(find codec archiver hostio setup tools tests fuzz bench \
                         -name '*.cc' -o -name '*.h' | sort)
fi
bad=()
for f in "${files[@]}"; do
  [[ -f $f ]] || continue
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  printf 'not as .clang-format lays it out (clang-format -i FILE):\n' >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files as .clang-format lays them out"
