#!/usr/bin/env bash
# The Windows user's download: cpack in build-win gives
# zunnet-<version>-win64.zip, whose folder holds the stripped zunnet.exe, the
# manual as text and the README for Windows; the zunnet.exe unpacked from it
# runs under wine (usage, exit 4). Needs build-win and its wine prefix
# (scripts/test-windows.sh makes both).
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^project(zunnet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=zunnet-$version-win64
rm -f "build-win/$name.zip"
(cd build-win && cpack -G ZIP >/dev/null)
[ -f "build-win/$name.zip" ] || fail "no build-win/$name.zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "build-win/$name.zip" -d "$work"
for f in zunnet.exe zunnet.txt README.txt; do
  [ -f "$work/$name/$f" ] || fail "$name.zip holds no $name/$f"
done
! x86_64-w64-mingw32-objdump -h "$work/$name/zunnet.exe" | grep -q '\.debug_' || fail "zunnet.exe is not stripped"
grep -q '^EXIT STATUS' "$work/$name/zunnet.txt" || fail "zunnet.txt is no manual"
for means in '< NUL' 'fc /b' 'netstat -ano -p udp' 'route print' 'Firewall' 'Consolas' '65001'; do
  grep -q "$means" "$work/$name/README.txt" || fail "README.txt does not mention $means"
done
status=0
scripts/wine-run.sh "$work/$name/zunnet.exe" >"$work/usage" </dev/null || status=$?
[ $status -eq 4 ] || fail "the unpacked zunnet.exe without arguments exits $status, not 4"
grep -q '^usage: .*zunnet.exe Server\[:Port\] filein fileout' "$work/usage" || fail "no usage line: $(head -c 300 "$work/usage")"
echo "$name.zip: zunnet.exe (stripped, runs), zunnet.txt, README.txt"
