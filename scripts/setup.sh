#!/usr/bin/env bash
# Installs everything this project needs on a fresh Debian 12 (bookworm)
# machine, as root, and builds the Windows build's libraries from Debian
# source packages into a cache outside the clone. Quick when nothing is
# missing. Every change to the system is announced on a line of its own
# ("setup: ...") before it is made.
#
#   scripts/setup.sh            # Debian packages, locale, mingw libraries
#   scripts/setup.sh --no-windows
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
windows=1
[ "${1:-}" = "--no-windows" ] && windows=0

packages=(
  g++ cmake make pkg-config
  libcurl4-openssl-dev libssl-dev libc-ares-dev zlib1g-dev libzstd-dev libpugixml-dev libgtk-3-dev
  libgtest-dev glib-networking gsettings-desktop-schemas clang libclang-rt-14-dev
  fonts-wqy-microhei xvfb xdotool x11-apps x11-utils openbox imagemagick
  dbus-daemon at-spi2-core python3-pyatspi
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64 libz-mingw-w64-dev
  wine wine64 python3 python3-pil openssl osslsigncode curl unzip dpkg-dev locales perl
  desktop-file-utils zopfli zip
  sudo passwd util-linux iproute2 libxdamage-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sources=/etc/apt/sources.list.d/debian.sources
need_update=0
if [ "$windows" = 1 ] && [ -f "$sources" ] && ! grep -q '^Types:.*deb-src' "$sources"; then
  # The Windows libraries are built from Debian's source packages.
  echo "setup: adding source packages (deb-src) to $sources"
  sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  echo "setup: updating the package lists (apt-get update)"
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine's ANSI code page follows LANG: tests that need code page 936 run it
# under a Chinese locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
  echo "setup: enabling the locale zh_CN.UTF-8 in /etc/locale.gen and running locale-gen"
  sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

if [ "$windows" = 1 ]; then
  # Only the cache changes here (nothing of the system); the script says
  # what it builds, and is quick when the cache is complete.
  "$here/build-mingw-deps.sh" x86_64
  "$here/build-mingw-deps.sh" i686
fi
