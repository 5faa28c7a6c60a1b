#!/usr/bin/env bash
# Checks of what a user gets besides the executable:
#   checks.sh manpage|manpage-claims|install|package|completion|test-command|plain-build SOURCE_DIR BUILD_DIR
set -euo pipefail
check=$1 src=$2 build=$3
work=$build/doc-checks/$check
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The mode words, blank-separated, as the tool lists them in the line for a
# word that names no mode.
mode_words() {
    local words
    words=$("$build/zunnet" / 2>&1 >/dev/null | sed -nE 's/.* names no mode \((.*)\); nothing to do\r?$/\1/p')
    [ -n "$words" ] || fail "the tool lists no mode words"
    echo "${words//, / }"
}

case $check in
manpage)
    # groff prints nothing for a page without warnings.
    out=$(groff -man -ww -z "$src/doc/zunnet.1" 2>&1)
    [ -z "$out" ] || fail "groff warns: $out"
    text=$(groff -man -Tascii -P-bcou "$src/doc/zunnet.1" 2>/dev/null)
    for section in SYNOPSIS MODES "EXIT STATUS" DIAGNOSTICS EXAMPLES BUGS; do
        grep -q "^$section" <<<"$text" || fail "no section $section"
    done
    ;;
manpage-claims)
    # What the page says the tool does, against the tool: every exit status,
    # every DIAGNOSTICS entry (the line as printed) and the key codes. Runs in
    # a network namespace of its own (CTest starts it through netns-run.sh).
    zunnet=$build/zunnet page=$src/doc/zunnet.1
    cd "$work"
    trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
    # The page's text with its escapes resolved, on one line.
    plain() { sed -E 's/\\%//g; s/\\-/-/g; s/\\e/\\/g' "$page"; }
    # The tags (the line after .TP) of a section, without the font request.
    tags() {
        plain | awk -v sec="$1" '/^\.SH/ {on = ($0 == ".SH " sec)} on && prev == ".TP" {print} {prev = $0}' |
            sed -E 's/^\.BR? //'
    }
    . "$src/doc/wait-port.sh"
    # Runs the tool with a bound; sets out (stdout and stderr) and status.
    run() { status=0; out=$(timeout 20 "$@" 2>&1 </dev/null) || status=$?; }
    signalled() {  # the status of a receiver stopped by signal $1
        "$zunnet" /udpr 5000 127.0.0.1 >/dev/null &
        wait_port -u 5000
        kill -"$1" $!
        status=0 && wait $! || status=$?
    }

    synopsis=$(plain | awk '/^\.SH/ {on = ($0 == ".SH SYNOPSIS")} on')
    for word in $(mode_words); do
        grep -qwF -- "$word" <<<"$synopsis" || fail "the SYNOPSIS does not name the mode $word"
    done

    # "130, 143" is two statuses.
    for code in $(tags 'EXIT STATUS' | tr -d '",'); do
        case $code in
        0) run "$zunnet" /xyz ;;
        2) run "$zunnet" 127.0.0.1 5000 ;;
        3)
            # No thread to be had: the start-up's first thread fails. A
            # sanitizer's run-time needs threads of its own under that limit.
            if grep -qE '^ZUN_(SANITIZE|TSAN):BOOL=ON' "$build/CMakeCache.txt"; then
                echo "exit status 3: not reproduced in a sanitizer tree"
                continue
            fi
            run setpriv --reuid=nobody --regid=nogroup --clear-groups prlimit --nproc=1 "$zunnet" /xyz ;;
        4) run "$zunnet" ;;
        129) signalled HUP ;;
        130) signalled INT ;;
        143) signalled TERM ;;
        *) fail "exit status $code: the page has it, this check does not reproduce it yet" ;;
        esac
        [ "$status" = "$code" ] || fail "exit status $code: the run for it ends with $status ($out)"
    done

    while IFS= read -r line; do
        case $line in
        'catch(...)') run "$zunnet" 127.0.0.1 5000 ;;
        *WSAHOST_NOT_FOUND*)
            # Only the hosts file is asked: the name is surely not found.
            echo 'hosts: files' >nsswitch.conf
            run unshare --mount --propagation private sh -c \
                'mount --bind nsswitch.conf /etc/nsswitch.conf && exec "$0" no.such.host' "$zunnet" ;;
        *WSAECONNREFUSED*) run "$zunnet" 127.0.0.1:5000 ;;
        *WSAENETUNREACH*) run "$zunnet" 192.0.2.1 ;;
        *WSAEADDRINUSE*)
            "$zunnet" /udpr 5000 127.0.0.1 >/dev/null &
            wait_port -u 5000
            run "$zunnet" /udpr 5000 127.0.0.1
            kill $! && wait $! || true ;;
        *IP_ADD_MEMBERSHIP*WSAEADDRNOTAVAIL*) run "$zunnet" /mrc 10.9.9.9 239.1.2.3 7000 ;;
        *IP_ADD_MEMBERSHIP*WSAEINVAL*) run "$zunnet" /mrc 127.0.0.1 10.1.2.3 7000 ;;
        *IP_MULTICAST_IF*WSAEADDRNOTAVAIL*) run "$zunnet" /ms 10.9.9.9 239.1.2.3 7000 ;;
        *IP_MULTICAST_TTL*WSAEINVAL*) run "$zunnet" /ms 127.0.0.1 239.1.2.3 7000 300 ;;
        *WSAECONNRESET*)
            # A peer killed with a zero linger time aborts the connection.
            socat TCP-LISTEN:5000,reuseaddr,linger=0 SYSTEM:'sleep 5' &
            peer=$!
            wait_port -t 5000
            timeout 20 "$zunnet" 127.0.0.1:5000 >reset.out 2>&1 </dev/null &
            for _ in $(seq 200); do grep -q Notify_Connected reset.out && break; sleep 0.05; done
            { kill -KILL $peer && wait $peer; } 2>/dev/null || true
            wait $! || true
            out=$(cat reset.out) ;;
        *) fail "DIAGNOSTICS entry '$line': this check does not reproduce it yet" ;;
        esac
        grep -qxF -- "$line" <<<"$out" || fail "DIAGNOSTICS entry '$line': the run for it prints: $out"
    done < <(tags DIAGNOSTICS)

    # Keys typed into a real terminal (tmux), as the bytes the peer gets.
    text=$(plain | tr '\n' ' ')
    for claim in 'Ctrl+S (19)' 'Ctrl+H (8)' 'Ctrl+Z (26)' 'Ctrl+\ (28)' 'The Backspace key sends 8' \
                 'Enter sends CR LF (the bytes 13 and 10)'; do
        grep -qF -- "$claim" <<<"$text" || fail "the page no longer says '$claim'"
    done
    socat -u TCP-LISTEN:5000,reuseaddr CREATE:keys.bin &
    wait_port -t 5000
    tmux=(tmux -L "zunnet-claims-$$" -f /dev/null)
    "${tmux[@]}" new-session -d -x 120 -y 20 "$zunnet 127.0.0.1:5000 > pane.out"
    for _ in $(seq 200); do grep -q Notify_Connected pane.out 2>/dev/null && break; sleep 0.05; done
    "${tmux[@]}" send-keys C-s C-h C-z 'C-\' BSpace Enter
    for _ in $(seq 200); do [ "$(stat -c %s keys.bin 2>/dev/null)" = 7 ] && break; sleep 0.05; done
    "${tmux[@]}" send-keys C-c
    keys=$(od -An -tu1 keys.bin | xargs)
    "${tmux[@]}" kill-server 2>/dev/null || true
    [ "$keys" = "19 8 26 28 8 13 10" ] || fail "Ctrl+S, Ctrl+H, Ctrl+Z, Ctrl+\\, Backspace, Enter send: $keys"
    ;;
