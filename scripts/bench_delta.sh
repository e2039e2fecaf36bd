#!/usr/bin/env bash
# Differential upgrade benchmark: version 1 of a package of ITEMS items
# (default 2,007, SIZE_MB in all, default 32) installed, then the upgrade
# to version 2 through the install job (from its start to "succeed") from
# the loopback HTTPS server on a link capped at CAP_MB (default 4) MB/s per
# connection, side by side in each round: fetching only the changed entries
# (the manifest names the entries file) against the full upgrade (it does
# not). Two versions 2: one that changes 10 % of the items' bytes, one that
# changes every item. Prints each round and the medians
# (scripts/ratio_summary.py) of:
#  - bytes on the wire (manifest, signature, entries file, ranges) / the
#    package, 10 % changed (goal 0.15 or less);
#  - click to finish, differential / full, 10 % changed (goal 0.25 or less);
#  - the same for every item changed (goal 1.02 or less: the upgrade falls
#    back to the whole package, and trying costs only the entries file).
#
#   scripts/bench_delta.sh              # uses build/linux
#   BUILD_DIR=... ITEMS=2007 SIZE_MB=32 CAP_MB=4 ROUNDS=3 scripts/bench_delta.sh
#   BENCH_LOGS=FOLDER keeps the support log of each version's last upgrades there
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
items=${ITEMS:-2007}
size_mb=${SIZE_MB:-32}
cap_mb=${CAP_MB:-4}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset linux >/dev/null)
fi
cmake --build "$build" --target install_bench_delta -j2 >/dev/null
sign_text=$(sed -n 's/^set(PROFILE_SIGN_TEXT "\(.*\)")$/\1/p' "$build/generated/profile_values.cmake")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Three versions of incompressible files of varied sizes: v2 rewrites
# files that hold 10 % of the bytes, v3 every file.
"$python" - "$work" "$items" "$size_mb" <<'PY'
import os, random, sys
work, items, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) * 1024 * 1024
rng = random.Random(7)
weights = [rng.uniform(0.2, 1.8) for _ in range(items)]
scale = size / sum(weights)
sizes = [max(1, int(w * scale)) for w in weights]
changed, total, picked = set(), sum(sizes), 0
for i in rng.sample(range(items), items):
    if picked + sizes[i] > total // 10:
        continue
    changed.add(i)
    picked += sizes[i]
for version in (1, 2, 3):
    for i, n in enumerate(sizes):
        path = os.path.join(work, f"v{version}", "data", f"{i % 40:02d}", f"item{i:05d}.bin")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        fresh = version == 3 or (version == 2 and i in changed)
        data = random.Random(i * 10 + (version if fresh else 1)).randbytes(n)
        with open(path, "wb") as f:
            f.write(data)
print(f"{items} items, {total} bytes; version 2 changes {len(changed)} items, {picked} bytes")
PY
for v in 1 2 3; do
  "$python" "$root/scripts/make_package.py" "$work/v$v" "$work/v$v.zip" --method deflate --level 1 --jobs 4 >/dev/null
  rm -rf "$work/v$v"
done

export BENCH_BIN=$build/tests/install/install_bench_delta BENCH_WORK=$work BENCH_ROUNDS=$rounds
export BENCH_RATE=$((cap_mb * 1024 * 1024))
export SUMMARY="$python $root/scripts/ratio_summary.py"
for v in 2 3; do
  BENCH_V=$v "$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" \
    --package-file "$work/v$v.zip" -- bash -c '
set -euo pipefail
# One upgrade from version 1; sets seconds, wire and way.
upgrade() {
  rm -rf "$BENCH_WORK/out"; mkdir -p "$BENCH_WORK/out"
  line=$("$BENCH_BIN" "$BENCH_WORK/v1.zip" "$BENCH_WORK/v$BENCH_V.zip" "$BENCH_WORK/out/" "$1" "$BENCH_RATE")
  grep -q "outcome=succeeded" <<<"$line" || { echo "upgrade failed: $line" >&2; exit 1; }
  seconds=$(sed -n "s/.*seconds=\([0-9.]*\).*/\1/p" <<<"$line")
  wire=$(sed -n "s/.*wire=\([0-9]*\).*/\1/p" <<<"$line")
  package=$(sed -n "s/.*package=\([0-9]*\).*/\1/p" <<<"$line")
  way=$(sed -n "s/.*way=\([a-z]*\).*/\1/p" <<<"$line")
  echo "  $1: $seconds s, $wire bytes on the wire for a package of $package ($way)" >&2
  if [ -n "${BENCH_LOGS:-}" ]; then cp "$BENCH_WORK/out/upgrade.log" "$BENCH_LOGS/v$BENCH_V-$1.log"; fi
}
for round in $(seq 1 "$BENCH_ROUNDS"); do
  echo "version $BENCH_V, round $round, capped at $((BENCH_RATE / 1048576)) MB/s a connection:" >&2
  if [ $((round % 2)) = 1 ]; then upgrade delta; d=$seconds; dw=$wire; upgrade full; f=$seconds
  else upgrade full; f=$seconds; upgrade delta; d=$seconds; dw=$wire; fi
  echo "$d $f $dw $package"
done > "$BENCH_WORK/rounds$BENCH_V.txt"
'
done
echo "load: $(cut -d" " -f1-3 /proc/loadavg)"
awk '{print $3, $4}' "$work/rounds2.txt" | $SUMMARY "bytes on the wire / package, 10 % changed" "<= 0.15"
awk '{print $1, $2}' "$work/rounds2.txt" | $SUMMARY "click to finish differential / full, 10 % changed" "<= 0.25"
awk '{print $1, $2}' "$work/rounds3.txt" | $SUMMARY "click to finish differential / full, every item changed" "<= 1.02"
