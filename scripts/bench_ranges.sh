#!/usr/bin/env bash
# Parallel ranges benchmark: a package of SIZE_MB (default 33) installed
# through the install job (download, streaming extraction, commit: what a
# silent install does from its start to "succeed") from the loopback HTTPS
# server, in alternating order within each round:
#  - on a link capped at CAP_MB (default 4) MB/s per connection, with up to
#    four connections against the curl command-line tool downloading the
#    same package under the same cap (goal: median ratio 0.40 or less),
#    ROUNDS rounds (default 5);
#  - on an uncapped link, four connections against one (goal: median ratio
#    1.05 or less), UNCAPPED_ROUNDS rounds (default 21: a round takes
#    about 0.3 s, where a few milliseconds of noise are several percent).
# Prints each round and the medians of the per-round time ratios with their
# spread (scripts/ratio_summary.py), and the bytes the server sent against
# the package's size (a split download's first connection is closed where
# the pieces begin, so what it had under way is sent beyond the package).
#
#   scripts/bench_ranges.sh              # uses build/linux
#   BUILD_DIR=... SIZE_MB=33 CAP_MB=4 ROUNDS=5 UNCAPPED_ROUNDS=21 scripts/bench_ranges.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
size_mb=${SIZE_MB:-33}
cap_mb=${CAP_MB:-4}
rounds=${ROUNDS:-5}
uncapped_rounds=${UNCAPPED_ROUNDS:-21}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset linux >/dev/null)
fi
cmake --build "$build" --target install_bench_ranges -j2 >/dev/null
sign_text=$(sed -n 's/^set(PROFILE_SIGN_TEXT "\(.*\)")$/\1/p' "$build/generated/profile_values.cmake")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A package of incompressible files (stored, so its size is the files'),
# laid out in a folder and packed by the publisher's tool.
"$python" - "$work/package" "$size_mb" <<'PY'
import os, sys
folder, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
os.makedirs(os.path.join(folder, "data"))
done, i = 0, 0
while done < size:
    n = min(4 * 1024 * 1024, size - done)
    with open(os.path.join(folder, "data", "part%03d.bin" % i), "wb") as f:
        f.write(os.urandom(n))
    done, i = done + n, i + 1
PY
"$python" "$root/scripts/make_package.py" "$work/package" "$work/package.zip" --method deflate --level 1 --jobs 4
rm -rf "$work/package"

export BENCH_BIN=$build/tests/install/install_bench_ranges BENCH_WORK=$work BENCH_ROUNDS=$rounds
export BENCH_UNCAPPED_ROUNDS=$uncapped_rounds
export BENCH_RATE=$((cap_mb * 1024 * 1024)) BENCH_PACKAGE=$work/package.zip
export SUMMARY="$python $root/scripts/ratio_summary.py"
exec "$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" \
  --package-file "$work/package.zip" -- bash -c '
set -euo pipefail
base="https://127.0.0.1:$INSTALLER_LOOPBACK_HTTPS_PORT"
control() { curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o /dev/null "$base/_control?reset=1&rate=$1"; }
# One install with up to $1 connections; sets seconds and checks its bytes.
install() {
  control "$2"
  rm -rf "$BENCH_WORK/out"; mkdir -p "$BENCH_WORK/out"
  line=$("$BENCH_BIN" "$BENCH_PACKAGE" "$BENCH_WORK/out/" "$1")
  seconds=$(sed -n "s/.*seconds=\([0-9.]*\).*/\1/p" <<<"$line")
  sent=$(sed -n "s/.*bytes_sent=\([0-9]*\).*/\1/p" <<<"$line")
  package=$(sed -n "s/.*package=\([0-9]*\).*/\1/p" <<<"$line")
  requests=$(sed -n "s/.*requests=\([0-9]*\).*/\1/p" <<<"$line")
  grep -q "outcome=succeeded" <<<"$line" || { echo "install failed: $line" >&2; exit 1; }
  echo "  $1 connection(s): $seconds s, $sent bytes sent for $package, $requests requests" >&2
  [ "$sent" = "$package" ] || echo "  bytes sent beyond the package: $((sent - package))" >&2
}
curl_run() {
  control "$BENCH_RATE"
  curl_seconds=$(curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o "$BENCH_WORK/curl.zip" \
                      -w "%{time_total}" "$base/dl/tazel/package.zip")
  cmp -s "$BENCH_WORK/curl.zip" "$BENCH_PACKAGE" || { echo "curl download differs" >&2; exit 1; }
  rm -f "$BENCH_WORK/curl.zip"
  echo "  curl: $curl_seconds s" >&2
}
echo "package: $(($(stat -c %s "$BENCH_PACKAGE") / 1048576)) MB over loopback HTTPS; load: $(cut -d" " -f1-3 /proc/loadavg)"
for round in $(seq 1 "$BENCH_ROUNDS"); do
  echo "round $round, capped at $((BENCH_RATE / 1048576)) MB/s a connection:" >&2
  if [ $((round % 2)) = 1 ]; then install 4 "$BENCH_RATE"; ours=$seconds; curl_run
  else curl_run; install 4 "$BENCH_RATE"; ours=$seconds; fi
  echo "$ours $curl_seconds"
done | $SUMMARY "ranges/curl click-to-succeed, capped link" "<= 0.40"
for round in $(seq 1 "$BENCH_UNCAPPED_ROUNDS"); do
  echo "round $round, uncapped:" >&2
  if [ $((round % 2)) = 1 ]; then install 4 0; four=$seconds; install 1 0; one=$seconds
  else install 1 0; one=$seconds; install 4 0; four=$seconds; fi
  echo "$four $one"
done | $SUMMARY "four/one connection click-to-succeed, uncapped link" "<= 1.05"
echo "load after: $(cut -d" " -f1-3 /proc/loadavg)"
'
