#!/usr/bin/env bash
# Resume benchmark: a package of SIZE_MB (default 115) installed through
# the install job from the loopback HTTPS server, once over a clean link
# and once over a link that breaks after every CUT_MB (default 16) of a
# response, for ROUNDS rounds (default 3) in alternating order. Prints the
# bytes the server sent against the package's size (goal: at most 1.05
# times) and the median of the rounds' time ratios against the clean link.
#
#   scripts/bench_resume.sh              # uses build/linux
#   BUILD_DIR=... SIZE_MB=115 CUT_MB=16 ROUNDS=3 scripts/bench_resume.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
size_mb=${SIZE_MB:-115}
cut_mb=${CUT_MB:-16}
rounds=${ROUNDS:-3}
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
# A package of incompressible files (stored, so its size is the files'),
# laid out in a folder and packed by the publisher's tool.
"$python" - "$work/package" "$size_mb" <<'PY'
import os, sys
folder, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
os.makedirs(os.path.join(folder, "data"))
done, i = 0, 0
while done < size:
    n = min(8 * 1024 * 1024, size - done)
    with open(os.path.join(folder, "data", "part%03d.bin" % i), "wb") as f:
        f.write(os.urandom(n))
    done, i = done + n, i + 1
PY
"$python" "$root/scripts/make_package.py" "$work/package" "$work/package.zip" --method deflate --level 1 --jobs 4
rm -rf "$work/package"
mkdir -p "$work/out"
out=$("$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" \
        --package-file "$work/package.zip" -- \
        "$bench" "$work/package.zip" "$work/out/" $((cut_mb * 1024 * 1024)) "$rounds")
echo "$out"
echo "$out" | awk -v cut_mb="$cut_mb" '
  { for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
    t[f["round"], f["run"]] = f["seconds"]; p = f["package"]
    if (f["run"] == "cut" && f["bytes_sent"] / p > worst) worst = f["bytes_sent"] / p
    if (f["outcome"] != "succeeded") failed++
    if (f["round"] + 1 > n) n = f["round"] + 1 }
  END {
    printf "package: %d MB; the cut link breaks after every %d MB of a response\n", p / 1048576, cut_mb
    for (r = 0; r < n; r++) {
      ratio[r] = t[r, "cut"] / t[r, "clean"]
      printf "round %d: clean %.2f s, cut %.2f s, ratio %.2f\n", r, t[r, "clean"], t[r, "cut"], ratio[r]
    }
    for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (ratio[j] < ratio[i]) { x = ratio[i]; ratio[i] = ratio[j]; ratio[j] = x }
    median = n % 2 ? ratio[int(n / 2)] : (ratio[n / 2 - 1] + ratio[n / 2]) / 2
    printf "cut link: at most %.3f x the package sent (goal <= 1.05); time %.2f x the clean link (median of %d rounds)\n", worst, median, n
    if (failed) printf "%d runs did not install\n", failed
  }'