install)
    DESTDIR=$work cmake --install "$build" --prefix /usr >/dev/null
    for f in usr/bin/zunnet usr/share/man/man1/zunnet.1.gz usr/share/bash-completion/completions/zunnet \
             usr/share/doc/zunnet/copyright usr/share/doc/zunnet/changelog.gz; do
        [ -f "$work/$f" ] || fail "not installed: $f"
    done
    status=0
    "$work/usr/bin/zunnet" >"$work/usage" || status=$?
    [ $status -eq 4 ] || fail "installed zunnet without arguments exits $status, not 4"
    grep -q '^usage: .*zunnet Server\[:Port\] filein fileout$' "$work/usage" || fail "no usage line"
    ;;
package)
    # The Debian package as the README builds it, checked by lintian; its
    # warnings are shown, its errors fail the check.
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
        fail "cpack: $(cat "$work/cpack.log")"
    deb=$(ls "$work"/zunnet_*.deb)
    report=$(lintian --no-tag-display-limit "$deb" 2>&1) || true
    echo "$report"
    ! grep -q '^E:' <<<"$report" || fail "lintian errors in $deb"
    dpkg-deb -c "$deb" | grep -q ' ./usr/share/man/man1/zunnet.1.gz$' || fail "no compressed manual page"
    ;;
