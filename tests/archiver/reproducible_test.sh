#!/usr/bin/env bash
# The sample's distributions made under two time zones: the same bytes, and the same stamps
# on every file, the archives' members included.
set -euo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The manifests are lists for the tests, written when the run makes them.
stamps() { (cd "$1" && find . -type f ! -name '*.manifest' -printf '%p %T@\n' | sort); }
for zone in UTC America/New_York; do
  TZ=$zone bash "$source/sample/make-distribution.sh" "$build" "$work/${zone//\//-}" 200 >/dev/null
done
diff -r "$work/UTC" "$work/America-New_York"
diff <(stamps "$work/UTC") <(stamps "$work/America-New_York")
echo "the same distributions under both zones"
