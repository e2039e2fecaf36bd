#!/usr/bin/env bash
# Runs a Windows test program under wine64 in the prefix of this test run
# ($HOME/.wine of the temporary home the test command made). Quiet, and
# without the Mono/Gecko installers a fresh prefix would offer.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine's ANSI code page follows the locale: 936, as on the systems the
# installer is made for, so the 8-bit registry calls carry code page 936.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
exec wine "$@"