completion)
    # The completion offers the mode words that the tool lists. Runs in a
    # network namespace of its own, for the tool (CTest starts it through
    # netns-run.sh).
    modes=$(mode_words)
    grep -qF "compgen -W '$modes'" "$src/doc/zunnet.bash-completion" ||
        fail "the completion does not offer the tool's mode words: $modes"
    # Typed into a real bash through tmux, so that readline splits the words
    # as it does for a user (at ':' too). One Tab completes a single match
    # and lists several.
    # shellcheck source=zunnet.bash-completion
    source "$src/doc/zunnet.bash-completion"
    complete -p zunnet | grep -q -- '-F _zunnet' || fail "not registered"
    cd "$work" && touch data.bin dump.out
    tmux=(tmux -L "zunnet-completion-$$" -f /dev/null)
    trap '"${tmux[@]}" kill-server 2>/dev/null || true' EXIT
    "${tmux[@]}" new-session -d -x 160 -y 20 "env -i TERM=screen HOME=$work bash --norc --noprofile"
    "${tmux[@]}" send-keys -l "PS1='$ '; bind 'set show-all-if-ambiguous on'; source $src/doc/zunnet.bash-completion"
    "${tmux[@]}" send-keys Enter
    # The screen, blanks squeezed, after typing $1, Tab and a % on a cleared
    # screen: the % shows that readline is done with the Tab.
    screen() { "${tmux[@]}" capture-pane -p | sed '/^$/d' | tr -s ' '; }
    tab() {
        local want=$2 got
        "${tmux[@]}" send-keys C-u C-l
        "${tmux[@]}" send-keys -l "$1"
        "${tmux[@]}" send-keys Tab
        "${tmux[@]}" send-keys -l %
        for _ in $(seq 50); do
            got=$(screen)
            [ "$got" = "$want" ] && return 0
            sleep 0.1
        done
        fail "after '$1' and Tab the screen shows:
$got
instead of:
$want"
    }
    # The words that begin with $1, as readline lists them (sorted, on one line).
    listed() { tr ' ' '\n' <<<"$modes" | grep -- "^$1" | LC_ALL=C sort | xargs; }
    # Their longest common beginning, to which one Tab completes.
    common() {
        local words common
        read -ra words <<<"$(listed "$1")"
        common=${words[0]}
        for word in "${words[@]}"; do
            while [[ $word != "$common"* ]]; do common=${common%?}; done
        done
        echo "$common"
    }
    tab "zunnet /" "\$ zunnet /"$'\n'"$(listed /)"$'\n'"\$ zunnet $(common /)%"
    tab "zunnet /ud" "\$ zunnet /ud"$'\n'"$(listed /ud)"$'\n'"\$ zunnet $(common /ud)%"
    tab "zunnet 127.0.0.1:5000 da" '$ zunnet 127.0.0.1:5000 data.bin %'
    tab "zunnet 127.0.0.1:5000 d" $'$ zunnet 127.0.0.1:5000 d\ndata.bin dump.out\n$ zunnet 127.0.0.1:5000 d%'
    tab "zunnet 127.0.0.1:5000 st" '$ zunnet 127.0.0.1:5000 stdin %'
    tab "zunnet 127.0.0.1:5000 data.bin du" '$ zunnet 127.0.0.1:5000 data.bin dump.out %'
    tab "zunnet 127.0.0.1:5000 stdin st" '$ zunnet 127.0.0.1:5000 stdin stdout %'
    tab "zunnet host:23 data.bin dump.out d" '$ zunnet host:23 data.bin dump.out d%'
    tab "zunnet /udpr d" '$ zunnet /udpr d%'
    ;;
test-command)
    # A user who may not make network namespaces hears so at once, before
    # anything is installed or built.
    status=0
    timeout 20 setpriv --reuid=nobody --regid=nogroup --clear-groups "$src/scripts/test.sh" >"$work/out" 2>&1 || status=$?
    [ $status -eq 1 ] || fail "scripts/test.sh as nobody exits $status, not 1: $(cat "$work/out")"
    [ "$(cat "$work/out")" = "scripts/test.sh: cannot make a network namespace ('unshare --net --mount' failed); the tests need one: run this as root" ] ||
        fail "scripts/test.sh as nobody says: $(cat "$work/out")"
    ;;
plain-build)
    # A machine without GoogleTest and Google Benchmark configures the tool
    # alone; asking for the tests there is an error, not a silent skip.
    missing=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
    cmake -S "$src" -B "$work/plain" "${missing[@]}" >"$work/plain.log" 2>&1 || fail "plain configure: $(cat "$work/plain.log")"
    grep -q 'tests OFF, benchmarks OFF' "$work/plain.log" || fail "tests or benchmarks on: $(cat "$work/plain.log")"
    grep -q '^build zunnet:' "$work/plain/build.ninja" 2>/dev/null || grep -q '^zunnet:' "$work/plain/Makefile" ||
        fail "no zunnet target"
    if cmake -S "$src" -B "$work/asked" "${missing[@]}" -DZUN_TESTS=ON >"$work/asked.log" 2>&1; then
        fail "ZUN_TESTS=ON configured without GoogleTest"
    fi
    grep -q GTest "$work/asked.log" || fail "no word of GoogleTest: $(cat "$work/asked.log")"
    ;;
*)
    fail "no check $check"
    ;;
esac
