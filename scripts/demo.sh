#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job on the bundled samples.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh release
if [ -x build/release/tools/camimg/camimg ]; then
  exec build/release/tools/camimg/camimg demo "$@"
fi
ls -l build/release/camimage/libTavoCameraImageSDK.so
