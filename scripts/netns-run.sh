#!/usr/bin/env bash
# Runs a command inside a private network namespace of its own: loopback up and
# multicast routed on loopback, nothing reachable outside it.
set -euo pipefail
if [ "${ZUN_IN_NETNS:-}" != 1 ]; then
  exec unshare --net --mount --propagation private env ZUN_IN_NETNS=1 "$0" "$@"
fi
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
# Named namespaces made by two-host tests live here, private to this run.
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns
exec "$@"
