#!/usr/bin/env bash
# Zstandard packages against deflate, side by side in one run, on a real
# Windows payload no one here wrote: the x86_64 PE files of Debian's wine64
# package (/usr/lib/x86_64-linux-gnu/wine/x86_64-windows), stripped with
# the mingw strip. The deflate package is `zip -9 -r` of the folder; the
# Zstandard one is scripts/make_package.py --method zstd (its default
# level). Figures, each the median of per-round ratios (ratio_summary.py):
#   bytes    the Zstandard package / the zip -9 -r package (goal <= 0.82);
#   extract  the installer's extraction of the Zstandard package
#            (extract_tool) / `unzip -o` of the deflate package (<= 0.35);
#   click    the install job (install_bench_stream: download, streaming
#            extraction, commit) of the Zstandard package on loopback /
#            curl + unzip -o of the deflate package (<= 0.20);
#   link     the same job on a 2.5 MB/s link that all connections share
#            (the loopback server's total_rate) / the same job installing
#            the deflate package on that link (<= 0.85);
#   memory   the job's peak resident memory installing a Zstandard package
#            of 1 GB (the payload eight times over) (<= 50 MB).
# The loopback rounds alternate their order; the server serves one package
# at a time, so the deflate rounds run under one server and the Zstandard
# rounds under another, paired round by round.
#
#   scripts/bench_zstd.sh [ROUNDS] [LINK_ROUNDS]   # defaults 5 and 2; uses build/linux
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
rounds=${1:-5}
link_rounds=${2:-2}
link_rate=$((5 * 1024 * 1024 / 2))  # 2.5 MB/s
jobs=${JOBS:-4}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
wine_dir=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$wine_dir" ] || { echo "needs Debian's wine64 package ($wine_dir)" >&2; exit 2; }

cmake --build "$build" --target install_bench_stream extract_tool -j2 >/dev/null
sign_text=$(sed -n 's/^set(PROFILE_SIGN_TEXT "\(.*\)")$/\1/p' "$build/generated/profile_values.cmake")
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-zstd.XXXXXX")
trap 'rm -rf "$work"' EXIT
summary="$python $root/scripts/ratio_summary.py"
now() { date +%s%N; }
secs() { echo "scale=4; ($2 - $1) / 1000000000" | bc -l; }

