#!/usr/bin/env bash
# Builds the tool into build/zunnet and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DZUN_TESTS=OFF -DZUN_BENCH=OFF
exec build/zunnet "$@"
