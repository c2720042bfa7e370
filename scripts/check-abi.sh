#!/usr/bin/env bash
# The camera library's ABI against every release kept in abi/, with
# libabigail: today's library (built with -g, camimage only, in
# build/abi-<arch>) is compared with each abi/libTavoCameraImageSDK-<version>-<arch>.abi,
# the abidw dump of a released library: 1.0.0 and 1.1.0 for x86_64 and armhf,
# 1.1.0 for arm64 (the first release built for it). A later release may add to
# an earlier one, so each is checked, not only the newest. Only the public
# headers count on both sides. Added functions, variables, classes and
# enumerators pass; any other change of the interface fails. The kept dumps
# were made by `dump` with Debian 12's GCC 12 and libabigail 2.2, the compiler
# and tools that build and check today's library.
#   scripts/check-abi.sh [x86_64|armhf|arm64]...    (default: all three)
#   scripts/check-abi.sh dump ARCH [VERSION]  a release's dump again, from its
#       commit (default: the newest release)
#   scripts/check-abi.sh compare OLD OLD_HEADERS NEW NEW_HEADERS
#       OLD a dump or a library, NEW a library; exits 0 when NEW keeps OLD's
#       ABI, 1 when it does not, 2 when the check could not run
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd -P)
# The releases, oldest first: version, commit (its tag), architectures built.
releases=(
  "1.0.0 a93ce3e x86_64 armhf"
  "1.1.0 aaab5fe x86_64 armhf arm64"
)
lib=libTavoCameraImageSDK.so

die() {
  echo "check-abi: $*" >&2
  exit 2
}
command -v abidiff >/dev/null && command -v abidw >/dev/null ||
  die "abidiff and abidw not found (Debian's abigail-tools: bash scripts/install-deps.sh)"

# abidw of a library, keeping only what its public headers define.
dump() {  # LIB HEADERS OUT
  abidw --headers-dir "$2" --drop-private-types --no-corpus-path --out-file "$3" "$1"
}

# abidiff's status is a bit set: 1 error, 2 usage error, 4 ABI change,
# 8 incompatible change. Added symbols are not changes here (--no-added-syms),
# nor are the standard library's template instances (abi/std-instances.abignore);
# a library without debug info is an error, not a symbol-only comparison.
compare() {  # OLD OLD_HEADERS NEW NEW_HEADERS
  local old=$1 old_headers=$2 new=$3 new_headers=$4 tmp rc=0
  for f in "$old" "$new"; do [ -f "$f" ] || die "$f: no such file"; done
  tmp=$(mktemp -d)
  # An old library goes through the same dump as the kept release ones.
  if [ "$(head -c4 "$old" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    dump "$old" "$old_headers" "$tmp/old.abi" || {
      rm -rf "$tmp"
      die "abidw failed on $old"
    }
    old="$tmp/old.abi"
  fi
  abidiff --headers-dir2 "$new_headers" --drop-private-types --no-added-syms --fail-no-debug-info \
    --suppressions "$repo/abi/std-instances.abignore" "$old" "$new" || rc=$?
  rm -rf "$tmp"
  if [ $((rc & 3)) -ne 0 ]; then
    die "abidiff could not compare (status $rc)"
  elif [ "$rc" -ne 0 ]; then
    echo "abi: $new differs from $1 (abidiff status $rc: $( ((rc & 8)) && echo incompatible || echo changed))"
    return 1
  fi
  echo "abi: $new keeps the ABI of $1"
}

