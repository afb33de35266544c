#!/bin/bash
# Runs the X tests again and again on a loaded machine and counts the runs that failed:
# they must never fail at random. By hand, after a build:
#   tests/platform/x11/soak.sh [RUNS] [BUILD-DIR]    (defaults: 100 and build/)
# The load is one busy process per core (QX_SOAK_LOAD=n: n of them) for as long as the
# soak lasts.
set -u
runs=${1:-100}
build=${2:-$(cd "$(dirname "$0")/../../.." && pwd)/build}
load=()
for _ in $(seq "${QX_SOAK_LOAD:-$(nproc)}"); do
  (while :; do :; done) &
  load+=($!)
done
trap 'kill "${load[@]}" 2>/dev/null' EXIT
failed=0
for i in $(seq "$runs"); do
  if ! ctest --test-dir "$build" -R '^X11\.' >"/tmp/x11-soak-$$.log" 2>&1; then
    failed=$((failed + 1))
    echo "run $i:" && grep -E "Failed|\*\*\*|unable|twm" "/tmp/x11-soak-$$.log" | head -n 5
  fi
done
rm -f "/tmp/x11-soak-$$.log"
echo "X tests: $failed of $runs runs failed"
[ "$failed" -eq 0 ]
