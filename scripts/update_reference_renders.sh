#!/usr/bin/env bash
# Writes new reference renders for the headless render test (the pages of
# the installer window and the popup at half size, into
# tests/toolkit/reference_renders/) after an intended change of the look:
# skin layouts, artwork, fonts or drawing. Look at the new files (and at
# `git diff --stat`) before committing them.
#
#   scripts/update_reference_renders.sh [BUILD_DIR]   # default build/linux
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
[ -f "$build/CMakeCache.txt" ] || (cd "$root" && cmake --preset linux >/dev/null)
cmake --build "$build" --target toolkit_headless_tests -j2 >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/reference-renders.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
# Rendered as the test renders them: its own home, no user font settings.
(cd "$work" && HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
   XDG_DATA_HOME=$work/home/.local/share INSTALLER_SOURCE_DIR=$root INSTALLER_UPDATE_RENDERS=1 \
   "$build/tests/toolkit/toolkit_headless_tests" --gtest_filter='HeadlessRender.*' >/dev/null)
ls -l "$root/tests/toolkit/reference_renders"
