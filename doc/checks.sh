#!/usr/bin/env bash
# Checks of what a user gets besides the executable:
#   checks.sh manpage|install|completion|plain-build SOURCE_DIR BUILD_DIR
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
    for f in usr/bin/zunnet usr/share/man/man1/zunnet.1 usr/share/bash-completion/completions/zunnet; do
        [ -f "$work/$f" ] || fail "not installed: $f"
    done
    status=0
    "$work/usr/bin/zunnet" >"$work/usage" || status=$?
    [ $status -eq 4 ] || fail "installed zunnet without arguments exits $status, not 4"
    grep -q '^usage: .*zunnet Server\[:Port\] filein fileout$' "$work/usage" || fail "no usage line"
    ;;
completion)
    # shellcheck source=zunnet.bash-completion
    source "$src/doc/zunnet.bash-completion"
    complete -p zunnet | grep -q -- '-F _zunnet' || fail "not registered"
    cd "$work" && touch data.bin dump.out
    offers() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zunnet 2>/dev/null; echo "${COMPREPLY[*]}"; }
    [ "$(offers zunnet /)" = "/udps /udpr /ms /mr /mrc /mp" ] || fail "modes: $(offers zunnet /)"
    [ "$(offers zunnet /m)" = "/ms /mr /mrc /mp" ] || fail "modes /m: $(offers zunnet /m)"
    [ "$(offers zunnet host:23 d)" = "data.bin dump.out" ] || fail "filein: $(offers zunnet host:23 d)"
    [ "$(offers zunnet host:23 data.bin du)" = "dump.out" ] || fail "fileout: $(offers zunnet host:23 data.bin du)"
    [ -z "$(offers zunnet host:23 a b d)" ] || fail "offers past fileout"
    [ -z "$(offers zunnet /udpr d)" ] || fail "offers files to a datagram mode"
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
