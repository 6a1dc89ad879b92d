#!/usr/bin/env bash
# Builds the Debian package, checks what it holds, installs it with apt,
# starts the installed application without a desktop until its agent endpoint
# answers, then removes it and checks that nothing of it is left.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

cmake --build "$build" --target package
package=$(ls -t "$build"/morvex_*.deb | head -1)
echo "package: $package ($(du -h "$package" | cut -f1))"

# What a person needs from the package: the program, its menu entry, the
# file type, the icon and the fonts the page editor offers.
listing=$(dpkg-deb -c "$package")
for expected in ./usr/bin/morvex \
    ./usr/share/applications/app.morvex.Morvex.desktop \
    ./usr/share/mime/packages/app.morvex.Morvex.xml \
    ./usr/share/icons/hicolor/scalable/apps/app.morvex.Morvex.svg \
    ./usr/share/morvex/BundledFonts/catalog.json; do
    if ! grep -q " $expected\$" <<<"$listing"; then
        echo "package: $expected is missing" >&2
        exit 1
    fi
done
# Nothing of the build or the tests rides along.
if grep -Eq "tests|bench|\.a$|include/" <<<"$listing"; then
    echo "package: holds files it should not:" >&2
    grep -E "tests|bench|\.a$|include/" <<<"$listing" >&2
    exit 1
fi

$sudo apt-get install -y "$(realpath "$package")"

# The installed program, in a throwaway home on a private display, until its
# endpoint answers on the loopback port. The display, the bus and the program
# run in a session of their own, so that nothing of them outlives this check.
session=$(mktemp -d)
HOME="$session" XDG_CONFIG_HOME="$session/.config" XDG_DATA_HOME="$session/.local/share" \
    XDG_CACHE_HOME="$session/.cache" NO_AT_BRIDGE=1 \
    setsid xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- /usr/bin/morvex &
app=$!
answered=""
for _ in $(seq 1 120); do
    if { exec 3<>/dev/tcp/127.0.0.1/7357; } 2>/dev/null; then
        printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:7357\r\nConnection: close\r\n\r\n' >&3
        answered=$(head -1 <&3 || true)
        exec 3<&-
        [ -n "$answered" ] && break
    fi
    sleep 0.5
done
# The program ends first, so that xvfb-run and the bus end their own parts;
# whatever is left of the session then ends with it.
pkill -TERM -x -s "$app" morvex || true
wait "$app" 2>/dev/null || true
pkill -KILL -s "$app" 2>/dev/null || true
rm -rf "$session"
if [[ "$answered" != "HTTP/1.1 200"* ]]; then
    echo "package: the installed program's endpoint did not answer (got '${answered}')" >&2
    exit 1
fi
echo "package: the installed program answered: $answered"

$sudo apt-get remove -y --purge morvex
for installed in /usr/bin/morvex /usr/share/applications/app.morvex.Morvex.desktop /usr/share/morvex; do
    if [ -e "$installed" ]; then
        echo "package: $installed is still there after removal" >&2
        exit 1
    fi
done
echo "package: installed, started, answered and removed cleanly"