# Builds the camera library of the tree SRC in BUILD, Release flags plus -g.
build_lib() {  # ARCH SRC BUILD
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_DELIVERABLES=camimage -DTAVO_TESTS=OFF -DTAVO_BENCH=OFF
    "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG -g" "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g")
  if [ "$1" = armhf ]; then
    command -v arm-linux-gnueabihf-g++ >/dev/null ||
      die "no armhf cross compiler (bash scripts/cross.sh build installs it)"
    args+=(--toolchain "$2/cmake/toolchains/arm-linux-gnueabihf.cmake")
  elif [ "$1" = arm64 ]; then
    command -v aarch64-linux-gnu-g++ >/dev/null ||
      die "no arm64 cross compiler (bash scripts/cross.sh build installs it)"
    args+=(--toolchain "$2/cmake/toolchains/aarch64-linux-gnu.cmake")
  fi
  if command -v ccache >/dev/null; then
    # No CCACHE_BASEDIR: the debug info keeps the headers' real paths.
    args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  env -u CCACHE_BASEDIR cmake -S "$2" -B "$3" "${args[@]}" >/dev/null || die "cannot configure $3"
  env -u CCACHE_BASEDIR cmake --build "$3" --target TavoCameraImageSDK -j2 >"$3/abi-build.log" 2>&1 || {
    cat "$3/abi-build.log" >&2
    die "cannot build $3"
  }
}

# Today's library against the dump of each release built for ARCH, oldest first.
check_arch() {  # ARCH
  local arch=$1 build="build/abi-$1" entry v archs kept rc=0 versions=()
  for entry in "${releases[@]}"; do
    read -r v _ archs <<<"$entry"
    [[ " $archs " != *" $arch "* ]] || versions+=("$v")
  done
  for v in "${versions[@]}"; do
    kept="abi/libTavoCameraImageSDK-$v-$arch.abi"
    [ -f "$kept" ] || die "$kept: no such file (scripts/check-abi.sh dump $arch $v)"
  done
  build_lib "$arch" "$repo" "$build"
  for v in "${versions[@]}"; do
    kept="abi/libTavoCameraImageSDK-$v-$arch.abi"
    echo "== ABI of the $arch camera library against $v ($kept)"
    compare "$kept" - "$build/camimage/$lib" camimage/include || rc=1
  done
  return "$rc"
}

case "${1:-}" in
  compare)
    [ "$#" -eq 5 ] || die "usage: $0 compare OLD OLD_HEADERS NEW NEW_HEADERS"
    compare "$2" "$3" "$4" "$5"
    ;;
  dump)
    [ "$#" -eq 2 ] || [ "$#" -eq 3 ] || die "usage: $0 dump x86_64|armhf|arm64 [VERSION]"
    case "$2" in x86_64 | armhf | arm64) ;; *) die "no such architecture: $2" ;; esac
    version=${3:-$(echo "${releases[-1]}" | cut -d' ' -f1)}
    commit=
    for entry in "${releases[@]}"; do
      read -r v c archs <<<"$entry"
      [ "$v" = "$version" ] || continue
      [[ " $archs " == *" $2 "* ]] || die "$version was not released for $2"
      commit=$c
    done
    [ -n "$commit" ] || die "no such release: $version"
    # A fixed place, so that the dump's source locations are the same each time.
    tree=/tmp/tavo-abi-$version
    [ ! -e "$tree" ] || die "$tree exists; remove it first"
    mkdir "$tree"
    trap 'rm -rf "$tree"' EXIT
    git archive "$commit" | tar -x -C "$tree"
    build_lib "$2" "$tree" "$tree/build"
    mkdir -p abi
    out="abi/libTavoCameraImageSDK-$version-$2.abi"
    dump "$tree/build/camimage/$lib" "$tree/camimage/include" "$out"
    echo "$out: $(grep -c '<elf-symbol ' "$out") symbols"
    ;;
  "" | x86_64 | armhf | arm64)
    status=0
    for arch in ${@:-x86_64 armhf arm64}; do
      check_arch "$arch" || status=1
    done
    exit "$status"
    ;;
  *) die "usage: $0 [x86_64|armhf|arm64]... | dump ARCH [VERSION] | compare OLD OLD_HEADERS NEW NEW_HEADERS" ;;
esac
