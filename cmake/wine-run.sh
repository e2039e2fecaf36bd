#!/usr/bin/env bash
# Runs a Windows program under wine64 in the prefix WINEPREFIX names: for
# tests the build tree's (ctest sets it, cmake/test_env.py makes it), for
# the demo its own. Never the user's ~/.wine: without WINEPREFIX it
# refuses. Quiet, without the Mono/Gecko installers a fresh prefix would
# offer, and without menu entries for the user's desktop.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (run tests through ctest)" >&2
  exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# Wine's ANSI code page follows the locale: 936, as on the systems the
# installer is made for, so the 8-bit registry calls carry code page 936.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
exec wine "$@"
