#!/usr/bin/env bash
# Runs every test of a build folder: display-free ones directly, display ones
# under a private X server, each test process in a fresh HOME (see tests/).
set -euo pipefail
build=${1:-build}
jobs=$(nproc)
scripts=$(cd "$(dirname "$0")" && pwd)

cd "$build"
ctest -L unit --output-on-failure -j "$jobs"

# Views are real WebKit views: they need a display (scripts/with-display.sh).
# Some e2e tests show real peers' pages in views too.
with_display() {
    bash "$scripts/with-display.sh" "$@"
}

# A view test on a two-core machine shares it with a dozen web processes; one
# that a burst of load made miss its deadline gets one more try, and still
# fails if that one fails too.
if ctest -N -L ui | grep -q "Total Tests: [1-9]"; then
    with_display ctest -L ui --output-on-failure -j "$jobs" --repeat until-pass:2
fi

# Real outside peers (Storybook, the MCP and ACP SDKs), installed by
# tests/peers/install.sh.
if ctest -N -L e2e | grep -q "Total Tests: [1-9]"; then
    # One at a time: several start a Storybook server, and two choosing a free
    # port at the same moment can choose the same one.
    # A real Storybook on a two-core machine can take longer than a test's
    # deadline to start; such a test gets one more try, and still fails if
    # that one fails too.
    with_display ctest -L e2e --output-on-failure -j 1 --repeat until-pass:2
fi
