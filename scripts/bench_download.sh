#!/usr/bin/env bash
# Download benchmark: a 200 MB package from the loopback HTTPS server, once
# with HttpClient::Download (net_bench_download) and once with the curl
# command-line tool, alternating for a few rounds. Prints the best
# throughput of each, their ratio (goal: 0.95 or more) and how many
# progress callbacks a download made and the UI tasks they became.
#
#   scripts/bench_download.sh            # uses build/linux
#   BUILD_DIR=... SIZE_MB=200 ROUNDS=3 scripts/bench_download.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
size_mb=${SIZE_MB:-200}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset linux >/dev/null)
fi
cmake --build "$build" --target net_bench_download -j2 >/dev/null
bench=$build/tests/net/net_bench_download
sign_text=$(sed -n 's/^set(PROFILE_SIGN_TEXT "\(.*\)")$/\1/p' "$build/generated/profile_values.cmake")

export BENCH_BIN=$bench BENCH_SIZE=$((size_mb * 1024 * 1024)) BENCH_ROUNDS=$rounds
exec "$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" -- bash -c '
set -euo pipefail
work=$(mktemp -d)
trap "rm -rf \"$work\"" EXIT
url="https://127.0.0.1:$INSTALLER_LOOPBACK_HTTPS_PORT/dl/tazel/package.zip?size=$BENCH_SIZE"
best_client=0; best_curl=0; callbacks=0; percents=0
for round in $(seq 1 "$BENCH_ROUNDS"); do
  line=$("$BENCH_BIN" "$url" "$work/client.zip" "$INSTALLER_LOOPBACK_CA_BUNDLE")
  seconds=$(sed -n "s/.*seconds=\([0-9.]*\).*/\1/p" <<<"$line")
  bytes=$(sed -n "s/.*bytes=\([0-9]*\).*/\1/p" <<<"$line")
  callbacks=$(sed -n "s/.*callbacks=\([0-9]*\).*/\1/p" <<<"$line")
  percents=$(sed -n "s/.*percents=\([0-9]*\).*/\1/p" <<<"$line")
  ui_tasks=$(sed -n "s/.*ui_tasks=\([0-9]*\).*/\1/p" <<<"$line")
  [ "$bytes" = "$BENCH_SIZE" ] || { echo "client download incomplete: $line"; exit 1; }
  client=$(awk -v b="$bytes" -v s="$seconds" "BEGIN{printf \"%.1f\", b/s/1048576}")
  rm -f "$work/client.zip"
  curl_speed=$(curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o "$work/curl.zip" \
                    -w "%{speed_download}" "$url")
  [ "$(stat -c %s "$work/curl.zip")" = "$BENCH_SIZE" ] || { echo "curl download incomplete"; exit 1; }
  curl_mb=$(awk -v v="$curl_speed" "BEGIN{printf \"%.1f\", v/1048576}")
  rm -f "$work/curl.zip"
  echo "round $round: Download ${client} MB/s, curl ${curl_mb} MB/s, $callbacks progress callbacks"
  best_client=$(awk -v a="$best_client" -v b="$client" "BEGIN{print (b>a)?b:a}")
  best_curl=$(awk -v a="$best_curl" -v b="$curl_mb" "BEGIN{print (b>a)?b:a}")
done
ratio=$(awk -v a="$best_client" -v b="$best_curl" "BEGIN{printf \"%.3f\", a/b}")
echo "package: $((BENCH_SIZE / 1048576)) MB over loopback HTTPS"
echo "best Download: $best_client MB/s; best curl: $best_curl MB/s; ratio: $ratio (goal >= 0.95)"
echo "progress callbacks per download: $callbacks; UI tasks the window sink posted: $ui_tasks; distinct percentages shown: $percents"
'
