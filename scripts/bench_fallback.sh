#!/usr/bin/env bash
# Resolver fallback benchmark: installs the demo package from a host only the
# loopback name server knows, through the install job with the production
# time limits and nine fallback resolvers, for ROUNDS rounds (default 3):
# the first resolver silent (it swallows every query) against the first one
# dead (nothing listens), and every resolver silent. Prints what a silent
# first resolver costs over a dead one (goal: at most 1 s) and how long the
# all-silent run takes to fail (goal: within 15 s), medians of the rounds.
#
#   scripts/bench_fallback.sh                     # Linux, build/linux
#   PLATFORM=windows scripts/bench_fallback.sh    # under Wine, build/windows-x64
#   BUILD_DIR=... ROUNDS=3 scripts/bench_fallback.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
platform=${PLATFORM:-linux}
rounds=${ROUNDS:-3}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
if [ "$platform" = windows ]; then
  build=${BUILD_DIR:-$root/build/windows-x64}
else
  build=${BUILD_DIR:-$root/build/linux}
fi
cmake --build "$build" --target install_bench_fallback -j2 >/dev/null
sign_text=$(sed -n 's/^set(PROFILE_SIGN_TEXT "\(.*\)")$/\1/p' "$build/generated/profile_values.cmake")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo product's package: what the platform's install job accepts.
cmake --build "$build" --target demo_package -j2 >/dev/null
cp "$build/demo/package.zip" "$work/package.zip"
mkdir -p "$work/out"
if [ "$platform" = windows ]; then
  # A Wine prefix of the benchmark's own, from the build tree's template.
  export WINEPREFIX=$work/wine INSTALLER_WINE_TEMPLATE=$build/test-env/wine-template
  runner=(--windows-paths -- "$root/cmake/wine-run.sh" "$build/tests/install/install_bench_fallback.exe"
          "$(winepath -w "$work/out/" 2>/dev/null || echo "Z:${work//\//\\}\\out\\")")
else
  runner=(--private-network -- "$build/tests/install/install_bench_fallback" "$work/out/")
fi
out=$("$python" "$root/tests/servers/run_with_servers.py" --sign-text "$sign_text" \
        --package-file "$work/package.zip" "${runner[@]}" "$rounds")
echo "$out"
echo "$out" | awk -v platform="$platform" '
  function median(a, n,   i, j, x) {
    for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
    return n % 2 ? a[int(n / 2)] : (a[n / 2 - 1] + a[n / 2]) / 2
  }
  { sub(/\r$/, "")  # a Windows program ends its lines with CR LF
    for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
    t[f["round"], f["run"]] = f["seconds"]
    if (f["round"] + 1 > n) n = f["round"] + 1
    if ((f["run"] == "all-silent") != (f["outcome"] != "succeeded")) wrong++ }
  END {
    for (r = 0; r < n; r++) { extra[r] = t[r, "silent-first"] - t[r, "dead-first"]; all[r] = t[r, "all-silent"] }
    printf "%s: silent first resolver costs %+.2f s over a dead one (goal <= 1 s); all silent: error after %.2f s (goal <= 15 s); medians of %d rounds\n", platform, median(extra, n), median(all, n), n
    if (wrong) printf "%d runs ended otherwise than expected\n", wrong
  }'
