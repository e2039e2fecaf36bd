#!/usr/bin/env bash
# Long fuzzing campaign over every fuzz target of the linux-fuzz preset,
# one after the other, each with a lasting corpus of its own
# (build/linux-fuzz/fuzz-corpus/<target>) grown from the generated seeds.
# Prints executions and crashes per target and in all.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET ...]
#
# Default 600 s per target. Runs at the lowest priority (nice 19): the
# machine is shared. Crash inputs land in build/linux-fuzz/fuzz-crashes/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build="$root/build/linux-fuzz"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(item_name_fuzz zip_extract_fuzz skin_package_fuzz skin_xml_fuzz
                                      stat_query_fuzz ini_text_fuzz)

cd "$root"
[ -f "$build/CMakeCache.txt" ] || nice -n 19 cmake --preset linux-fuzz >/dev/null
nice -n 19 cmake --build --preset linux-fuzz >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-campaign.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-crashes"
total_runs=0 total_crashes=0
printf "%-20s %14s %8s %10s\n" target executions crashes seconds
for target in "${targets[@]}"; do
  exe="$build/tests/fuzz/$target"
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus" "$work/$target"
  start=$(date +%s)
  runs=0 crashes=0 round=0
  # One process at a time, in process (fork mode restarts its jobs too
  # often to be fast); a finding ends the process, and the next one goes on
  # with the time left, so one crash does not end the campaign.
  while left=$((seconds - ($(date +%s) - start))); [ "$left" -gt 0 ]; do
    round=$((round + 1))
    log="$work/$target.$round.log"
    rc=0
    TMPDIR="$work/$target" nice -n 19 "$exe" -max_total_time="$left" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$target-" \
      "$corpus" "$build/tests/fuzz/seeds/$target" >"$log" 2>&1 || rc=$?
    done_runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
    if [ -z "$done_runs" ]; then  # ended by a finding: its last status line
      done_runs=$(grep -aoE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    fi
    runs=$((runs + ${done_runs:-0}))
    if [ "$rc" != 0 ]; then
      crashes=$((crashes + 1))
      grep -aE 'invariant failed|ERROR: |SUMMARY: |Test unit written' "$log" | head -4 | sed 's/^/  /' >&2
    fi
  done
  printf "%-20s %14d %8d %10d\n" "$target" "$runs" "$crashes" $(( $(date +%s) - start ))
  total_runs=$((total_runs + runs))
  total_crashes=$((total_crashes + crashes))
done
printf "%-20s %14d %8d\n" "all" "$total_runs" "$total_crashes"
