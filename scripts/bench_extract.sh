#!/usr/bin/env bash
# Extraction benchmark of the installer against `unzip -o` on the same
# archive, and the peak memory of extracting a large package.
#
#   scripts/bench_extract.sh [FILES] [TOTAL_MB] [BIG_MB]
#
# Defaults: 2000 files, 150 MB (goal: ratio installer/unzip <= 1.0), and a
# 1024 MB package for the memory figure (goal: <= 50 MB peak). Builds the
# Linux extract_tool first. Everything happens in a temporary folder that
# is removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-2000}
total_mb=${2:-150}
big_mb=${3:-1024}

cmake --build "$root/build/linux" --target extract_tool -j2 >/dev/null
tool="$root/build/linux/tests/install/extract_tool"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-extract.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Archive contents: half compressible text, half random bytes, like a
# program's mix of resources and binaries.
make_archive() {  # OUT FILES TOTAL_MB
  /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys, zipfile
out, files, total_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = total_mb * 1024 * 1024 // files
rng = random.Random(7)
text = (b"the installer extracts this line again and again\n" * (size // 48 + 1))[:size]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for i in range(files):
        data = text if i % 2 else rng.randbytes(size)
        z.writestr("dir%03d/file%05d.bin" % (i % 100, i), data)
PY
}

best_of_3() {  # prints the best wall time in seconds of the command
  local best=""
  for _ in 1 2 3; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    local start end t
    start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

echo "Making $files files, $total_mb MB ..."
make_archive "$work/bench.zip" "$files" "$total_mb"
ours=$(best_of_3 "$tool" "$work/bench.zip" "$work/out")
theirs=$(best_of_3 unzip -o -q "$work/bench.zip" -d "$work/out")
printf "installer  %8.3f s\nunzip -o   %8.3f s\nratio      %8.3f (goal <= 1.0)\n" \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"

echo "Making a $big_mb MB package ..."
rm -rf "$work/out" "$work/bench.zip"
make_archive "$work/big.zip" 200 "$big_mb"
mkdir -p "$work/out"
peak_kb=$(/usr/bin/time -f "%M" "$tool" "$work/big.zip" "$work/out" 2>&1 >/dev/null | tail -1)
printf "peak memory %6.1f MB for %d MB (goal <= 50 MB)\n" "$(echo "$peak_kb / 1024" | bc -l)" "$big_mb"
