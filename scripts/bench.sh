#!/usr/bin/env bash
# Measures the tool against widely used peers (socat) and minimal baselines,
# side by side in the same run, inside a private network namespace, and
# prints one table: each scenario's medians over several rounds and the
# ratios, then how one registry's echo rate falls with the sockets it holds.
# scripts/bench.sh --micro also runs the micro-benchmarks of bench/.
# scripts/bench.sh --compare REV [PROGRAM...] builds REV beside the working
# tree and runs the side-by-side and scale benchmarks (or the named ones) for
# both, alternately, so that a change is measured against its base on the
# same machine in one run; it prints both tables.
# Takes about four minutes (twice that to compare); the machine should be
# otherwise idle.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
side_by_side=(TerminalBench UdpReceiverBench MulticastBench FootprintBench)
scale=(RegistryScaleBench)
micro=(BaseBench FormatBench UnivHashBench TimerHeapBench EventLoopBench PlatformUdpBench ShaperBench)
programs=("${side_by_side[@]}" "${scale[@]}")
compare=
case "${1:-}" in
  --micro) programs+=("${micro[@]}") ;;
  --compare)
    compare=${2:?"usage: scripts/bench.sh --compare REV [PROGRAM...]"}
    shift 2
    [ $# -gt 0 ] && programs=("$@")
    ;;
esac

# Builds the tool and the benchmarks of source tree $1 into $2.
build() {
  cmake -S "$1" -B "$2" -G Ninja -DZUN_WERROR=ON >/dev/null
  cmake --build "$2" -j "$(nproc)" --target zunnet "${programs[@]}" >/dev/null
}

# Runs benchmark $1 of build tree $2, its reports into $2/bench-results.
run() {
  local flags=()
  # The micro-benchmarks' figures settle in a tenth of a second each.
  [[ " ${micro[*]} " == *" $1 "* ]] && flags=(--benchmark_min_time=0.1)
  echo "running $1${compare:+ ($2)}"
  scripts/netns-run.sh "$2/bench/$1" --benchmark_out="$2/bench-results/$1.json" --benchmark_out_format=json \
    "${flags[@]}" >"$2/bench-results/$1.txt" 2>&1 || { echo "$1 failed:"; tail -n 20 "$2/bench-results/$1.txt"; exit 1; }
}

# The tables of build tree $1.
report() {
  local reports=()
  for p in "${programs[@]}"; do
    [[ " ${side_by_side[*]} " == *" $p "* ]] && reports+=("$1/bench-results/$p.json")
  done
  [ ${#reports[@]} -gt 0 ] && jq -rs -f bench/table.jq "${reports[@]}" | column -t -s $'\t'
  for p in "${programs[@]}"; do
    [[ " ${side_by_side[*]} " == *" $p "* ]] && continue
    # Google Benchmark's own table, without the context lines above it.
    echo; sed -n '/^---/,$p' "$1/bench-results/$p.txt"
  done
}

trees=(build)
if [ -n "$compare" ]; then
  # The base is checked out inside the build area (ignored by git, and under
  # the same root as the working tree, so that a compiler cache shared by
  # worktrees serves it too) and removed again when this ends.
  base=$PWD/build-compare
  rm -rf "$base" && git worktree prune
  git worktree add --detach -q "$base/src" "$compare"
  trap 'git worktree remove --force "$base/src"; rm -rf "$base"' EXIT
  echo "building $compare"
  build "$base/src" "$base/build"
  trees=("$base/build" build)
fi
echo "building the working tree"
build . build
for t in "${trees[@]}"; do rm -rf "$t/bench-results" && mkdir -p "$t/bench-results"; done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
round=0
for p in "${programs[@]}"; do
  # Alternated: each tree runs first for every other benchmark.
  order=("${trees[@]}")
  [ $((round++ % 2)) -eq 1 ] && order=("${trees[@]:1}" "${trees[0]}")
  for t in "${order[@]}"; do run "$p" "$t"; done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
for t in "${trees[@]}"; do
  echo
  [ -n "$compare" ] && echo "== $([ "$t" = build ] && echo "working tree" || echo "$compare")"
  report "$t"
done
exit 0
