#!/usr/bin/env bash
# Builds one preset (default: release) and runs its whole test suite.
#   scripts/test.sh [PRESET] [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift || true
bash scripts/setup.sh "$preset"
ctest --preset "$preset" -j2 "$@"
