#!/usr/bin/env bash
# Phone builds: the three libraries for 32-bit ARM (armhf) and the probe tool
# for 64-bit ARM (arm64), with Debian's cross compilers; tests run under qemu.
#   scripts/cross.sh [build|test]   (default: test)
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-test}"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for arch in armhf arm64; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
done
want=$(sed -e 's/#.*//' scripts/deps-cross/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in $want; do
  st=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$st" = "installed" ] || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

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