mkdir -p "$work/payload"
cp "$wine_dir"/* "$work/payload/"
x86_64-w64-mingw32-strip "$work/payload"/* 2>/dev/null || true
echo "payload: $(ls "$work/payload" | wc -l) files, $(du -sm "$work/payload" | cut -f1) MB (wine64's x86_64 PE files, stripped)"
(cd "$work/payload" && zip -q -9 -r "$work/deflate.zip" .)
a=$(now)
"$python" "$root/scripts/make_package.py" "$work/payload" "$work/zstd.zip" --method zstd --jobs "$jobs"
b=$(now)
deflate_bytes=$(stat -c %s "$work/deflate.zip")
zstd_bytes=$(stat -c %s "$work/zstd.zip")
echo "packages: zip -9 -r $deflate_bytes bytes, make_package.py --method zstd $zstd_bytes bytes (packed in $(secs "$a" "$b") s with $jobs jobs)"
echo "package bytes / zip -9 -r: $(echo "scale=4; $zstd_bytes / $deflate_bytes" | bc -l) (goal <= 0.82)"

# Extraction of the complete file, no network.
for round in $(seq 1 "$rounds"); do
  rm -rf "$work/x" "$work/u" && mkdir -p "$work/x" "$work/u"
  ours() { a=$(now); "$build/tests/install/extract_tool" "$work/zstd.zip" "$work/x/" >/dev/null; b=$(now); ours_s=$(secs "$a" "$b"); }
  theirs() { a=$(now); unzip -o -q "$work/deflate.zip" -d "$work/u"; b=$(now); theirs_s=$(secs "$a" "$b"); }
  if [ $((round % 2)) = 1 ]; then ours; theirs; else theirs; ours; fi
  echo "round $round: extract_tool (zstd) $ours_s s, unzip -o (deflate) $theirs_s s" >&2
  echo "$ours_s $theirs_s" >>"$work/extract"
done
diff -r "$work/x" "$work/u" >/dev/null || { echo "the two extractions differ" >&2; exit 1; }
rm -rf "$work/x" "$work/u"
$summary "extraction: installer (zstd) / unzip -o (deflate)" "<= 0.35" <"$work/extract"

# The install job against a server serving PACKAGE; KIND names the rounds'
# file. Loopback rounds run as they come; the link rounds with all the
# package path's connections paced together.
serve() {
  local kind=$1 package=$2
  BENCH_KIND=$kind BENCH_PACKAGE=$package BENCH_BIN=$build/tests/install/install_bench_stream \
  BENCH_WORK=$work BENCH_ROUNDS=$rounds BENCH_LINK_ROUNDS=$link_rounds BENCH_LINK_RATE=$link_rate \
  "$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" \
    --package-file "$package" -- bash -c '
set -euo pipefail
base="https://127.0.0.1:$INSTALLER_LOOPBACK_HTTPS_PORT"
url="$base/dl/tazel/package.zip"
control() { curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o /dev/null "$base/_control?$1"; }
now() { date +%s%N; }
job() {
  rm -rf "$BENCH_WORK/job" && mkdir -p "$BENCH_WORK/job"
  line=$("$BENCH_BIN" "$BENCH_PACKAGE" "$BENCH_WORK/job/") || true
  case $line in *outcome=succeeded*) ;; *) echo "the job failed: $line" >&2; exit 1;; esac
  click=$(sed -n "s/.*click=\([0-9.]*\).*/\1/p" <<<"$line")
  rss=$(sed -n "s/.*peak_rss_kb=\([0-9]*\).*/\1/p" <<<"$line")
  rm -rf "$BENCH_WORK/job"
}
reference() {
  rm -rf "$BENCH_WORK/ref" && mkdir -p "$BENCH_WORK/ref"
  local a c
  a=$(now)
  curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o "$BENCH_WORK/ref/package.zip" "$url"
  unzip -o -q "$BENCH_WORK/ref/package.zip" -d "$BENCH_WORK/ref/out"
  c=$(now)
  both=$(echo "scale=4; ($c - $a) / 1000000000" | bc -l)
  rm -rf "$BENCH_WORK/ref"
}
curl -s --cacert "$INSTALLER_LOOPBACK_CA_BUNDLE" -o /dev/null "$url"  # the server hashes it once
for round in $(seq 1 "$BENCH_ROUNDS"); do
  if [ "$BENCH_KIND" = deflate ]; then
    if [ $((round % 2)) = 1 ]; then job; reference; else reference; job; fi
    echo "$BENCH_KIND round $round: job $click s, curl + unzip -o $both s, peak $((rss / 1024)) MB" >&2
    echo "$click $both $rss" >>"$BENCH_WORK/loopback-$BENCH_KIND"
  else
    job
    echo "$BENCH_KIND round $round: job $click s, peak $((rss / 1024)) MB" >&2
    echo "$click 0 $rss" >>"$BENCH_WORK/loopback-$BENCH_KIND"
  fi
done
[ "$BENCH_LINK_ROUNDS" -gt 0 ] || exit 0
control "total_rate=$BENCH_LINK_RATE"
for round in $(seq 1 "$BENCH_LINK_ROUNDS"); do
  job
  echo "$BENCH_KIND on the shared link, round $round: job $click s" >&2
  echo "$click" >>"$BENCH_WORK/link-$BENCH_KIND"
done
control "total_rate=0"
'
}
echo "load before the loopback rounds: $(cut -d" " -f1-3 /proc/loadavg)"
serve deflate "$work/deflate.zip"
serve zstd "$work/zstd.zip"
paste -d" " <(cut -d" " -f1 "$work/loopback-zstd") <(cut -d" " -f2 "$work/loopback-deflate") |
  $summary "click to finish on loopback: job (zstd) / curl + unzip -o (deflate)" "<= 0.20"
paste -d" " <(cut -d" " -f1 "$work/loopback-deflate") <(cut -d" " -f2 "$work/loopback-deflate") |
  $summary "  (the same for the deflate package, for comparison)" "none"
if [ "$link_rounds" -gt 0 ]; then
  paste -d" " "$work/link-zstd" "$work/link-deflate" |
    $summary "click to finish on a shared 2.5 MB/s link: zstd / deflate" "<= 0.85"
fi

# Peak memory installing 1 GB: the payload eight times over, as one
# Zstandard package.
mkdir -p "$work/big"
for i in 0 1 2 3 4 5 6 7; do cp -r "$work/payload" "$work/big/copy$i"; done
rm -rf "$work/payload"
"$python" "$root/scripts/make_package.py" "$work/big" "$work/big.zip" --method zstd --jobs "$jobs"
echo "1 GB package: $(du -sm "$work/big" | cut -f1) MB in $(stat -c %s "$work/big.zip") bytes"
rm -rf "$work/big" "$work/loopback-zstd"
BENCH_ROUNDS=1 link_rounds=0 rounds=1 serve zstd "$work/big.zip"
awk '{ printf "peak resident memory installing 1 GB (zstd): %.1f MB (goal <= 50 MB)\n", $3 / 1024 }' "$work/loopback-zstd"
echo "load after: $(cut -d" " -f1-3 /proc/loadavg)"
