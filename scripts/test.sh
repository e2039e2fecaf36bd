#!/usr/bin/env bash
# Builds and tests all three presets: linux, windows-x64 (tests under
# wine64) and windows-x86 (build and check of the release executable).
# Tests run with a temporary HOME and XDG folders, and one Wine prefix for
# the whole run under that HOME, so they never touch the user's files.
#
#   scripts/test.sh [preset ...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux windows-x64 windows-x86)

"$root/scripts/setup.sh"

test_home=$(mktemp -d "${TMPDIR:-/tmp}/installer-test-home.XXXXXX")
cleanup() {
  WINEPREFIX="$test_home/.wine" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$test_home"
}
trap cleanup EXIT
# Keep the cache of the mingw libraries where setup.sh put it.
export INSTALLER_DEPS_CACHE="${INSTALLER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tazel-installer-deps}"
export HOME="$test_home"
export XDG_CONFIG_HOME="$test_home/.config" XDG_DATA_HOME="$test_home/.local/share"
export XDG_CACHE_HOME="$test_home/.cache" XDG_RUNTIME_DIR="$test_home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset TMPDIR

status=0
for preset in "${presets[@]}"; do
  echo "=== $preset"
  if [ "$preset" = windows-x64 ]; then
    # One prefix per run, made before the tests so they never race to make it.
    export WINEPREFIX="$test_home/.wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1 || true
    # Let the prefix's first start finish completely before any test uses it.
    wineserver -w >/dev/null 2>&1 || true
  fi
  cmake --workflow --preset "$preset" || status=1
done
exit $status
