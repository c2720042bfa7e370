#!/usr/bin/env bash
# Installs the SDK the ways a user would and builds the example consumer
# (examples/consumer, unchanged since 1.0.0) against it alone, through its
# CMake package and through pkg-config, then runs it on an installed sample;
# then builds and runs examples/read_codes and examples/preview_loop the same
# way.
#   scripts/check-install.sh [install|deb] [BUILD_DIR]
#     install  cmake --install into a temporary prefix (default)
#     deb      cpack's Debian packages, unpacked with dpkg-deb -x into a temporary root
#   scripts/check-install.sh deb-arm64 [BUILD_DIR]
#     the arm64 packages of the phone build (default build/arm64), unpacked;
#     the consumer cross-built against them both ways and run under qemu-aarch64
# BUILD_DIR (default build/release) must be built already.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd -P)
mode="${1:-install}"
build="${2:-build/release}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "$mode" = deb-arm64 ]; then
  build="${2:-build/arm64}"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  (cd "$build" && cpack -G DEB -B "$tmp/debs" >/dev/null)
  for deb in "$tmp"/debs/*.deb; do
    echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
    [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || { echo "$(basename "$deb") is not for arm64" >&2; exit 1; }
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "$(basename "$deb") is not version $version" >&2; exit 1; }
    dpkg-deb -x "$deb" "$tmp/root"
  done
  prefix="$tmp/root/usr"
  # The toolchain files travel with the example: nothing of this tree is seen.
  cp -r examples/consumer "$tmp/src"
  cp cmake/toolchains/aarch64-linux-gnu.cmake cmake/toolchains/debian-cross.cmake "$tmp/"
  run() { env -u CMAKE_PREFIX_PATH -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH "$@"; }
  # tavo-dev's zbar for arm64: libzbar-dev:arm64 cannot sit beside the host's
  # (README, Phone builds), so a pkg-config file stands in for it with the
  # host's zbar.h and the arm64 runtime library.
  zbar_lib=$(ls /usr/lib/aarch64-linux-gnu/libzbar.so.0)
  mkdir -p "$tmp/zbar/lib/pkgconfig"
  printf 'Name: zbar\nDescription: stand-in for libzbar-dev:arm64\nVersion: 0.23\nLibs: %s\nCflags: -I/usr/include\n' \
    "$zbar_lib" >"$tmp/zbar/lib/pkgconfig/zbar.pc"
  for how in cmake pkg-config; do
    echo "== arm64 consumer through $how, under qemu-aarch64"
    flag=OFF
    [ "$how" = pkg-config ] && flag=ON
    # The linker looks for the library's own dependencies (liblog) beside it.
    run cmake -S "$tmp/src" -B "$tmp/b-$how" -G Ninja --toolchain "$tmp/aarch64-linux-gnu.cmake" \
      -DCMAKE_PREFIX_PATH="$prefix;$tmp/zbar" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DUSE_PKG_CONFIG=$flag \
      -DCMAKE_EXE_LINKER_FLAGS="-Wl,-rpath-link,$prefix/lib" >/dev/null
    run cmake --build "$tmp/b-$how" >/dev/null
    file -b "$tmp/b-$how/consumer" | grep -q 'ARM aarch64' || { echo "the consumer is not an arm64 program" >&2; exit 1; }
    run qemu-aarch64 -L / "$tmp/b-$how/consumer" samples/burst_04.jpg | tee "$tmp/consumer.out"
    grep -q "^TavoCameraImageSDK $version: " "$tmp/consumer.out" || { echo "the header's version is not $version" >&2; exit 1; }
  done
  if grep -rqs -- "$repo" "$tmp/b-cmake/build.ninja" "$tmp/b-pkg-config/build.ninja" "$tmp/b-cmake/CMakeCache.txt"; then
    echo "the consumer's builds refer to $repo" >&2
    exit 1
  fi
  echo "== deb-arm64: the consumer builds against the arm64 packages alone and runs under qemu-aarch64"
  exit 0
fi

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
  *) echo "usage: $0 [install|deb|deb-arm64] [BUILD_DIR]" >&2; exit 2 ;;
esac

sample="$prefix/share/TavoCameraImageSDK/samples/burst_04.jpg"
if [ -f "$build/docs/html/index.html" ] && [ ! -f "$prefix/share/doc/TavoCameraImageSDK/api/index.html" ]; then
  echo "the API reference was built but is not installed" >&2
  exit 1
fi
# Programs built against 1.0.0 must build against this SDK unchanged: the
# consumer stays as 1.0.0 had it (new features get examples of their own).
release=a93ce3e  # 1.0.0
if git rev-parse -q --verify "$release^{commit}" >/dev/null; then
  if ! git diff --quiet "$release" -- examples/consumer; then
    echo "examples/consumer differs from 1.0.0's; add a new example instead" >&2
    exit 1
  fi
  echo "examples/consumer: as 1.0.0 had it"
else
  echo "(no git history: examples/consumer not compared with 1.0.0's)"
fi
cp -r examples/consumer "$tmp/src"
# Nothing of the source or build tree may be seen: a clean environment apart
# from the prefix, and no user package registry.
run() { env -u CMAKE_PREFIX_PATH -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH "$@"; }
pc() { run env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config "$@" TavoCameraImageSDK; }

# One version everywhere: the tool, the pkg-config file, the CMake package
# (its version file), the Debian packages and the header (the consumer
# prints it).
version=$("$prefix/bin/camimg" --version | sed -n 's/^camimg //p')
echo "camimg $version"
mismatch() {
  echo "$1 says version $2, camimg $version" >&2
  exit 1
}
[ "$(pc --modversion)" = "$version" ] || mismatch pkg-config "$(pc --modversion)"
grep -q "PACKAGE_VERSION \"$version\"" "$prefix/lib/cmake/TavoCameraImageSDK/TavoCameraImageSDKConfigVersion.cmake" ||
  mismatch "the CMake package" "$(grep 'PACKAGE_VERSION "' "$prefix"/lib/cmake/TavoCameraImageSDK/*Version.cmake)"
if [ "$mode" = deb ]; then
  for deb in "$tmp"/debs/*.deb; do
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || mismatch "$(basename "$deb")" "$(dpkg-deb -f "$deb" Version)"
  done
fi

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
run c++ -std=c++17 -Wall -Wextra -Werror -o "$tmp/consumer-pc" "$tmp/src/main.cc" \
  $(pc --cflags) $(pc --libs) -Wl,-rpath,"$(pc --variable=libdir)"
run "$tmp/consumer-pc" "$sample" | tee "$tmp/consumer-pc.out"
grep -q "^TavoCameraImageSDK $version: " "$tmp/consumer-pc.out" || { echo "the header's version is not $version" >&2; exit 1; }

echo "== read_codes through find_package(TavoCameraImageSDK 1.1)"
cp -r examples/read_codes "$tmp/src-codes"
run cmake -S "$tmp/src-codes" -B "$tmp/b-codes" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
run cmake --build "$tmp/b-codes" >/dev/null
run "$tmp/b-codes/read_codes" "$prefix/share/TavoCameraImageSDK/samples/qr_frame.jpg" | tee "$tmp/codes.out"
grep -q "^QR-Code:https://example.com/tavo/camimg  at " "$tmp/codes.out" ||
  { echo "read_codes did not read the sample's code" >&2; exit 1; }

echo "== preview_loop through find_package(TavoCameraImageSDK 1.2)"
cp -r examples/preview_loop "$tmp/src-preview"
run cmake -S "$tmp/src-preview" -B "$tmp/b-preview" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
run cmake --build "$tmp/b-preview" >/dev/null
samples="$prefix/share/TavoCameraImageSDK/samples"
run "$tmp/b-preview/preview_loop" "$samples/still_a.jpg" "$samples/qr_frame.jpg" "$samples/still_b.jpg" |
  tee "$tmp/preview.out"
printf 'frame 0: no code\nframe 1: QR-Code:https://example.com/tavo/camimg\nframe 2: no code\n' |
  cmp -s - "$tmp/preview.out" || { echo "preview_loop did not read the frames' codes" >&2; exit 1; }

if grep -rqs -- "$repo" "$tmp/b-cmake/build.ninja" "$tmp/b-pc/build.ninja" "$tmp/b-cmake/CMakeCache.txt" \
                 "$tmp/b-codes/build.ninja" "$tmp/b-preview/build.ninja" "$prefix/lib/cmake" \
                 "$prefix/lib/pkgconfig"; then
  echo "the examples' builds refer to $repo" >&2
  exit 1
fi
echo "== $mode: the examples build and run against $prefix alone"
