# Sourced by the doc checks: waits (at most 10 s) until a socket listens on
# the port (-t TCP, -u UDP); the caller's fail() reports a timeout.
wait_port() {
    for _ in $(seq 200); do
        [ -n "$(ss -Hln "$1" "sport = :$2")" ] && return 0
        sleep 0.05
    done
    fail "nothing listens on $2"
}
