#!/usr/bin/env bash
# Bundles the runtime into one script: build.sh <output file>.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/install.sh"
node "$here/build.mjs" "$1"
