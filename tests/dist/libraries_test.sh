#!/usr/bin/env bash
# A program links the shared libraries named and no others (their sonames without version).
# usage: libraries_test.sh PROGRAM LIBRARY...
set -uo pipefail
program=$1
shift
want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
# A sanitizer build adds its runtime.
have=$(ldd "$program" | awk '/=>/ { sub(/\.so.*/, "", $1); print $1 }' | grep -vE '^lib(a|ub|l|t)san$' |
  sort | tr '\n' ' ')
[[ $have == "$want" ]] || { echo "$program links $have; expected $want"; exit 1; }
