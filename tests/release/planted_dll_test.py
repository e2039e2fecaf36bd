#!/usr/bin/env python3
"""A DLL planted beside the downloaded installer is never loaded.

    planted_dll_test.py --wine-run WINE_RUN --installer EXE --planted DLL --control EXE

A folder stands for the user's Downloads: the installer, and the planted
DLL under the names of the system DLLs the installer uses that are not
known DLLs. Wine is told to look in the program's folder first for those
names, as Windows does. The planted DLL leaves "<name>.loaded" beside
itself when anything loads it.

- The control, which imports gdiplus.dll directly, must load the plant:
  otherwise this Wine would not show the fault at all.
- The installer, run without a display, gets as far as starting GDI+
  before it gives up on a window; GDI+ must come from the system folder,
  and no plant may be loaded.

version.dll is not planted: Wine's own user32 imports it, so any program
with a window would load it from the program's folder under Wine (on
Windows user32 is a known DLL that does not).
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

PLANTED = ["gdiplus.dll", "iphlpapi.dll", "crypt32.dll", "bcrypt.dll", "normaliz.dll"]


def run(args, folder, command, debug="-all"):
    env = dict(os.environ, WINEDEBUG=debug)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    names = ",".join(os.path.splitext(n)[0] for n in PLANTED)
    env["WINEDLLOVERRIDES"] = f"mscoree,mshtml=;winemenubuilder.exe=d;{names}=n,b"
    return subprocess.run([os.path.abspath(args.wine_run), command], cwd=folder, env=env, capture_output=True,
                          text=True, errors="replace", timeout=120)


def loaded_plants(folder):
    """The plants loaded since the last call."""
    marks = glob.glob(os.path.join(folder, "*.loaded"))
    for mark in marks:
        os.remove(mark)
    return sorted(os.path.basename(mark) for mark in marks)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--wine-run", "--installer", "--planted", "--control"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as downloads:
        installer = os.path.join(downloads, os.path.basename(args.installer))
        shutil.copy(args.installer, installer)
        shutil.copy(args.control, os.path.join(downloads, "control.exe"))
        for name in PLANTED:
            shutil.copy(args.planted, os.path.join(downloads, name))

        run(args, downloads, "control.exe")
        plants = loaded_plants(downloads)
        print("control loaded:", ", ".join(plants) or "nothing")
        if not any(p.lower() == "gdiplus.dll.loaded" for p in plants):
            failures.append("the control program did not load the planted gdiplus.dll; "
                            "this Wine cannot show a planted DLL")

        result = run(args, downloads, os.path.basename(installer), debug="+loaddll")
        modules = re.findall(r'Loaded L"([^"]+)"', result.stderr)
        plants = loaded_plants(downloads)
        print("installer loaded:", ", ".join(plants) or "no plant")
        if plants:
            failures.append("the installer loaded planted DLLs: " + ", ".join(plants))
        gdiplus = [m for m in modules if m.lower().endswith("\\gdiplus.dll")]
        print("GDI+ from:", ", ".join(gdiplus) or "nowhere")
        if not gdiplus or not all("\\system32\\" in m.lower() for m in gdiplus):
            failures.append("the installer did not take GDI+ from the system folder")
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
