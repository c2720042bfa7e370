#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/*.txt that are missing,
# then configures and builds one preset (default: release).
#   scripts/setup.sh [PRESET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift || true

bash scripts/install-deps.sh

cmake --preset "$preset" >/dev/null
if [ "$#" -gt 0 ]; then
  cmake --build --preset "$preset" --target "$@"
else
  cmake --build --preset "$preset"
fi
