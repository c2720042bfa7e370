#!/usr/bin/env bash
# Installs the SDK the ways a user would and builds the example consumer
# (examples/consumer) against it alone, through its CMake package and through
# pkg-config, then runs it on an installed sample.
#   scripts/check-install.sh [install|deb] [BUILD_DIR]
#     install  cmake --install into a temporary prefix (default)
#     deb      cpack's Debian packages, unpacked with dpkg-deb -x into a temporary root
# BUILD_DIR (default build/release) must be built already.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd -P)
mode="${1:-install}"
build="${2:-build/release}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

case "$mode" in
  install)
    cmake --install "$build" --prefix "$tmp/root" >/dev/null
    prefix="$tmp/root"
    ;;
  deb)
    (cd "$build" && cpack -G DEB -B "$tmp/debs" >/dev/null)
    for deb in "$tmp"/debs/*.deb; do
      echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
      dpkg-deb -x "$deb" "$tmp/root"
    done
    prefix="$tmp/root/usr"
    ;;
  *) echo "usage: $0 [install|deb] [BUILD_DIR]" >&2; exit 2 ;;
esac

sample="$prefix/share/TavoCameraImageSDK/samples/burst_04.jpg"
if [ -f "$build/docs/html/index.html" ] && [ ! -f "$prefix/share/doc/TavoCameraImageSDK/api/index.html" ]; then
  echo "the API reference was built but is not installed" >&2
  exit 1
fi
"$prefix/bin/camimg" --version
cp -r examples/consumer "$tmp/src"
# Nothing of the source or build tree may be seen: a clean environment apart
# from the prefix, and no user package registry.
run() { env -u CMAKE_PREFIX_PATH -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH "$@"; }

echo "== consumer through find_package(TavoCameraImageSDK)"
run cmake -S "$tmp/src" -B "$tmp/b-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
run cmake --build "$tmp/b-cmake" >/dev/null
run "$tmp/b-cmake/consumer" "$sample"

echo "== consumer through pkg-config (CMake's pkg_check_modules)"
run env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
  cmake -S "$tmp/src" -B "$tmp/b-pc" -G Ninja -DUSE_PKG_CONFIG=ON >/dev/null
run cmake --build "$tmp/b-pc" >/dev/null
run "$tmp/b-pc/consumer" "$sample"

echo "== consumer through pkg-config (plain compiler command)"
pc() { run env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config "$@" TavoCameraImageSDK; }
run c++ -std=c++17 -Wall -Wextra -Werror -o "$tmp/consumer-pc" "$tmp/src/main.cc" \
  $(pc --cflags) $(pc --libs) -Wl,-rpath,"$(pc --variable=libdir)"
run "$tmp/consumer-pc" "$sample"

if grep -rqs -- "$repo" "$tmp/b-cmake/build.ninja" "$tmp/b-pc/build.ninja" "$tmp/b-cmake/CMakeCache.txt" \
                 "$prefix/lib/cmake" "$prefix/lib/pkgconfig"; then
  echo "the consumer's build refers to $repo" >&2
  exit 1
fi
echo "== $mode: the consumer builds and runs against $prefix alone"
