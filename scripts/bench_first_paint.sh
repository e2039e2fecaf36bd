#!/usr/bin/env bash
# Time from process start to the first paint of the installer's own window
# under Xvfb, side by side with a bare GTK window of the same size
# (bare_gtk_window). The paint is seen from outside through the X DAMAGE
# extension (first_paint_watch), the same way for both programs. Both run
# in every round, the order alternating from round to round; the figure is
# the median of the per-round ratios with their spread (goal: 1.5 or less).
#
#   scripts/bench_first_paint.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR defaults to build/linux; the programs are built first. The
# installer runs with a home and XDG folders of its own, in a network
# namespace of its own (nothing it sends can leave the machine), and is
# ended at its first paint.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
rounds=${2:-11}
if [ "${INSTALLER_LOOPBACK_PRIVATE_NETWORK:-}" != 1 ]; then
  export INSTALLER_LOOPBACK_PRIVATE_NETWORK=1
  cmake --build "$build" --target installer bare_gtk_window first_paint_watch -j2 >/dev/null
  if [ "$(id -u)" = 0 ]; then exec unshare --net -- "$0" "$build" "$rounds"; fi
  exec unshare --map-root-user --net -- "$0" "$build" "$rounds"
fi
watch=$build/tests/gui/first_paint_watch
bare=$build/tests/gui/bare_gtk_window
installer=$(find "$build/app" -maxdepth 1 -type f -executable -name 'tazel*' | head -1)
for prog in "$watch" "$bare" "$installer"; do
  [[ -x $prog ]] || { echo "missing $prog" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the pipe.
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 number <"$tmp/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
export XDG_CACHE_HOME=$tmp/home/.cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY TMPDIR

paint_ms() {
  "$watch" --timeout 30 "$@" 2>/dev/null | sed -n 's/^first_paint_ms=//p'
}
# The installer starts GTK without OpenGL; the bare window does the same,
# so that both sides load the same libraries.
bare_ms() { GDK_GL=disable paint_ms "$bare"; }

# One untimed run each warms the font and file caches.
paint_ms "$installer" >/dev/null
bare_ms >/dev/null
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= rounds; round++)); do
  if ((round % 2)); then
    ours=$(paint_ms "$installer"); theirs=$(bare_ms)
  else
    theirs=$(bare_ms); ours=$(paint_ms "$installer")
  fi
  [[ -n $ours && -n $theirs ]] || { echo "round $round: no paint seen" >&2; exit 1; }
  echo "  round $round: installer $ours ms, bare GTK window $theirs ms" >&2
  echo "$ours $theirs"
done | python3 "$root/scripts/ratio_summary.py" "installer/bare GTK first paint" "<= 1.5"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
