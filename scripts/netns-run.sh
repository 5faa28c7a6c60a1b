#!/usr/bin/env bash
# Runs a command inside a private network namespace of its own: loopback up and
# multicast routed on loopback, nothing reachable outside it. Every call makes
# a new namespace, also from inside another one.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec unshare --net --mount --propagation private "$0" --inside "$@"
fi
shift
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
# Named namespaces made by two-host tests live here, private to this run.
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns
exec "$@"
