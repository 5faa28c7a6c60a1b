#!/usr/bin/env bash
# Measures the tool against widely used peers (socat) and minimal baselines,
# side by side in the same run, inside a private network namespace, and
# prints one table: each scenario's medians over several rounds and the
# ratios, then how one registry's echo rate falls with the sockets it holds.
# scripts/bench.sh --micro also runs the micro-benchmarks of bench/.
# Takes about four minutes; the machine should be otherwise idle.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
side_by_side=(TerminalBench UdpReceiverBench MulticastBench FootprintBench)
scale=(RegistryScaleBench)
micro=(BaseBench FormatBench UnivHashBench TimerHeapBench EventLoopBench PlatformUdpBench ShaperBench)
programs=("${side_by_side[@]}" "${scale[@]}")
[ "${1:-}" = --micro ] && programs+=("${micro[@]}")
scripts/build.sh build --target zunnet >/dev/null
cmake --build build -j "$(nproc)" --target "${programs[@]}" >/dev/null
out=build/bench-results
rm -rf "$out" && mkdir -p "$out"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for p in "${programs[@]}"; do
  echo "running $p"
  flags=()
  # The micro-benchmarks' figures settle in a tenth of a second each.
  [[ " ${micro[*]} " == *" $p "* ]] && flags=(--benchmark_min_time=0.1)
  scripts/netns-run.sh "build/bench/$p" --benchmark_out="$out/$p.json" --benchmark_out_format=json "${flags[@]}" \
    >"$out/$p.txt" 2>&1 || { echo "$p failed:"; tail -n 20 "$out/$p.txt"; exit 1; }
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
reports=()
for p in "${side_by_side[@]}"; do reports+=("$out/$p.json"); done
jq -rs -f bench/table.jq "${reports[@]}" | column -t -s $'\t'
for p in "${scale[@]}" "${micro[@]}"; do
  # Google Benchmark's own table, without the context lines above it.
  [ -f "$out/$p.txt" ] && { echo; sed -n '/^---/,$p' "$out/$p.txt"; }
done
exit 0
