#!/usr/bin/env bash
# Installs the real outside peers that e2e tests start. Safe to run again:
# an install whose lock file has not changed since the last one is skipped.
set -euo pipefail
peers=$(cd "$(dirname "$0")" && pwd)

install_npm_peer() {
    local folder=$1
    local stamp="$folder/node_modules/.morvex-installed"
    if [ -f "$stamp" ] && cmp -s "$folder/package-lock.json" "$stamp"; then
        return
    fi
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$folder/package-lock.json" "$stamp"
}

install_npm_peer "$peers/storybook"
install_npm_peer "$peers/storybook-tailwind"
install_npm_peer "$peers/mcp-client"
install_npm_peer "$peers/acp-agent"
install_npm_peer "$peers/workspace-server"
