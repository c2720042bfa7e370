#!/usr/bin/env bash
# QR processor soak under ThreadSanitizer: the stress test's random
# Process / Clear / Finish / Init / destroy operations, interleaved with the
# worker's passes, for as many rounds as asked. Not part of CI, which runs
# the short default.
#   scripts/qr-soak.sh [ROUNDS] [SEED]   (default 10000 rounds, seed 0)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-${TAVO_QR_STRESS_ROUNDS:-10000}}"
seed="${2:-${TAVO_QR_STRESS_SEED:-0}}"
bash scripts/setup.sh tsan camimage_qr_stress_test >/dev/null
start=$SECONDS
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" TAVO_QR_STRESS_ROUNDS="$rounds" TAVO_QR_STRESS_SEED="$seed" \
  nice -n 10 build/tsan/tests/camimage/qr/camimage_qr_stress_test
echo "qr-soak: $rounds rounds per test (seed $seed), clean under ThreadSanitizer in $((SECONDS - start))s"
