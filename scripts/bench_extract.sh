#!/usr/bin/env bash
# Extraction benchmark of the installer's extraction (extract_tool) against
# `unzip -o` on the same archive, on two archives:
#   synthetic  FILES files, TOTAL_MB in all, half repeated text and half
#              random bytes;
#   binaries   the machine's own shared libraries (/usr/lib, up to
#              TOTAL_MB), which compress like a real product's programs.
# Both tools run in every round, the order alternating from round to round;
# the figure is the median of the per-round time ratios with their spread
# (goal: 1.0 or less).
#
#   scripts/bench_extract.sh [FILES] [TOTAL_MB] [ROUNDS]
#
# Last, an upgrade's extra commit cost on the synthetic archive.
#
# Defaults: 2000 files, 150 MB, 7 rounds. Builds the Linux extract_tool
# first. Everything happens in a temporary folder removed afterwards. The
# peak memory of an installation is measured by scripts/bench_memory.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-2000}
total_mb=${2:-150}
rounds=${3:-7}
python=/usr/bin/python3

cmake --build "$root/build/linux" --target extract_tool -j2 >/dev/null
tool="$root/build/linux/tests/install/extract_tool"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-extract.XXXXXX")
trap 'rm -rf "$work"' EXIT

make_synthetic() {  # OUT FILES TOTAL_MB
  "$python" "$root/scripts/make_synthetic_package.py" "$1" "$2" "$3"
}

make_binaries() {  # OUT TOTAL_MB: laid out in a folder, packed by the publisher's tool
  "$python" - "$work/binaries" "$2" <<'PY'
import os, shutil, sys
out, limit = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
total, count, seen = 0, 0, set()
for folder, dirs, names in sorted(os.walk("/usr/lib")):
    dirs.sort()
    for name in sorted(names):
        path = os.path.join(folder, name)
        if ".so" not in name or os.path.islink(path) or not os.path.isfile(path):
            continue
        size = os.path.getsize(path)
        rel = os.path.relpath(path, "/usr/lib")
        if size < 4096 or total + size > limit or rel.casefold() in seen:
            continue
        seen.add(rel.casefold())
        os.makedirs(os.path.join(out, os.path.dirname(rel)), exist_ok=True)
        shutil.copy2(path, os.path.join(out, rel))
        total += size
        count += 1
print(f"{count} shared libraries, {total / 1048576:.0f} MB", file=sys.stderr)
PY
  "$python" "$root/scripts/make_package.py" "$work/binaries" "$1" --method deflate --level 6 --jobs 4
  rm -rf "$work/binaries"
}

seconds_of() {  # runs the command into a fresh folder; prints its wall time
  rm -rf "$work/out"
  mkdir -p "$work/out"
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc -l
}

compare() {  # LABEL ARCHIVE
  local label=$1 archive=$2 ours theirs
  echo "$label: $(du -m "$archive" | cut -f1) MB archive; load $(cut -d' ' -f1-3 /proc/loadavg)"
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) = 1 ]; then
      ours=$(seconds_of "$tool" "$archive" "$work/out")
      theirs=$(seconds_of unzip -o -q "$archive" -d "$work/out")
    else
      theirs=$(seconds_of unzip -o -q "$archive" -d "$work/out")
      ours=$(seconds_of "$tool" "$archive" "$work/out")
    fi
    echo "  round $round: installer $ours s, unzip -o $theirs s" >&2
    echo "$ours $theirs"
  done | "$python" "$root/scripts/ratio_summary.py" "$label installer/unzip time" "<= 1.0"
}

echo "Making the archives ..."
make_synthetic "$work/synthetic.zip" "$files" "$total_mb"
make_binaries "$work/binaries.zip" "$total_mb"
compare "synthetic ($files files)" "$work/synthetic.zip"
compare "shared libraries" "$work/binaries.zip"

# An upgrade's extra cost: the same archive installed the way the job does
# it (staged, then committed by renames), then again over itself, so every
# file is moved to a backup and its new copy moved in; the figure is the
# commit's time against the staging (extraction) time of that run.
echo "upgrade over the synthetic archive ($files files): commit (renames) / staging"
for round in $(seq 1 "$rounds"); do
  rm -rf "$work/up"
  line=$("$tool" "$work/synthetic.zip" "$work/up" --upgrade)
  echo "  round $round: $line" >&2
  echo "$line" | sed -E 's/.*staged in ([0-9.]+) s, commit ([0-9.]+) s.*/\2 \1/'
done | "$python" "$root/scripts/ratio_summary.py" "upgrade commit/staging time" "(reported)"
