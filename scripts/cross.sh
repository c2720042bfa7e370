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

build_one() { # dir toolchain parts
  stamp "build $1"
  cmake -S . -B "$1" -G Ninja --toolchain "cmake/toolchains/$2.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTAVO_PARTS="$3" -DTAVO_BENCH=OFF -DTAVO_SMALL_TESTS=ON >/dev/null
  cmake --build "$1" -j2
}
build_one build/armhf arm-linux-gnueabihf "camimage;galleryfx;camotp"
build_one build/arm64 aarch64-linux-gnu "fpprobe"

if [ "$what" = "test" ]; then
  for d in build/armhf build/arm64; do
    stamp "ctest in $d (under qemu)"
    TAVO_FUZZ_RUNS=200 ctest --test-dir "$d" -j2 --output-on-failure
  done
fi
stamp "cross builds done"
