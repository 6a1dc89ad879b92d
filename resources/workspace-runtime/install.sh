#!/usr/bin/env bash
# Installs the runtime's pinned packages (npm ci checks each against the lock
# file's integrity hash). Skipped while the lock file is unchanged since the
# last install.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stamp="$here/node_modules/.morvex-installed"
if [ -f "$stamp" ] && cmp -s "$here/package-lock.json" "$stamp"; then
    exit 0
fi
(cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
cp "$here/package-lock.json" "$stamp"
