#!/usr/bin/env bash
# Runs a Windows program under wine64 in the prefix WINEPREFIX names: for
# a test its own inside the build tree (ctest sets it and names the build
# tree's template in INSTALLER_WINE_TEMPLATE; the test's first Wine program
# copies the template there), for the demo its own. Never the user's
# ~/.wine: without WINEPREFIX it refuses. Quiet, without the Mono/Gecko
# installers a fresh prefix would offer, and without menu entries for the
# user's desktop.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (run tests through ctest)" >&2
  exit 2
fi
if [ -n "${INSTALLER_WINE_TEMPLATE:-}" ] && [ ! -d "$WINEPREFIX" ]; then
  # Programs of one test may start together: one copies, the others wait.
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" python3 "$(dirname "$0")/test_env.py" prefix \
    --template "$INSTALLER_WINE_TEMPLATE" --prefix "$WINEPREFIX" || exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# Wine's ANSI code page follows the locale: 936, as on the systems the
# installer is made for, so the 8-bit registry calls carry code page 936.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
exec wine "$@"
