#!/usr/bin/env bash
# Time from process start to the first paint of the installer's window
# (gui_probe --exit-after-paint) under Xvfb, side by side with a bare GTK
# window of the same size (bare_gtk_window). Prints the median of several
# runs for each and their ratio; nothing is asserted.
#
#   scripts/bench_first_paint.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build/linux; the two programs must have been built:
#   cmake --build build/linux --target gui_probe bare_gtk_window -j2
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
runs=${2:-7}
probe=$build/tests/gui/gui_probe
bare=$build/tests/gui/bare_gtk_window
for prog in "$probe" "$bare"; do
  [[ -x $prog ]] || { echo "missing $prog (build gui_probe and bare_gtk_window first)" >&2; exit 1; }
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
export DISPLAY=:$number GDK_BACKEND=x11 NO_AT_BRIDGE=1 XDG_RUNTIME_DIR=$tmp
unset WAYLAND_DISPLAY

# Milliseconds from starting $1 to its "painted" line.
first_paint_ms() {
  local start end line
  start=$(date +%s%N)
  coproc prog { timeout 30 "$@" 2>/dev/null; }
  while IFS= read -r line <&"${prog[0]}"; do
    [[ $line == painted ]] && break
  done
  end=$(date +%s%N)
  wait "$prog_PID" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One untimed run each warms the font and file caches.
first_paint_ms "$probe" --exit-after-paint >/dev/null
first_paint_ms "$bare" >/dev/null
probe_times=() bare_times=()
for ((i = 0; i < runs; i++)); do
  probe_times+=("$(first_paint_ms "$probe" --exit-after-paint)")
  bare_times+=("$(first_paint_ms "$bare")")
done
probe_ms=$(printf '%s\n' "${probe_times[@]}" | median)
bare_ms=$(printf '%s\n' "${bare_times[@]}" | median)
echo "installer window (gui_probe): ${probe_ms} ms   runs: ${probe_times[*]}"
echo "bare GTK window:              ${bare_ms} ms   runs: ${bare_times[*]}"
awk -v a="$probe_ms" -v b="$bare_ms" \
  'BEGIN { if (b > 0) printf "ratio: %.2f (goal <= 1.5)\n", a / b; else print "ratio: n/a" }'
