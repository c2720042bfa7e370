#!/usr/bin/env bash
# The whole scored code set: builds the generator (Release), writes the set
# into DIR (default build/release/codeset; made again when the generator's
# sources are newer than the set), and prints per category what zbar alone and
# CodeReader (fast and thorough) read, with their false positives and wrong
# reads (ZXing-C++ too with --methods zbar,zxing,thorough, when libzxing-dev is
# installed). The quick part runs in ctest (codeset_test).
#   scripts/codeset.sh [DIR] [codeset score options, e.g. --misses or --methods zbar]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build/release/codeset}"
shift || true
bash scripts/setup.sh release codeset >/dev/null
bin=build/release/tools/codeset/codeset
stale=yes
if [ -f "$dir/truth.tsv" ] && [ -z "$(find tools/codeset scripts/deps/codeset.txt -newer "$dir/truth.tsv" -print -quit)" ]; then
  stale=no
fi
if [ "$stale" = yes ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  start=$SECONDS
  "$bin" gen "$dir"
  echo "codeset: generated in $((SECONDS - start))s"
fi
"$bin" score "$dir" "$@"
