#!/usr/bin/env bash
# Runs every test of a build folder: display-free ones directly, display ones
# under a private X server, each test process in a fresh HOME (see tests/).
set -euo pipefail
build=${1:-build}
jobs=$(nproc)

cd "$build"
ctest -L unit --output-on-failure -j "$jobs"

# Views are real WebKit views: they need a display, and a session bus so
# that nothing waits on a desktop portal that is not there; the bus also
# carries an unlocked keyring, where workspace and cloud sessions are kept.
# Some e2e tests show real peers' pages in views too. The session's helper services
# (portals, keyring, accessibility) take the bus's HOME: give them a
# throwaway one so the run leaves nothing behind.
with_display() {
    local session_home status=0
    session_home=$(mktemp -d)
    HOME="$session_home" XDG_CACHE_HOME="$session_home/.cache" XDG_CONFIG_HOME="$session_home/.config" \
        XDG_DATA_HOME="$session_home/.local/share" NO_AT_BRIDGE=1 \
        xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c \
        'printf morvex-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' \
        keyring "$@" || status=$?
    # A desktop portal can leave its file system mounted in the throwaway home
    # for a moment after the bus ends; a leftover folder must not fail the run.
    if ! rm -rf "$session_home" 2>/dev/null; then
        local mounted
        for mounted in $(findmnt -rn -o TARGET | grep "^$session_home/" || true); do
            fusermount3 -uz "$mounted" 2>/dev/null || fusermount -uz "$mounted" 2>/dev/null ||
                umount -l "$mounted" 2>/dev/null || true
        done
        rm -rf "$session_home" 2>/dev/null || echo "note: left $session_home behind" >&2
    fi
    return $status
}

if ctest -N -L ui | grep -q "Total Tests: [1-9]"; then
    with_display ctest -L ui --output-on-failure -j "$jobs"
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
