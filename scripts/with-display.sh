#!/usr/bin/env bash
# Runs a command under a private X server and session bus, as the display
# tests and benchmarks need: views are real WebKit views, the bus keeps
# anything from waiting on a desktop portal that is not there, and it carries
# an unlocked keyring, where workspace and cloud sessions are kept. The
# session's helper services (portals, keyring, accessibility) take the bus's
# HOME: they get a throwaway one so the run leaves nothing behind.
set -euo pipefail
session_home=$(mktemp -d)
status=0
HOME="$session_home" XDG_CACHE_HOME="$session_home/.cache" XDG_CONFIG_HOME="$session_home/.config" \
    XDG_DATA_HOME="$session_home/.local/share" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c \
    'printf morvex-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' \
    keyring "$@" || status=$?
# A desktop portal can leave its file system mounted in the throwaway home
# for a moment after the bus ends; a leftover folder must not fail the run.
if ! rm -rf "$session_home" 2>/dev/null; then
    for mounted in $(findmnt -rn -o TARGET | grep "^$session_home/" || true); do
        fusermount3 -uz "$mounted" 2>/dev/null || fusermount -uz "$mounted" 2>/dev/null ||
            umount -l "$mounted" 2>/dev/null || true
    done
    rm -rf "$session_home" 2>/dev/null || echo "note: left $session_home behind" >&2
fi
exit $status
