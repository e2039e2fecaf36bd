#!/usr/bin/env bash
# Streaming benchmark: the install job over the real client (install_bench_
# stream) installs a FILES-file, TOTAL_MB package (half repeated text, half
# random bytes, deflated; default 2007 files, 115 MB) from the loopback
# HTTPS server, against `curl` downloading it and `unzip -o` extracting
# it, both in every round, the order alternating. Prints two medians of
# per-round ratios with their spread:
#   tail   time from the package's last byte to "succeed" against
#          `unzip -o` alone on the same package (goal 0.15 or less);
#   click  start of the job to "succeed" against curl + unzip -o
#          (goal 0.60 or less);
# the same tail of an upgrade (the package installed again over itself,
# each round) and its extra time over a first install's tail;
# and the job's peak resident memory (the bench process, which is the job
# and the HTTP client, without a window).
#
#   scripts/bench_stream.sh [FILES] [TOTAL_MB] [ROUNDS]   # uses build/linux
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
files=${1:-2007}
total_mb=${2:-115}
rounds=${3:-5}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

cmake --build "$build" --target install_bench_stream -j2 >/dev/null
sign_text=$(sed -n 's/^set(PROFILE_SIGN_TEXT "\(.*\)")$/\1/p' "$build/generated/profile_values.cmake")
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-stream.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$python" "$root/scripts/make_synthetic_package.py" "$work/package.zip" "$files" "$total_mb"

export BENCH_BIN=$build/tests/install/install_bench_stream BENCH_WORK=$work BENCH_ROUNDS=$rounds
export SUMMARY="$python $root/scripts/ratio_summary.py"
"$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" \
  --package-file "$work/package.zip" -- bash -c '
set -euo pipefail
url="https://127.0.0.1:$INSTALLER_LOOPBACK_HTTPS_PORT/dl/tazel/package.zip"
now() { date +%s%N; }
ours_round() {
  rm -rf "$BENCH_WORK/job" && mkdir -p "$BENCH_WORK/job"
  line=$("$BENCH_BIN" "$BENCH_WORK/package.zip" "$BENCH_WORK/job/") || true
  case $line in *outcome=succeeded*) ;; *) echo "the job failed: $line" >&2; exit 1;; esac
  click=$(sed -n "s/.*click=\([0-9.]*\).*/\1/p" <<<"$line")
  tail=$(sed -n "s/.*tail=\([0-9.]*\).*/\1/p" <<<"$line")
  rss=$(sed -n "s/.*peak_rss_kb=\([0-9]*\).*/\1/p" <<<"$line")
  # The same package again over what was just installed: an upgrade,
  # whose commit moves every installed file aside before the new one.
  line=$("$BENCH_BIN" "$BENCH_WORK/package.zip" "$BENCH_WORK/job/") || true
  case $line in *outcome=succeeded*) ;; *) echo "the upgrade failed: $line" >&2; exit 1;; esac
  upgrade_tail=$(sed -n "s/.*tail=\([0-9.]*\).*/\1/p" <<<"$line")
  rm -rf "$BENCH_WORK/job"
}
theirs_round() {
  rm -rf "$BENCH_WORK/ref" && mkdir -p "$BENCH_WORK/ref"
  local a b c
  a=$(now)
  curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o "$BENCH_WORK/ref/package.zip" "$url"
  b=$(now)
  unzip -o -q "$BENCH_WORK/ref/package.zip" -d "$BENCH_WORK/ref/out"
  c=$(now)
  unzip_s=$(echo "scale=4; ($c - $b) / 1000000000" | bc -l)
  both_s=$(echo "scale=4; ($c - $a) / 1000000000" | bc -l)
  rm -rf "$BENCH_WORK/ref"
}
# The server reads and hashes the package on its first request: done
# here, outside the rounds (round 1 would pay it, and on a busy machine
# the job could take the wait for a stalled transfer).
curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o /dev/null "$url"
echo "package: $(du -m "$BENCH_WORK/package.zip" | cut -f1) MB, $(unzip -Z1 "$BENCH_WORK/package.zip" | wc -l) files; load $(cut -d" " -f1-3 /proc/loadavg)"
for round in $(seq 1 "$BENCH_ROUNDS"); do
  if [ $((round % 2)) = 1 ]; then ours_round; theirs_round; else theirs_round; ours_round; fi
  echo "round $round: job click $click s, tail $tail s (upgrade $upgrade_tail s), peak $((rss / 1024)) MB; curl+unzip $both_s s, unzip $unzip_s s" >&2
  echo "$click $both_s $tail $unzip_s $rss $upgrade_tail" >>"$BENCH_WORK/rounds"
done
awk "{print \$3, \$4}" "$BENCH_WORK/rounds" | $SUMMARY "last byte to succeed / unzip -o" "<= 0.15"
awk "{print \$1, \$2}" "$BENCH_WORK/rounds" | $SUMMARY "click to succeed / curl + unzip -o" "<= 0.60"
awk "{print \$6, \$4}" "$BENCH_WORK/rounds" | $SUMMARY "upgrade: last byte to succeed / unzip -o" "none, shows the upgrade commit cost"
awk "{print \$6 - \$3}" "$BENCH_WORK/rounds" | sort -n | awk "{ v[NR] = \$1 } END { printf \"upgrade, extra time after the last byte over a first install: median %.3f s (spread %.3f..%.3f)\n\", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }"
awk "{ if (\$5 > m) m = \$5 } END { printf \"job peak resident memory: %.1f MB (largest of the rounds)\n\", m / 1024 }" "$BENCH_WORK/rounds"
echo "load after: $(cut -d" " -f1-3 /proc/loadavg)"
'
