#!/usr/bin/env bash
# Checks of what a user gets besides the executable:
#   checks.sh manpage|install|package|completion|test-command|plain-build SOURCE_DIR BUILD_DIR
set -euo pipefail
check=$1 src=$2 build=$3
work=$build/doc-checks/$check
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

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
    tab "zunnet /" $'$ zunnet /\n/mp /mr /mrc /ms /udpr /udps\n$ zunnet /%'
    tab "zunnet /ud" $'$ zunnet /ud\n/udpr /udps\n$ zunnet /udp%'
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
