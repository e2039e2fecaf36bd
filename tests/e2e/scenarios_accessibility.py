"""A screen reader's path through the install over AT-SPI (Linux)."""

import json
import os
import select
import subprocess
import sys
import time

from harness import DISPLAY_NAME, FINISH, PRODUCT_FOLDER, TITLE, Failure, check, wait_for
from steps import check_download_line, check_linux_install, full_download_line, start_window


def start_accessibility_bus(t):
    """A session bus of the test's own; the accessibility bus and its
    registry are started from it on demand and end with it."""
    proc = t.x.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ready, _, _ = select.select([proc.stdout], [], [], 15)
    address = proc.stdout.readline().decode().strip() if ready else ""
    if not address:
        raise Failure("the session bus did not start")
    t.x.env["DBUS_SESSION_BUS_ADDRESS"] = address
    t.x.env.pop("NO_AT_BRIDGE", None)
    t.x.env["GTK_A11Y"] = "atk"


def atspi(t, *args, timeout=20):
    r = t.x.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py"),
                 TITLE, *args], capture_output=True, text=True, timeout=timeout)
    return r.returncode, r.stdout


def atspi_tree(t):
    rc, out = wait_for("the window on the accessibility bus", lambda: (
        lambda r: r if r[0] == 0 else None)(atspi(t, "tree")), 20, 0.3)
    lines = [json.loads(line) for line in out.splitlines() if line.strip()]
    return lines[0], lines[1:]


def showing(tree, role, name):
    return next((c for c in tree if c["role"] == role and c["name"] == name and "showing" in c["states"]),
                None)


def scenario_accessibility(t):
    """A screen reader's path through the install: the window's tree over
    AT-SPI, the agreement box unticked and ticked and "立即安装" pressed,
    all through their accessible actions; no mouse and no keyboard."""
    s = t.screen
    start_accessibility_bus(t)
    with t.servers() as srv:
        # A download of six seconds: time to read the progress page.
        srv.package("slow", pieces=30, delay=200)
        run = start_window(t, srv, "accessibility")
        window, tree = atspi_tree(t)
        print("  tree:", json.dumps(window, ensure_ascii=False), flush=True)
        for c in tree:
            if "showing" in c["states"]:
                print("   ", json.dumps(c, ensure_ascii=False), flush=True)
        check(window["role"] == "frame" and window["name"] == TITLE, f"the window is a frame named {TITLE}")
        install = showing(tree, "push button", "立即安装")
        check(install is not None and install["actions"] == ["click"] and "focusable" in install["states"],
              'the push button "立即安装" shows and can be clicked')
        agree = showing(tree, "check box", "我已阅读并同意")
        check(agree is not None and "checked" in agree["states"], "the agreement box shows, ticked")
        check(showing(tree, "push button", "关闭") is not None, 'the close cross is a button named "关闭"')
        check(showing(tree, "link", "《用户使用许可协议》") and showing(tree, "link", "自定义"),
              "the licence and custom links are links")
        check(showing(tree, "label", DISPLAY_NAME) is not None, "the product name is a label")
        hidden = [c for c in tree if c["role"] == "progress bar"]
        check(len(hidden) == 1 and "showing" not in hidden[0]["states"], "the progress bar is there, hidden")

        def agreement_checked():
            return "checked" in showing(atspi_tree(t)[1], "check box", "我已阅读并同意")["states"]
        for want in (False, True):
            rc, _ = atspi(t, "do", "opt_user", "click")
            check(rc == 0, "the agreement box's action is accepted")
            wait_for(f"the box to be {'ticked' if want else 'unticked'}", lambda: agreement_checked() == want, 5, 0.2)
            check(True, f"the box is {'ticked' if want else 'unticked'} through its action")
            s.save("ticked" if want else "unticked")

        rc, _ = atspi(t, "do", "立即安装", "click")
        check(rc == 0, '"立即安装" pressed through its action')
        srv.wait_event("install", timeout=10)
        # The download's line (size, speed, time left) is the bar's name.
        bar = wait_for("the progress bar to show with the download's line", lambda: next(
            (c for c in atspi_tree(t)[1] if c["role"] == "progress bar" and "showing" in c["states"]
             and full_download_line(c["name"])), None), 10, 0.2)
        shot = s.shot()
        s.save("progress", shot)
        check("value" in bar, f"the progress bar shows, with its value ({bar.get('value')})")
        check_download_line(t, run, bar["name"], shot)
        check(showing(atspi_tree(t)[1], "push button", "立即安装") is None, "the welcome page is hidden")
        s.wait_page(run, FINISH, timeout=60)
        srv.wait_event("succeed")
        events = srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        check_linux_install(run, os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER), events,
                            product_starts=1)
        time.sleep(0.3)  # the finish flag follows the success event
        rc, _ = atspi(t, "do", "closebtn", "click")
        check(rc == 0, 'the finish page\'s "关闭" pressed through its action')
        rc = run.wait_exit(10)
        check(rc == 0, f"the installer ended with {rc}")
