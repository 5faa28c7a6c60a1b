#!/usr/bin/env bash
# Runs a Windows program under wine with a wine server of its own, so that its
# sockets live in the network namespace it is started in (wine's sockets are
# made by the server, which is found through /tmp/.wine-UID): a private
# /tmp/.wine-UID for each run. The prefix build-win/wineprefix is made once.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec unshare --mount --propagation private "$0" --inside "$@"
fi
shift
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-win/wineprefix} WINEDEBUG=-all
mkdir -p "/tmp/.wine-$(id -u)"
mount -t tmpfs tmpfs "/tmp/.wine-$(id -u)"
exec wine "$@"
