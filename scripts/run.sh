#!/usr/bin/env bash
# The main job: sets up what is missing, builds the Linux installer and
# runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" --no-windows
cmake --preset linux >/dev/null
cmake --build --preset linux --target installer
exec "$root/build/linux/app/$(sed -n 's/^installer_name *= *//p' profiles/tazel.profile | head -n1)"
