#!/usr/bin/env bash
# Runs the README's examples as they are written there, each peer in the
# background as "shell 1", and checks what they print:
#   examples.sh BUILD_DIR
# Runs in a private network namespace (CTest starts it through netns-run.sh).
set -euo pipefail
. "$(dirname "$0")/wait-port.sh"
export PATH=$1:$PATH
work=$1/doc-checks/examples
rm -rf "$work" && mkdir -p "$work" && cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Every program ends by itself when the example works; these bounds end it
# when it does not.
bounded() { timeout 30 "$@"; }
# Receivers left running by a failed check go with the script.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

# Waits (at most 10 s) until the file holds a line matching the pattern.
wait_line() {
    for _ in $(seq 200); do
        grep -qE "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    fail "no line '$2' in $1: $(cat "$1" 2>/dev/null)"
}
# Interrupts a receiver with Ctrl+C's signal and checks its exit code.
interrupt() {
    kill -INT "$1"
    local status=0
    wait "$1" || status=$?
    [ $status -eq 130 ] || fail "interrupted run exits $status"
}

# Byte-exact file transfer, each way.
head -c 1000000 /dev/urandom > data.bin
bounded socat -u -T 2 TCP-LISTEN:5000,reuseaddr CREATE:copy.bin &
wait_port -t 5000
bounded zunnet 127.0.0.1:5000 data.bin < /dev/null > send.out
wait
[ "$(cat send.out)" = "CZunVantrel::Notify_Connected(127.0.0.1:5000)" ] || fail "sender printed: $(cat send.out)"
cmp data.bin copy.bin || fail "sent file differs"
bounded socat -u OPEN:data.bin TCP-LISTEN:5000,reuseaddr &
wait_port -t 5000
bounded zunnet 127.0.0.1:5000 stdin back.bin < /dev/null > /dev/null
wait
cmp data.bin back.bin || fail "received file differs"

# The UDP receiver's echo, IPv4 and IPv6.
for address in 127.0.0.1 ::1; do
    peer=UDP:127.0.0.1:5000
    [ $address = ::1 ] && peer=UDP6:[::1]:5000
    zunnet /udpr 5000 $address > udpr.out &
    receiver=$!
    wait_line udpr.out "^UDP receiver is created on $address:5000$"
    reply=$(echo hello | bounded socat -t 1 - $peer | tr -d '\0')
    [ "$reply" = hello ] || fail "echo from $address: '$reply'"
    wait_line udpr.out "^Recv#1: from $address:[0-9]+: hello$"
    interrupt $receiver
done

# The UDP sender against an echoing socat, beside the multicast sender and
# receiver (the two take ten seconds each).
bounded socat UDP4-LISTEN:5000 PIPE &
echoer=$!
wait_port -u 5000
bounded zunnet /udps 5000 127.0.0.1 > udps.out &
sender=$!
zunnet /mr 127.0.0.1 239.1.2.3 7000 > mr.out &
receiver=$!
wait_line mr.out '^Multicast receiver is created$'
bounded zunnet /ms 127.0.0.1 239.1.2.3 7000 1 > ms.out
wait_line mr.out '^20 datagrams, 171 bytes received$'
grep -q '^Recv#20: Data #20$' mr.out || fail "no Data #20: $(cat mr.out)"
interrupt $receiver
wait $sender || fail "/udps exits $?"
kill $echoer
[ "$(grep -c '^Recv: from 127.0.0.1:5000: Data #' udps.out)" = 20 ] || fail "echoes: $(cat udps.out)"

# The proxy relays to Port+1, where a quiet receiver counts the copies.
zunnet /mrc 127.0.0.1 239.1.2.3 7001 > mrc.out &
receiver=$!
zunnet /mp 127.0.0.1 239.1.2.3 7000 > mp.out &
proxy=$!
wait_line mrc.out '^Multicast receiver is created$'
wait_line mp.out 'is created for port 7002$'
bounded zunnet /ms 127.0.0.1 239.1.2.3 7000 1 > /dev/null
wait_line mrc.out '^20 datagrams, 171 bytes received$'
wait_line mp.out '^recv 20 datagrams, 171 bytes; sent 40 datagrams$'
interrupt $receiver
interrupt $proxy

# The failure check finds a refused connection although the exit code is 0.
status=0
bounded zunnet 127.0.0.1:5000 data.bin copy.bin < /dev/null > run.log || status=$?
[ $status -eq 0 ] && grep -qE '^Error:|Notify_Error' run.log || fail "check missed: $status $(cat run.log)"
echo "every example ran as written"
