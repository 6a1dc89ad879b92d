#!/bin/sh
# Runs a command inside a private session bus with an unlocked keyring
# daemon, so the desktop's secret service can be tested without a desktop.
# Usage: with-secret-service.sh <command> [arguments…]
exec dbus-run-session -- sh -c '
    printf "test-keyring-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"
' with-secret-service "$@"
