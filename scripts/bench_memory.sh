#!/usr/bin/env bash
# Peak memory of the installer itself installing a large package (goal:
# 50 MB or less): the loopback-profile installer of the end-to-end tests,
# driven through its window on a virtual screen, downloads a BIG_MB package
# from the loopback server and installs it; its high-water mark of resident
# memory (VmHWM) is read when the finish page shows. Runs in a network
# namespace of its own, like the end-to-end tests. The installer's log and
# screenshots stay in build/linux/bench-memory.
#
#   scripts/bench_memory.sh [BIG_MB] [deflate|zstd]   # default 1024 deflate; uses build/linux
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/linux
big_mb=${1:-1024}
method=${2:-deflate}
python=/usr/bin/python3
# The ports the Linux end-to-end installer is built for (tests/e2e).
https_port=47444
dns_port=47054

cmake --build "$build" --target e2e_layout_points demo_package -j2 >/dev/null
"$python" "$root/tests/e2e/build_e2e_installer.py" --source "$root" --out "$build/e2e" \
  --https-port $https_port --dns-port $dns_port --package-host pkg.tazel.test \
  -D CMAKE_BUILD_TYPE=Release -D CMAKE_C_COMPILER="$(command -v gcc)" \
  -D CMAKE_CXX_COMPILER="$(command -v g++)" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Making a $big_mb MB $method package (the demo product and 200 large files) ..."
# Laid out as a folder and packed by the publisher's tool.
"$python" - "$build/demo/package.zip" "$work/big" "$big_mb" <<'PY'
import os, random, sys, zipfile
demo, folder, total_mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
size = total_mb * 1024 * 1024 // 200
rng = random.Random(7)
text = (b"the installer extracts this line again and again\n" * (size // 48 + 1))[:size]
with zipfile.ZipFile(demo) as src:
    for item in src.infolist():
        path = src.extract(item, folder)
        if not item.is_dir():
            os.chmod(path, (item.external_attr >> 16) & 0o777 or 0o644)
os.makedirs(os.path.join(folder, "data"), exist_ok=True)
for i in range(200):
    with open(os.path.join(folder, "data", "big%03d.bin" % i), "wb") as f:
        f.write(text if i % 2 else rng.randbytes(size))
PY
"$python" "$root/scripts/make_package.py" "$work/big" "$work/big.zip" --method "$method" --jobs 4
rm -rf "$work/big"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$python" "$root/tests/e2e/bench_memory.py" bench_memory --source "$root" \
  --installer "$(find "$build/e2e/build/app" -maxdepth 1 -type f -executable -name 'tazel*' | head -1)" \
  --package "$work/big.zip" --servers "$build/e2e/servers" \
  --layout-points "$build/tests/e2e/e2e_layout_points" \
  --https-port $https_port --dns-port $dns_port --out "$build/bench-memory" | tee "$work/log" | grep -v '^ok:'
peak_kb=$(sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p' "$work/log")
idle_kb=$(sed -n 's/.*welcome page: \([0-9]*\).*/\1/p' "$work/log")
[ -n "$peak_kb" ] || { echo "no figure" >&2; exit 1; }
awk -v k="$peak_kb" -v i="$idle_kb" -v mb="$big_mb" -v m="$method" 'BEGIN {
  printf "installer peak memory: %.1f MB installing a %d MB %s package (goal <= 50 MB);", k / 1024, mb, m
  printf " %.1f MB already at the welcome page, %.1f MB more for the install\n", i / 1024, (k - i) / 1024 }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
