#!/usr/bin/env bash
# Runs the Release test programs under Valgrind memcheck, two at a time, and
# fails on any memcheck error or definitely lost block.
#   scripts/memcheck.sh [REGEX]   only the tests whose names match (default: all)
# Tests that run something other than one of our programs (the JVM test, the
# compile and export checks) are left out. Logs: build/memcheck/<test>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-.}"
bash scripts/setup.sh release >/dev/null

# libjpeg-turbo's SIMD code reads initialised-looking padding that memcheck
# cannot follow (a known source of false reports); its C path is checked.
export JSIMD_FORCENONE=1
root="$PWD/build/release"
supp="$PWD/scripts/memcheck.supp"
logs=build/memcheck
rm -rf "$logs"
mkdir -p "$logs"

# One line per test program: name, working folder, environment and command,
# shell-quoted. ctest lists a GoogleTest program's tests one by one
# ("<program>.<Suite>.<Test>"); memcheck runs the program once, whole.
mapfile -t tests < <(ctest --test-dir "$root" --show-only=json-v1 | jq -r --arg re "$filter" --arg root "$root/" '
  [.tests[] | select(.command[0] | startswith($root)) | .name |= sub("\\..*$"; "") |
   select(.name | test($re)) | .command |= map(select(startswith("--gtest_") | not))] |
  unique_by(.name) | .[] |
  [.name,
   ((.properties // []) | map(select(.name == "WORKING_DIRECTORY") | .value) | first // "."),
   ((.properties // []) | map(select(.name == "ENVIRONMENT") | .value) | first // [] | join("\u0001"))]
  + .command | @sh')

# Programs that take too long under memcheck run a part of their tests.
# codeset_test: the reader's floors, read fast and thorough over the quick
# part, take 8 minutes there; the tests left still generate the quick part
# and read all of it with zbar (13 minutes for the whole program). The reader
# itself runs under memcheck in camimage_code_reader_test and
# camimage_reader_passes_test, and codeset_test whole under ASan.
# camimage_code_reader_test: the 12 MP label sheets (read at both efforts)
# take most of its time there; the smaller sheets and rows stay.
declare -A part=(
  [codeset_test]='-CodeSet.ReaderReachesItsFloorsWithNoFalsePositiveAndNoWrongRead'
  [camimage_code_reader_test]='-CodeReader.IdenticalLabelsInA12MpSheet'
)

run_one() {
  eval "set -- $1"
  local name="$1" dir="$2" envs="$3"
  shift 3
  [ -n "${part[$name]:-}" ] && set -- "$@" "--gtest_filter=${part[$name]}"
  local -a env_args=()
  [ -n "$envs" ] && IFS=$'\001' read -r -a env_args <<<"$envs"
  local log="$PWD/$logs/$name.log" start=$SECONDS
  local rc=0
  (cd "$dir" && env "${env_args[@]}" valgrind --tool=memcheck --error-exitcode=99 --suppressions="$supp" --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=40 \
    --log-file="$log.vg" "$@" >"$log" 2>&1) || rc=$?
  local errors lost
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "$log.vg" | tr -d , | tail -n 1)
  lost=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$log.vg" | tr -d , | tail -n 1)
  [ "$rc" -eq 99 ] && rc=0  # memcheck's own verdict, counted from the log
  printf '%-34s errors %-4s definitely lost %-6s bytes  exit %-3s %5ss%s\n' "$name" "${errors:-?}" "${lost:-0}" "$rc" \
    $((SECONDS - start)) "${part[$name]:+  (part of its tests)}"
}

bad=0
running=0
for t in "${tests[@]}"; do
  run_one "$t" >>"$logs/summary.txt" &
  running=$((running + 1))
  if [ "$running" -ge 2 ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
sort "$logs/summary.txt"
if grep -Eq 'errors (\?|[1-9])|definitely lost [1-9]|exit [1-9]' "$logs/summary.txt"; then
  echo "memcheck: reports above (logs in $logs/)" >&2
  bad=1
fi
echo "memcheck: $(wc -l <"$logs/summary.txt") programs"
exit "$bad"
