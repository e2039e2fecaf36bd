#!/usr/bin/env bash
# The demo: sets up what is missing, builds, starts the loopback package
# server and statistics endpoint with the demo package, and opens the
# installer built with a loopback profile. Press "立即安装": the demo product
# is installed and started; the endpoint's log of funnel events is printed
# when the installer ends. Nothing leaves this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to show the installer window on." >&2
  echo "Run it under a virtual display, for example:  xvfb-run -a scripts/run.sh" >&2
  echo "(and watch it with a VNC server, or take screenshots with 'import -window root')." >&2
  exit 0
fi

"$root/scripts/setup.sh" --no-windows
https_port=${DEMO_HTTPS_PORT:-47443}
dns_port=${DEMO_DNS_PORT:-47053}
demo=$root/build/demo
state=$demo/servers
mkdir -p "$demo"

echo "== building the demo package"
cmake --preset linux >/dev/null
cmake --build --preset linux --target demo_package >/dev/null

echo "== starting the loopback package server and statistics endpoint"
rm -f "$state/state.json"
sign_text=$(sed -n 's/^sign_text *= *//p' profiles/tazel.profile | head -n1)
python3 tests/servers/loopback_servers.py --state-dir "$state" --sign-text "$sign_text" \
  --https-port "$https_port" --dns-port "$dns_port" \
  --package-file "$root/build/linux/demo/package.zip" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -f "$state/state.json" ] && break; sleep 0.1; done
[ -f "$state/state.json" ] || { echo "run.sh: the loopback servers did not start" >&2; exit 1; }

echo "== building the installer with the loopback profile"
python3 scripts/make_loopback_profile.py profiles/tazel.profile "$demo/demo.profile" \
  --https-port "$https_port" --dns-port "$dns_port" --ca-bundle "$state/ca.pem"
cmake --preset linux -B "$demo/build" -DINSTALLER_PROFILE="$demo/demo.profile" >/dev/null
cmake --build "$demo/build" --target installer -j2 >/dev/null

installer="$demo/build/app/$(sed -n 's/^installer_name *= *//p' profiles/tazel.profile | head -n1)"
echo "== running $installer"
"$installer" 2>"$demo/installer.log" || true
echo "== funnel events received by the statistics endpoint"
cat "$state/stat_events.jsonl"
