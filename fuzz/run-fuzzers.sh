#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build, JOBS at a time, each for SECONDS, and prints for each what
# libFuzzer said at the end: executions, executions per second, coverage, and whether it failed.
#   fuzz/run-fuzzers.sh BUILD SECONDS JOBS [TARGET...]   (no TARGET: all the build has)
# Each target grows its corpus in fuzz/corpus-<target> from the seeds in fuzz/seeds/<target>; an
# input that fails lands in fuzz/crash-<target>-<kind>-<hash>, the log in BUILD/fuzz/<target>.log.
set -u
build=$1 seconds=$2 jobs=$3
shift 3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir" || exit 1
if [ $# -eq 0 ]; then
  set -- $(cat "$build/fuzz/targets.txt")
fi

# Longest inputs: enough for every path of the target; longer ones only run slower. A screen image
# is 4007 bytes and its text form about 10 KB, so those keep libFuzzer's choice (from the seeds).
max_len() {
  case $1 in
    bank_file) echo 2600 ;;  # twelve records
    game) echo 1024 ;;  # a few games' worth of keys and a small replaced file or two
    *) echo 0 ;;
  esac
}

run_one() {
  target=$1
  mkdir -p "fuzz/corpus-$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2560 -timeout=25 \
    -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="fuzz/crash-$target-" \
    "fuzz/corpus-$target" "fuzz/seeds/$target" >"$build/fuzz/$target.log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$target.log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/fuzz/$target.log")
  cov=$(grep -o 'cov: [0-9]*' "$build/fuzz/$target.log" | tail -n 1)
  ft=$(grep -o 'ft: [0-9]*' "$build/fuzz/$target.log" | tail -n 1)
  corpus=$(ls "fuzz/corpus-$target" | wc -l)
  if [ "$status" -eq 0 ]; then verdict=clean; else verdict="FAILED (status $status)"; fi
  printf '%-16s %s: %s executions, %s/s, %s, %s, corpus %s\n' "$target" "$verdict" \
    "${runs:-?}" "${speed:-?}" "${cov:-cov: ?}" "${ft:-ft: ?}" "$corpus"
  [ "$status" -eq 0 ]
}

failed=0
running=0
for target in "$@"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
for pid in $(jobs -p); do
  wait "$pid" || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "A target failed: see its log and the fuzz/crash-* inputs." >&2
fi
exit "$failed"
