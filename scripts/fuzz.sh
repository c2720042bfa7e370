#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds each.
#   scripts/fuzz.sh [SECONDS]   (builds the 'fuzz' preset first)
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-10}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all
mkdir -p build/fuzz-corpus
while read -r t; do
  [ -n "$t" ] || continue
  bin=$(find build/fuzz -type f -name "$t" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz target $t not built" >&2; exit 1; }
  seeds=()
  src_corpus="fuzz/corpus/$t"
  [ -d "$src_corpus" ] && seeds+=("$src_corpus")
  mkdir -p "build/fuzz-corpus/$t"
  echo "== $t (${secs}s)"
  "$bin" -max_total_time="$secs" -print_final_stats=0 -rss_limit_mb=4096 "build/fuzz-corpus/$t" "${seeds[@]}" 2>&1 | tail -n 3
done < build/fuzz/fuzz_targets.txt
