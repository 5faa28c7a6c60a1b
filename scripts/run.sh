#!/usr/bin/env bash
# Builds the tool into build/zunnet of the repository and runs it with the
# given arguments from the caller's own folder, so that relative file names
# mean files there. The set-up and build messages go to standard error, so
# that standard output is the tool's alone. Needs root only to install
# missing build packages.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/setup.sh" --tool >&2
"$repo/scripts/build.sh" build --target zunnet >&2
exec "$repo/build/zunnet" "$@"
