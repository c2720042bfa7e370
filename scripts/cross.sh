#!/usr/bin/env bash
# Phone builds: the three libraries for 32-bit ARM (armhf), and the three
# libraries with the probe tool for 64-bit ARM (arm64), with Debian's cross
# compilers; tests run under qemu (qemu-arm, qemu-aarch64).
#   scripts/cross.sh [build|test]   (default: test)
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-test}"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for arch in armhf arm64; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
done
bash scripts/install-deps.sh scripts/deps-cross

start=$(date +%s)
stamp() { echo "== [$(( $(date +%s) - start ))s] $*"; }

# The presets armhf and arm64 (CMakePresets.json) hold each build's settings.
for preset in armhf arm64; do
  stamp "build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
done

if [ "$what" = "test" ]; then
  for preset in armhf arm64; do
    stamp "ctest in build/$preset (under qemu)"
    ctest --preset "$preset" -j2
  done
fi
stamp "cross builds done"
