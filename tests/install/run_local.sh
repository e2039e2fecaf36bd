#!/usr/bin/env bash
# Runs the install tests of the Linux build in a throw-away home, as the
# project's test command does, so nothing reaches the user's own folders.
#   tests/install/run_local.sh [gtest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d "${TMPDIR:-/tmp}/install-test-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache"
env -u TMPDIR HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" INSTALLER_SOURCE_DIR="$root" INSTALLER_BINARY_DIR="$root/build/linux" \
  "$root/build/linux/tests/install/install_tests" "$@"
