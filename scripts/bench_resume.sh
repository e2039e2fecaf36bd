#!/usr/bin/env bash
# Resume benchmark: a package of SIZE_MB (default 115) installed through
# the install job from the loopback HTTPS server, once over a clean link
# and once over a link that breaks after every CUT_MB (default 16) of a
# response. Prints the bytes the server sent against the package's size
# (goal: at most 1.05 times) and the time against the clean link.
#
#   scripts/bench_resume.sh              # uses build/linux
#   BUILD_DIR=... SIZE_MB=115 CUT_MB=16 scripts/bench_resume.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
size_mb=${SIZE_MB:-115}
cut_mb=${CUT_MB:-16}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset linux >/dev/null)
fi
cmake --build "$build" --target install_bench_resume -j2 >/dev/null
bench=$build/tests/install/install_bench_resume
sign_text=$(sed -n 's/^set(PROFILE_SIGN_TEXT "\(.*\)")$/\1/p' "$build/generated/profile_values.cmake")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A package of incompressible files (stored, so its size is the files').
"$python" - "$work/package.zip" "$size_mb" <<'PY'
import os, sys, zipfile
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    done, i = 0, 0
    while done < size:
        n = min(8 * 1024 * 1024, size - done)
        z.writestr("data/part%03d.bin" % i, os.urandom(n))
        done, i = done + n, i + 1
PY
mkdir -p "$work/out"
out=$("$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" \
        --package-file "$work/package.zip" -- \
        "$bench" "$work/package.zip" "$work/out/" $((cut_mb * 1024 * 1024)))
echo "$out"
field() { sed -n "s/.*run=$1 .*$2=\([^ ]*\).*/\1/p" <<<"$out"; }
package=$(field clean package)
echo "package: $((package / 1048576)) MB; the cut link breaks after every $cut_mb MB of a response"
awk -v c="$(field clean seconds)" -v k="$(field cut seconds)" -v cb="$(field clean bytes_sent)" \
    -v kb="$(field cut bytes_sent)" -v p="$package" 'BEGIN{
  printf "clean link: %.2f s, %.3f x the package sent\n", c, cb / p
  printf "cut link:   %.2f s, %.3f x the package sent (goal <= 1.05); time %.2f x the clean link\n", k, kb / p, k / c
}'
