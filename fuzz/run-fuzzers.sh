#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build, JOBS at a time, each for SECONDS, and prints for each what
# libFuzzer said at the end: executions, executions per second, coverage, and whether it failed.
#   fuzz/run-fuzzers.sh BUILD SECONDS JOBS [TARGET...]   (no TARGET: all the build has)
# Each target grows its corpus in fuzz/corpus-<target> from the committed seeds in
# fuzz/seeds/<target> and fuzz/merged/<target>; an input that fails lands in
# fuzz/crash-<target>-<kind>-<hash>, the log in BUILD/fuzz/<target>.log.
#   fuzz/run-fuzzers.sh --merge BUILD [TARGET...]
# makes fuzz/merged/<target> the fewest inputs of the working corpus that reach the code it reaches
# beyond the seeds (edges only, not how often each runs: a corpus small enough to commit).
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir" || exit 1

if [ "${1:-}" = --merge ]; then
  build=$2
  shift 2
  [ $# -gt 0 ] || set -- $(cat "$build/fuzz/targets.txt")
  for target in "$@"; do
    work=$(mktemp -d)
    cp "fuzz/seeds/$target"/* "$work/"
    "$build/fuzz/fuzz_$target" -merge=1 -use_counters=0 -rss_limit_mb=2560 -timeout=25 "$work" \
      $(ls -d "fuzz/merged/$target" "fuzz/corpus-$target" 2>/dev/null) >/dev/null 2>&1 || {
      echo "$target: the merge failed" >&2
      rm -rf "$work"
      exit 1
    }
    for seed in "fuzz/seeds/$target"/*; do rm -f "$work/$(basename "$seed")"; done
    rm -rf "fuzz/merged/$target"
    mkdir -p fuzz/merged
    mv "$work" "fuzz/merged/$target"
    chmod 755 "fuzz/merged/$target"
    echo "$target: $(ls "fuzz/merged/$target" | wc -l) inputs, $(du -sk "fuzz/merged/$target" | cut -f1) KB"
  done
  exit 0
fi

build=$1 seconds=$2 jobs=$3
shift 3
if [ $# -eq 0 ]; then
  set -- $(cat "$build/fuzz/targets.txt")
fi

# Longest inputs: enough for every path of the target; longer ones only run slower. A screen image
# is 4007 bytes and its text form about 10 KB, so those keep libFuzzer's choice (from the seeds).
max_len() {
  case $1 in
    # eight records, the fewest whose letters can be spread evenly or not, and most of a ninth
    bank_file) echo 1846 ;;
    # a few questions in either form (one of them wholly quoted) or three raw records; the longest
    # seed (1527 bytes) stays whole
    bank_text) echo 1600 ;;
    # about ten results, one for each way a result is taken or skipped; the longest seed (2536
    # bytes) stays whole
    opentdb) echo 2600 ;;
    # a team table of a few lines and a few questions; the longest seed stays whole
    cross_check) echo 2600 ;;
    # a header row and a few questions' rows, quoted and not
    bank_csv) echo 2000 ;;
    game) echo 1024 ;;  # a few games' worth of keys and a small replaced file or two
    *) echo 0 ;;
  esac
}

run_one() {
  target=$1
  mkdir -p "fuzz/corpus-$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2560 -timeout=25 \
    -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="fuzz/crash-$target-" \
    "fuzz/corpus-$target" "fuzz/seeds/$target" $(ls -d "fuzz/merged/$target" 2>/dev/null) \
    >"$build/fuzz/$target.log" 2>&1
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
