#!/usr/bin/env bash
# Runs every benchmark program of a build folder, one after another, under a
# private display (some drive real windows and web views). Extra arguments
# go to every program, e.g. --benchmark_filter=Open.
set -euo pipefail
build=${1:-build}
shift || true
scripts=$(cd "$(dirname "$0")" && pwd)
status=0
for program in "$build"/bench/morvex-bench "$build"/bench/morvex-*-bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    bash "$scripts/with-display.sh" "$program" "$@" || status=1
done
exit $status
