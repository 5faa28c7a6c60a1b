#!/usr/bin/env bash
# Installs what the build and the tests need, only where it is missing (so
# root is needed only then). With --tool: only what building the tool needs.
# Further arguments name more packages for one step's own needs.
set -euo pipefail
if [ "${1:-}" = --tool ]; then
  packages=(cmake ninja-build g++)
  shift
else
  # clang-14 and its runtime libraries build the fuzz targets (libFuzzer); jq and
  # column (bsdextrautils) print the benchmark table; groff checks the manual page;
  # dpkg-dev and lintian build and check the Debian package.
  packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev iproute2 socat tmux util-linux clang-14
            libclang-rt-14-dev jq bsdextrautils groff-base dpkg-dev lintian)
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; install them (apt-get install ${missing[*]}) or run this as root" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
