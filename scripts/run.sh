#!/usr/bin/env bash
# Builds the tool into build/zunnet and runs it with the given arguments. The
# set-up and build messages go to standard error, so that standard output is
# the tool's alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
scripts/build.sh build --target zunnet >&2
exec build/zunnet "$@"
