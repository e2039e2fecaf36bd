#!/usr/bin/env bash
# Runs a Windows test program under wine64 in the prefix of this test run
# ($HOME/.wine of the temporary home the test command made). Quiet, and
# without the Mono/Gecko installers a fresh prefix would offer.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
