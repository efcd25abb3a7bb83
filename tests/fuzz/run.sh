#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a number of seconds each, all
# at once, starting from the seed corpora. New inputs go to a corpus folder in
# the build; crashes to BUILD/crashes/ (copy them into tests/fuzz/corpus/ to
# keep them as regression inputs). Prints executions and results per target.
set -uo pipefail
build=${1:?usage: run.sh BUILD_DIR SECONDS}
seconds=${2:-60}
list="$build/fuzz_targets.txt"
[ -s "$list" ] || { echo "fuzz: no targets listed in $list" >&2; exit 2; }
mkdir -p "$build/crashes" "$build/fuzz-logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
names=()
while read -r name seeds; do
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  "$build/bin/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$build/crashes/$name-" "$work" "$seeds" \
    >"$build/fuzz-logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done <"$list"

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  log="$build/fuzz-logs/$name.log"
  execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  secs=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
  printf 'fuzz %-28s %-6s executions=%s per_second=%s\n' "$name" "$status" "${execs:-?}" "${secs:-?}"
  if [ "$status" = FAILED ]; then tail -n 40 "$log"; fi
done
exit $failed
