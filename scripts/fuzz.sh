#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, ASan+UBSan) and runs each
# for a bounded time from its committed seeds: scripts/fuzz.sh [seconds each].
# A crash or a broken property fails the run and leaves the input that caused
# it in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
dir=build-fuzz
cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DZUN_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"
mkdir -p "$dir/artifacts"
status=0
for src in fuzz/*.cpp; do
  target=$(basename "$src" .cpp)
  # New inputs go to the build tree; the committed seeds stay as they are.
  mkdir -p "$dir/work/$target"
  log=$dir/$target.log
  if scripts/netns-run.sh "$dir/$target" -max_total_time="$seconds" -timeout=10 \
      -artifact_prefix="$dir/artifacts/$target-" "$dir/work/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -E '^Done [0-9]+ runs' "$log")"
  else
    echo "fuzz $target: FAILED"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
