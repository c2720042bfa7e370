#!/usr/bin/env bash
# Installs, with apt-get, every package listed in DIR/*.txt (default
# scripts/deps) not yet installed. Quiet and quick when everything is there.
#   scripts/install-deps.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
lists="${1:-scripts/deps}"
want=$(sed -e 's/#.*//' "$lists"/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
arch=$(dpkg --print-architecture)
for p in $want; do
  # The native package (or an Architecture: all one, or a name that already
  # says its architecture, as the cross lists do): cross builds may have
  # installed the same name for other architectures too.
  st=$(dpkg-query -W -f='${db:Status-Status}\n' "$p:$arch" 2>/dev/null ||
       dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null || true)
  grep -qx installed <<<"$st" || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
