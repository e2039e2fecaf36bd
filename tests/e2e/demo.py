#!/usr/bin/env python3
"""The demo of scripts/run.sh without a display: the installer's window
walked on a virtual screen (licence ticked, "立即安装", finish), a report of
the installed files, the registry entries and the funnel events, and an
uninstall. The same arguments as e2e_test.py; "demo" is the Linux build,
"wine_demo" the x86_64 Windows build under Wine.

  demo.py demo|wine_demo --source SRC --installer EXE --package ZIP
      --servers DIR --layout-points EXE --https-port N --dns-port M
      --out DIR [--wine-run WINE_RUN --desktop-shell EXE]
"""

import os
import subprocess
import sys
import time

import harness
from harness import CUSTOM, FINISH, LICENCE, PRODUCT_FOLDER, WELCOME, check, xsession
from steps import check_linux_install, check_wine_install, install_to_finish, start_window, wine_prepare, \
    wine_start_window


def print_tree(title, folder):
    print(f"== {title}: {folder}", flush=True)
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            print(f"  {os.path.relpath(path, folder)} ({os.path.getsize(path)} bytes)", flush=True)


def print_events(srv):
    print(f"== funnel events received by the statistics endpoint ({srv.stat_log})", flush=True)
    for e in srv.events():
        print(f"  {e.get('node')} (after {e.get('fathernode') or '-'}): signature {e.get('valid')}, "
              f"machine {e.get('mac')}", flush=True)


def demo_install(t, srv, run, install_dir):
    """The demo's path through the window: licence ticked (as it starts),
    "立即安装", the finish page; a screenshot of each page."""
    s = t.screen
    s.save("welcome")
    box = t.layout.rect(WELCOME, "opt_user")
    ticked = s.region(run, (box[0], box[1], 16, 16))
    run.click(WELCOME, "btn_user")
    s.wait_page(run, LICENCE)
    s.save("licence")
    run.click(LICENCE, "opt_back")
    s.wait_page(run, WELCOME)
    time.sleep(0.3)
    changed = xsession.changed_fraction(ticked, s.region(run, (box[0], box[1], 16, 16)))
    check(changed < 0.2, f"the licence box is still ticked ({changed:.0%} of it changed)")
    run.click(WELCOME, "opt_custom")
    s.wait_page(run, CUSTOM)
    s.save("custom")
    # A download of a second and a half, so that the progress page shows.
    srv.package("slow", pieces=10, delay=150)
    events = install_to_finish(s, run, srv)
    print_tree("installed files", install_dir)
    return events


def scenario_demo(t):
    with t.servers() as srv:
        run = start_window(t, srv, "demo")
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        events = demo_install(t, srv, run, install_dir)
        check_linux_install(run, install_dir, events, product_starts=1)
        registry = os.path.join(run.folders["XDG_CONFIG_HOME"], "winreg")
        print(f"== registry entries (one file per value): {registry}", flush=True)
        for root, _, files in sorted(os.walk(registry)):
            for name in sorted(files):
                with open(os.path.join(root, name), "rb") as f:
                    value = f.read().decode("gbk", "replace")
                print(f"  {os.path.relpath(root, registry)} {name[1:]} = {value}", flush=True)
        print_events(srv)
        run.click(FINISH, "openmain")
        check(run.wait_exit(20) == 0, '"安装完成" ended the installer')

        uninstall = subprocess.run([os.path.join(install_dir, "uninst"), "--silent"], env=run.env, timeout=30)
        check(uninstall.returncode == 0 and not os.path.exists(install_dir),
              f"the uninstaller removed {install_dir}")
        key = os.path.join(registry, "HKEY_CURRENT_USER", "Software", "Microsoft", "Windows",
                           "CurrentVersion", "Uninstall", PRODUCT_FOLDER)
        check(not os.path.exists(key), "and the uninstall entry")
        check(not os.path.exists(os.path.join(run.home, "Desktop", "tazel.desktop")),
              "and the desktop shortcut")


def scenario_wine_demo(t):
    with t.servers() as srv:
        install_dir = wine_prepare(t)
        run = wine_start_window(t, srv)
        events = demo_install(t, srv, run, install_dir)
        check_wine_install(t, install_dir, events)
        key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_FOLDER
        query = t.x.run([t.wine_run, "reg", "query", key], capture_output=True, timeout=60)
        print(f"== registry entries (in the Wine prefix {t.wineprefix})", flush=True)
        print(query.stdout.decode("utf-8", "replace").rstrip(), flush=True)
        print_events(srv)
        run.click(FINISH, "openmain")
        check(run.wait_exit(20) == 0, '"安装完成" ended the installer')

        # It cannot delete itself while it runs: it goes aside and the folder
        # stays (exit code 2); the product and its record must be gone.
        uninstall = t.x.run([t.wine_run, os.path.join(install_dir, "uninst.exe"), "/S"], timeout=60)
        check(uninstall.returncode in (0, 2), f"the uninstaller ran ({uninstall.returncode})")
        # The running uninstaller goes aside; everything else has gone.
        left = [n for n in os.listdir(install_dir)] if os.path.isdir(install_dir) else []
        check(not any(n.lower() in ("tazel.exe", "main.ini") for n in left),
              f"the uninstaller removed the product ({left or 'nothing'} left)")
        query = t.x.run([t.wine_run, "reg", "query", key], capture_output=True, timeout=60)
        check(query.returncode != 0, "and the uninstall entry")


if __name__ == "__main__":
    sys.exit(harness.main({"demo": scenario_demo, "wine_demo": scenario_wine_demo}, __file__))
