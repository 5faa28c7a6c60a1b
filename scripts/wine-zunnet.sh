#!/usr/bin/env bash
# The Windows build as a command, for the end-to-end tests (ZUNNET_TOOL):
# build-win/zunnet.exe under wine, in the network namespace it is started in.
here=$(dirname "$0")
exec "$here/wine-run.sh" "$here/../build-win/zunnet.exe" "$@"
