#!/usr/bin/env bash
# Runs every test of a build folder: display-free ones directly, display ones
# under a private X server, each test process in a fresh HOME (see tests/).
set -euo pipefail
build=${1:-build}
jobs=$(nproc)

cd "$build"
ctest -L unit --output-on-failure -j "$jobs"

if ctest -N -L ui | grep -q "Total Tests: [1-9]"; then
    # Views are real WebKit views: they need a display, and a session bus so
    # that nothing waits on a desktop portal that is not there.
    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- ctest -L ui --output-on-failure -j 2
fi
