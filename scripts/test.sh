#!/usr/bin/env bash
# Builds and tests every preset: linux, linux-asan (the unit, loopback and
# GUI tests under AddressSanitizer and UndefinedBehaviorSanitizer; the
# end-to-end tests only in the plain build), linux-fuzz (each fuzz target
# for a few seconds), windows-x64 (tests under wine64) and windows-x86
# (build and check of the release executable).
# The tests isolate themselves: each ctest run keeps HOME, the XDG folders,
# TMPDIR and the Wine prefix inside the build tree (build/<preset>/test-env),
# so a plain ctest is as safe as this script.
#
#   scripts/test.sh [preset ...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux linux-asan linux-fuzz windows-x64 windows-x86)

"$root/scripts/setup.sh"

status=0
for preset in "${presets[@]}"; do
  echo "=== $preset"
  start=$SECONDS
  cmake --workflow --preset "$preset" || status=1
  echo "=== $preset: $((SECONDS - start)) s"
done
exit $status
