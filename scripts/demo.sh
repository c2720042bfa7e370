#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job (camimg demo) on the
# bundled samples. Extra arguments go to the demo (e.g. -o DIR, --json).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh release
exec build/release/tools/camimg/camimg demo "$@"
