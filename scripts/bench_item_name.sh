#!/usr/bin/env bash
# Timing of the archive item-name normaliser on 64 KiB hostile names (one
# line per pattern): the time, and its ratio to sixteen times the time of a
# 4 KiB name of the same pattern (goal: about 1.0, linear time; a quadratic
# normaliser shows about 16).
#
#   scripts/bench_item_name.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$root/build/linux" --target item_name_bench -j2 >/dev/null
"$root/build/linux/tests/install/item_name_bench"
