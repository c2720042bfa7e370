#!/usr/bin/env bash
# Runs the libFuzzer targets (builds the 'fuzz' preset first), one at a time,
# each seeded with its corpus in fuzz/corpus/<target>.
#   scripts/fuzz.sh [SECONDS]                  every target for SECONDS (default 10)
#   scripts/fuzz.sh --runs N [TARGET...]       until N executions each (or, when set,
#                                              TAVO_FUZZ_MAX_SECONDS); prints the
#                                              figures for fuzz/README.md
#   scripts/fuzz.sh --merge [TARGET...]        adds to fuzz/corpus/<t> the found inputs
#                                              (build/fuzz-corpus/<t>) that add coverage
# New inputs go to build/fuzz-corpus/<target>; crashes to build/fuzz-crashes/.
# TAVO_FUZZ_M32=1 runs the OTP plug-in's targets in a 32-bit build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=time
secs=10
runs=0
case "${1:-}" in
  --runs) mode=runs; runs="$2"; shift 2 ;;
  --merge) mode=merge; shift ;;
  "") ;;
  *) secs="$1"; shift ;;
esac

build=build/fuzz
if [ -n "${TAVO_FUZZ_M32:-}" ]; then
  # 32-bit build of the OTP plug-in's targets (needs libc6-dev-i386 and
  # lib32stdc++-12-dev).
  build=build/fuzz32
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DTAVO_FUZZ=ON \
    -DTAVO_SANITIZE=address,undefined -DTAVO_DELIVERABLES=camotp -DTAVO_BENCH=OFF >/dev/null
  cmake --build "$build" --target fuzz_all
else
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target fuzz_all
fi
mkdir -p build/fuzz-corpus build/fuzz-crashes

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")
fi

for t in "${targets[@]}"; do
  bin=$(find "$build" -type f -name "$t" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz target $t not built" >&2; exit 1; }
  seeds="fuzz/corpus/$t"
  work="build/fuzz-corpus/$t"
  mkdir -p "$seeds" "$work"
  common=(-rss_limit_mb=4096 -artifact_prefix="build/fuzz-crashes/$t-")
  case "$mode" in
    time)
      echo "== $t (${secs}s)"
      "$bin" -max_total_time="$secs" -print_final_stats=0 "${common[@]}" "$work" "$seeds" 2>&1 | tail -n 3
      ;;
    runs)
      echo "== $t (${runs} runs)"
      log="build/fuzz-corpus/$t.log"
      cap=()
      [ -n "${TAVO_FUZZ_MAX_SECONDS:-}" ] && cap=(-max_total_time="$TAVO_FUZZ_MAX_SECONDS")
      "$bin" -runs="$runs" "${cap[@]}" -print_final_stats=1 "${common[@]}" "$work" "$seeds" >"$log" 2>&1
      done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
      execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
      echo "$t executions=${execs:-?} ${done_line}"
      ;;
    merge)
      # Only inputs that add coverage join; the named seeds stay.
      "$bin" -merge=1 "${common[@]}" "$seeds" "$work" >"build/fuzz-corpus/$t.merge.log" 2>&1
      echo "$t: $(find "$seeds" -type f | wc -l) files, $(find "$seeds" -type f -exec cat {} + | wc -c) bytes"
      ;;
  esac
done
