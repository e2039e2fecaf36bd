#!/usr/bin/env bash
# Prints the cache folder holding the mingw-built libraries of a target.
# It lives outside the clone so that fresh clones and CI runs reuse it.
set -eu
arch=${1:?usage: deps-prefix.sh x86_64|i686}
echo "${INSTALLER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tazel-installer-deps}/$arch-w64-mingw32"
