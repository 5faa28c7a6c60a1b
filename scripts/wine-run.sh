#!/usr/bin/env bash
# Runs a Windows program under wine with a wine server of its own, so that its
# sockets live in the network namespace it is started in (wine's sockets are
# made by the server). The client finds the server through the folder under
# /tmp that the prefix names in its file `wineserver`: each run mounts a
# private, empty one there. The prefix build-win/wineprefix is made once.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec unshare --mount --propagation private "$0" --inside "$@"
fi
shift
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-win/wineprefix} WINEDEBUG=-all
dirs=("/tmp/.wine-$(id -u)")
[ -s "$WINEPREFIX/wineserver" ] && dirs+=("/tmp/$(cat "$WINEPREFIX/wineserver")")
for dir in "${dirs[@]}"; do
  mkdir -p -m 700 "$dir"
  mount -t tmpfs -o mode=700 tmpfs "$dir"
done
exec wine "$@"
