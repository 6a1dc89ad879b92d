#!/usr/bin/env bash
# Installs every Debian package Morvex needs to build, run and test.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache lld clang-format
    libglib2.0-dev libgtkmm-4.0-dev libwebkitgtk-6.0-dev libsoup-3.0-dev libsecret-1-dev
    libvte-2.91-gtk4-dev libmd4c-dev
    libssl-dev nlohmann-json3-dev libsimdjson-dev libicu-dev libgdk-pixbuf-2.0-dev libwebp-dev zlib1g-dev libepoxy-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libpocketsphinx-dev pocketsphinx-en-us pocketsphinx-testdata espeak-ng
    libgtest-dev libgmock-dev libbenchmark-dev
    libx11-dev libxtst6 xvfb xauth dbus dbus-x11 gnome-keyring
    fonts-inter fonts-roboto-slab fonts-jetbrains-mono
    git file
)

# The machine may carry a Node.js build that bundles npm; Debian's npm package
# would conflict with it, so ask for the tools only when they are absent.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
else
    echo "install-deps: installing ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The collaboration runtime the build bundles: its npm packages, pinned by its lock file.
"$(cd "$(dirname "$0")/.." && pwd)/resources/workspace-runtime/install.sh"
