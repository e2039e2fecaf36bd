#!/bin/sh
# Runs one fuzz target briefly as a test: a fresh working corpus, the
# generated seeds read only, a private temporary folder.
#   run_fuzz_target.sh TARGET CORPUS SEEDS SECONDS
set -eu
target=$1 corpus=$2 seeds=$3 seconds=$4
rm -rf "$corpus"
mkdir -p "$corpus"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
TMPDIR=$scratch "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$corpus/" "$corpus" "$seeds"
