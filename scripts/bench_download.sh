#!/usr/bin/env bash
# Download benchmark: a 200 MB package from the loopback HTTPS server with
# HttpClient::Download (net_bench_download) and with the curl command-line
# tool, both in every round, the order alternating from round to round.
# Prints each round, the median of the per-round throughput ratios with
# their spread (goal: 0.95 or more), and how many progress callbacks a
# download made and the UI tasks they became.
#
#   scripts/bench_download.sh            # uses build/linux
#   BUILD_DIR=... SIZE_MB=200 ROUNDS=7 scripts/bench_download.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
size_mb=${SIZE_MB:-200}
rounds=${ROUNDS:-7}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset linux >/dev/null)
fi
cmake --build "$build" --target net_bench_download -j2 >/dev/null
bench=$build/tests/net/net_bench_download
sign_text=$(sed -n 's/^set(PROFILE_SIGN_TEXT "\(.*\)")$/\1/p' "$build/generated/profile_values.cmake")

export BENCH_BIN=$bench BENCH_SIZE=$((size_mb * 1024 * 1024)) BENCH_ROUNDS=$rounds
export SUMMARY="$python $root/scripts/ratio_summary.py"
exec "$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" -- bash -c '
set -euo pipefail
work=$(mktemp -d)
trap "rm -rf \"$work\"" EXIT
url="https://127.0.0.1:$INSTALLER_LOOPBACK_HTTPS_PORT/dl/tazel/package.zip?size=$BENCH_SIZE"
client_round() {
  line=$("$BENCH_BIN" "$url" "$work/client.zip" "$INSTALLER_LOOPBACK_CA_BUNDLE")
  seconds=$(sed -n "s/.*seconds=\([0-9.]*\).*/\1/p" <<<"$line")
  bytes=$(sed -n "s/.*bytes=\([0-9]*\).*/\1/p" <<<"$line")
  callbacks=$(sed -n "s/.*callbacks=\([0-9]*\).*/\1/p" <<<"$line")
  percents=$(sed -n "s/.*percents=\([0-9]*\).*/\1/p" <<<"$line")
  ui_tasks=$(sed -n "s/.*ui_tasks=\([0-9]*\).*/\1/p" <<<"$line")
  [ "$bytes" = "$BENCH_SIZE" ] || { echo "client download incomplete: $line" >&2; exit 1; }
  client=$(awk -v b="$bytes" -v s="$seconds" "BEGIN{printf \"%.1f\", b/s/1048576}")
  rm -f "$work/client.zip"
}
curl_round() {
  curl_speed=$(curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o "$work/curl.zip" \
                    -w "%{speed_download}" "$url")
  [ "$(stat -c %s "$work/curl.zip")" = "$BENCH_SIZE" ] || { echo "curl download incomplete" >&2; exit 1; }
  curl_mb=$(awk -v v="$curl_speed" "BEGIN{printf \"%.1f\", v/1048576}")
  rm -f "$work/curl.zip"
}
echo "package: $((BENCH_SIZE / 1048576)) MB over loopback HTTPS; load: $(cut -d" " -f1-3 /proc/loadavg)"
for round in $(seq 1 "$BENCH_ROUNDS"); do
  if [ $((round % 2)) = 1 ]; then client_round; curl_round; first=Download
  else curl_round; client_round; first=curl; fi
  echo "round $round ($first first): Download ${client} MB/s, curl ${curl_mb} MB/s" >&2
  echo "$client $curl_mb"
done | $SUMMARY "Download/curl throughput" ">= 0.95"
line=$("$BENCH_BIN" "$url" "$work/client.zip" "$INSTALLER_LOOPBACK_CA_BUNDLE")
echo "progress callbacks per download: $(sed -n "s/.*callbacks=\([0-9]*\).*/\1/p" <<<"$line");" \
     "UI tasks the window sink posted: $(sed -n "s/.*ui_tasks=\([0-9]*\).*/\1/p" <<<"$line");" \
     "distinct percentages shown: $(sed -n "s/.*percents=\([0-9]*\).*/\1/p" <<<"$line")"
echo "load after: $(cut -d" " -f1-3 /proc/loadavg)"
'
