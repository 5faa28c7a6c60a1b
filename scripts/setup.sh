#!/usr/bin/env bash
# Installs what the build and the tests need, only where it is missing.
set -euo pipefail
# clang-14 and its runtime libraries build the fuzz targets (libFuzzer); jq and
# column (bsdextrautils) print the benchmark table; groff checks the manual page.
packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev iproute2 socat tmux util-linux clang-14
          libclang-rt-14-dev jq bsdextrautils groff-base)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
