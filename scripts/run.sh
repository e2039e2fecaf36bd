#!/usr/bin/env bash
# The demo: sets up what is missing, builds, starts the loopback package
# server and statistics endpoint with the demo package, and runs the
# installer built with a loopback profile. Nothing leaves this machine.
#
#   scripts/run.sh [--wine] [--headless] [--tree BUILD]
#
# With a display the installer window opens and waits for you: press
# "立即安装"; the endpoint's log of funnel events is printed when the
# installer ends. Without one (no DISPLAY, or --headless) the demo starts
# its own virtual display, walks the window itself (licence ticked,
# "立即安装", finish), saves a screenshot of each page, prints the installed
# files, the registry entries and the funnel events, and uninstalls again;
# the exit code says whether all of it worked. --wine does the same with
# the Windows build (x86_64) under Wine, in a Wine prefix of the demo's own.
# --tree BUILD takes a build tree whose end-to-end tests have built their
# installer (BUILD/e2e) instead of building one, on the ports given by
# DEMO_HTTPS_PORT and DEMO_DNS_PORT (how the tests run the demo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

wine=0
headless=0
given_tree=
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || headless=1
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine=1 ;;
    --headless) headless=1 ;;
    --tree) given_tree=$(cd "$2" && pwd); shift ;;
    *) echo "usage: scripts/run.sh [--wine] [--headless] [--tree BUILD]" >&2; exit 2 ;;
  esac
  shift
done

if [ "$wine" = 1 ]; then
  [ -n "$given_tree" ] || "$root/scripts/setup.sh"
  preset=windows-x64
  demo=$root/build/demo-wine
  https_port=${DEMO_HTTPS_PORT:-47445}
  dns_port=${DEMO_DNS_PORT:-47055}
  tree=$root/build/$preset
  deps=$("$root/scripts/deps-prefix.sh" x86_64)
  build_args=(--wine -D "CMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw.cmake"
              -D MINGW_ARCH=x86_64 -D "MINGW_DEPS_PREFIX=$deps" -D CMAKE_BUILD_TYPE=Release)
  targets=(demo_package e2e_layout_points e2e_desktop_shell)
  exe=.exe
else
  [ -n "$given_tree" ] || "$root/scripts/setup.sh" --no-windows
  preset=linux
  demo=$root/build/demo
  https_port=${DEMO_HTTPS_PORT:-47443}
  dns_port=${DEMO_DNS_PORT:-47053}
  tree=$root/build/$preset
  build_args=(-D CMAKE_BUILD_TYPE=Release)
  targets=(demo_package e2e_layout_points)
  exe=
fi
if [ -n "$given_tree" ]; then
  tree=$given_tree
  demo=$tree/e2e
else
  mkdir -p "$demo"
  log=$demo/build.log
  : >"$log"
  echo "== building the demo package and the installer with a loopback profile (log: $log)"
  cmake --preset "$preset" >>"$log"
  cmake --build --preset "$preset" --target "${targets[@]}" >>"$log"
  python3 tests/e2e/build_e2e_installer.py --source "$root" --out "$demo" \
    --https-port "$https_port" --dns-port "$dns_port" "${build_args[@]}" >>"$log"
fi
installer="$demo/build/app/$(sed -n 's/^installer_name *= *//p' profiles/tazel.profile | head -n1)$exe"
package=$tree/demo/package.zip

if [ "$wine" = 1 ] && [ -z "$given_tree" ]; then
  # The demo's own Wine prefix and home (never ~/.wine), made like a test run's.
  python3 cmake/test_env.py setup --tree "$demo" --wine >/dev/null
  export WINEPREFIX=$demo/test-env/wine HOME=$demo/test-env/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  trap 'WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true' EXIT
fi

if [ "$headless" = 1 ]; then
  screens=$demo/demo-screens
  echo "== the demo on a virtual display; screenshots and logs go to $screens"
  args=(--source "$root" --installer "$installer" --package "$package" --servers "$demo/servers"
        --layout-points "$tree/tests/e2e/e2e_layout_points$exe"
        --https-port "$https_port" --dns-port "$dns_port" --out "$screens")
  if [ "$wine" = 1 ]; then
    args+=(--wine-run "$root/cmake/wine-run.sh" --desktop-shell "$tree/tests/e2e/e2e_desktop_shell.exe")
    scenario=wine_demo
  else
    scenario=demo
  fi
  status=0
  PYTHONDONTWRITEBYTECODE=1 python3 tests/e2e/demo.py "$scenario" "${args[@]}" || status=$?
  echo "== screenshots: $screens/e2e_${scenario}_*.png"
  [ "$status" = 0 ] && echo "== the demo worked" || echo "== the demo FAILED (exit code $status)"
  exit "$status"
fi

echo "== starting the loopback package server and statistics endpoint"
state=$demo/servers
rm -f "$state/state.json"
sign_text=$(sed -n 's/^sign_text *= *//p' profiles/tazel.profile | head -n1)
version=$(sed -n 's/^product_version *= *//p' profiles/tazel.profile | head -n1)
python3 tests/servers/loopback_servers.py --state-dir "$state" --sign-text "$sign_text" \
  --https-port "$https_port" --dns-port "$dns_port" --package-file "$package" \
  --release-version "$version" --release-platform "$([ "$wine" = 1 ] && echo windows || echo linux)" &
server=$!
trap 'kill $server 2>/dev/null || true; [ -z "${WINEPREFIX:-}" ] || wineserver -k >/dev/null 2>&1 || true' EXIT
for _ in $(seq 100); do [ -f "$state/state.json" ] && break; sleep 0.1; done
[ -f "$state/state.json" ] || { echo "run.sh: the loopback servers did not start" >&2; exit 1; }

echo "== running $installer (its log: $demo/installer.log)"
if [ "$wine" = 1 ]; then
  cmake/wine-run.sh "$installer" 2>"$demo/installer.log" || true
else
  "$installer" 2>"$demo/installer.log" || true
fi
echo "== funnel events received by the statistics endpoint ($state/stat_events.jsonl)"
cat "$state/stat_events.jsonl"
