#!/usr/bin/env python3
"""GUI tests of the window host on a virtual X screen.

  gui_probe_test.py no-display --probe PROBE
      without any display the probe says so on standard error and exits 0.
  gui_probe_test.py probe --probe PROBE --out DIR
      drives the probe with the real X pointer (xdotool) under Xvfb and
      openbox: hover, click, caption drag, button drag, popup, close
      request; screenshots go to DIR.
  gui_probe_test.py scale2 --probe PROBE --out DIR
      the probe with GDK_SCALE=2: the window keeps its layout size and
      covers twice as many screen pixels, painted at that resolution; a
      click at a button's doubled position reaches it.
  gui_probe_test.py run -- PROGRAM [ARGS]
      runs a test program on the virtual screen (the UI loop tests).
"""

import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import RECT, Failure, centre, check, rect_of  # noqa: E402

SHADOW = 14  # the shadow margin around every window's root


def probe_window_geometry(session):
    """(x, y, w, h) of the probe's X window, from xwininfo."""
    ids = session.run(["xdotool", "search", "--onlyvisible", "--name", "^gui_probe"],
                      capture_output=True, text=True).stdout.split()
    check(len(ids) == 1, f"one probe window on screen ({ids})")
    info = session.run(["xwininfo", "-id", ids[0]], capture_output=True, text=True).stdout
    return tuple(int(re.search(rf"{k}:\s*(-?\d+)", info).group(1))
                 for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def drag(x, y, dx, dy, session):
    session.xdotool("mousemove", x, y)
    time.sleep(0.2)
    session.xdotool("mousedown", 1)
    time.sleep(0.2)
    steps = 8
    for i in range(1, steps + 1):
        session.xdotool("mousemove", x + dx * i // steps, y + dy * i // steps)
        time.sleep(0.05)
    time.sleep(0.2)
    session.xdotool("mouseup", 1)


def probe_test(args):
    with xsession.XSession() as s:
        proc = s.spawn([args.probe], stdout=subprocess.PIPE, text=True, encoding="utf-8")
        p = xsession.Lines(proc.stdout)
        p.expect("painted", timeout=20)
        window = rect_of(p.expect(f"rect {RECT}"))
        install = rect_of(p.expect(f"control installPage {RECT}"))
        close = rect_of(p.expect(f"control closebtn {RECT}"))
        custom = rect_of(p.expect(f"control opt_custom {RECT}"))
        check(window[2:] == (628, 428), f"window is 600x400 plus the shadow margin: {window}")
        work_centre = (xsession.SCREEN_W // 2, xsession.SCREEN_H // 2)
        check(abs(centre(window)[0] - work_centre[0]) <= 2, f"window centred across: {window}")

        # Hover: the real pointer over "立即安装" swaps the button image.
        s.xdotool("mousemove", 5, 5)
        time.sleep(0.4)
        before = xsession.region(s.screen_rgb(), *install)
        s.xdotool("mousemove", *centre(install))
        p.expect("hot installPage")
        time.sleep(0.4)
        shot = s.screen_rgb()
        after = xsession.region(shot, *install)
        changed = xsession.changed_fraction(before, after)
        check(changed > 0.3, f"hover changed {changed:.0%} of the button's pixels")
        s.save_png(os.path.join(args.out, "gui_probe_hover.png"))
        # No compositor here: the X window is the skin without its shadow
        # margin, which would otherwise show as an opaque frame.
        check(probe_window_geometry(s) == (window[0] + SHADOW, window[1] + SHADOW, 600, 400),
              f"on screen the window leaves the shadow margin out: {probe_window_geometry(s)}")

        # Click.
        s.xdotool("click", 1)
        p.expect("click installPage")
        check(True, "a click reaches the bubbled handler")

        # The folder chooser: cancelled with Escape, then a typed folder.
        folder = os.path.join(s.tmp, "chosen folder")
        os.makedirs(folder)
        for answer in ("cancel", "type"):
            s.xdotool("mousemove", 5, 5)
            time.sleep(0.2)
            s.xdotool("mousemove", *centre(custom))
            time.sleep(0.3)
            s.xdotool("click", 1)
            p.expect("click opt_custom")
            s.run(["xdotool", "search", "--sync", "--name", "^Choose folder$"],
                  capture_output=True, timeout=15, check=True)
            time.sleep(0.5)
            if answer == "cancel":
                s.xdotool("key", "Escape")
                p.expect("folder cancelled")
                check(True, "the folder chooser answers nothing when cancelled")
            else:
                s.xdotool("key", "ctrl+l")
                time.sleep(0.3)
                s.xdotool("type", "--delay", "10", folder)
                time.sleep(0.5)
                s.save_png(os.path.join(args.out, "gui_probe_folder.png"))
                s.xdotool("key", "Return")
                got = p.expect("folder (.*)").group(1)
                check(got == folder, f"the folder chooser answers the chosen folder: {got!r}")

        # Caption drag moves the window.
        start = (window[0] + SHADOW + 100, window[1] + SHADOW + 100)
        drag(*start, 120, 70, s)
        moved = rect_of(p.expect(f"rect {RECT}"))
        while (moved[0], moved[1]) != (window[0] + 120, window[1] + 70):
            m = p.expect(f"rect {RECT}", timeout=3)
            moved = rect_of(m)
        check(True, f"caption drag moved the window from {window[:2]} to {moved[:2]}")
        install = rect_of(p.expect(f"control installPage {RECT}"))
        close = rect_of(p.expect(f"control closebtn {RECT}"))
        p.expect(f"control opt_custom {RECT}")
        window = moved

        # A drag that starts on a button leaves the window where it is.
        drag(*centre(install), -150, 60, s)
        lines = p.lines_for(1.5)
        check(not any(l.startswith("rect ") for l in lines), f"button drag did not move: {lines}")
        check("click installPage" not in lines, "released outside the button: no click")

        # The close cross's tooltip appears below it after a short rest.
        tip_area = (close[0] - 30, close[1] + close[3] + 2, 70, 34)
        no_tip = xsession.region(s.screen_rgb(), *tip_area)
        s.xdotool("mousemove", *centre(close))
        p.expect("hot closebtn")
        time.sleep(1.5)
        changed = xsession.changed_fraction(no_tip, xsession.region(s.screen_rgb(), *tip_area))
        check(changed > 0.2, f"tooltip shown below the close cross ({changed:.0%} changed)")
        s.save_png(os.path.join(args.out, "gui_probe_tooltip.png"))

        # The close cross opens the modal popup; "取消" closes it again.
        s.xdotool("click", 1)
        p.expect("click closebtn")
        p.expect("popup open")
        p.expect("popup painted")
        popup = rect_of(p.expect(f"popup rect {RECT}"))
        check(popup[2:] == (388, 208), f"popup is 360x180 plus the shadow margin: {popup}")
        check(abs(centre(popup)[0] - centre(window)[0]) <= 2 and
              abs(centre(popup)[1] - centre(window)[1]) <= 2, "popup centred on its owner")
        popup_close = rect_of(p.expect(f"popup control closebtn {RECT}"))
        rect_of(p.expect(f"popup control btn_ok {RECT}"))
        cancel = rect_of(p.expect(f"popup control btn_cancel {RECT}"))
        time.sleep(0.3)
        shot = s.screen_rgb()
        s.save_png(os.path.join(args.out, "gui_probe_popup.png"))
        changed = xsession.changed_fraction(no_tip, xsession.region(shot, *tip_area))
        check(changed < 0.05, f"tooltip gone once the cross was pressed ({changed:.0%} left)")

        # The owner takes no clicks while the popup is open.
        s.xdotool("mousemove", *centre(install))
        time.sleep(0.2)
        s.xdotool("click", 1)
        lines = p.lines_for(0.8)
        check(not any(l.startswith("click ") for l in lines), f"owner disabled: {lines}")

        s.xdotool("mousemove", *centre(cancel))
        time.sleep(0.3)
        s.xdotool("click", 1)
        p.expect("popup click btn_cancel")
        p.expect("popup closed", timeout=3)
        check(True, "取消 closes the popup")

        # The owner takes clicks again.
        s.xdotool("mousemove", *centre(install))
        time.sleep(0.3)
        s.xdotool("click", 1)
        p.expect("click installPage")
        check(True, "owner enabled again after the popup closed")

        # Alt+F4 goes through the window manager's close request: the window
        # asks with the popup instead of dying.
        s.xdotool("key", "alt+F4")
        p.expect("close request")
        p.expect("popup open")
        p.expect("popup painted")
        check(proc.poll() is None, "Alt+F4 opened the popup; the window lives")
        s.xdotool("mousemove", *centre(popup_close))
        time.sleep(0.3)
        s.xdotool("click", 1)
        p.expect("popup click closebtn")
        p.expect("popup closed", timeout=3)
        check(True, "the popup's small cross closes it")

        # Confirming the quit ends the program.
        s.xdotool("key", "alt+F4")
        p.expect("popup painted")
        ok = rect_of(p.expect(f"popup control btn_ok {RECT}"))
        s.xdotool("mousemove", *centre(ok))
        time.sleep(0.3)
        s.xdotool("click", 1)
        p.expect("popup click btn_ok")
        try:
            rc = proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise Failure("the probe did not end after the quit was confirmed")
        check(rc == 0, f"probe ended with code {rc} after 确定")

        # A layout that cannot be loaded is reported in a message box
        # titled "Duilib"; the probe goes on once it is dismissed.
        proc = s.spawn([args.probe, "--missing-layout"], stdout=subprocess.PIPE, text=True,
                       encoding="utf-8")
        p = xsession.Lines(proc.stdout)
        box = s.run(["xdotool", "search", "--sync", "--name", "^Duilib$"],
                    capture_output=True, text=True, timeout=15, check=True).stdout.split()[0]
        time.sleep(0.5)
        s.save_png(os.path.join(args.out, "gui_probe_error.png"))
        s.xdotool("windowactivate", "--sync", box)
        s.xdotool("key", "Return")
        p.expect("create failed")
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise Failure("the probe did not go on after the error box")
        check(True, "the error box titled Duilib was shown and dismissed")


def scale2_test(args):
    with xsession.XSession() as s:
        s.env["GDK_SCALE"] = "2"
        proc = s.spawn([args.probe], stdout=subprocess.PIPE, text=True, encoding="utf-8")
        p = xsession.Lines(proc.stdout)
        p.expect("painted", timeout=20)
        window = rect_of(p.expect(f"rect {RECT}"))
        install = rect_of(p.expect(f"control installPage {RECT}"))
        check(window[2:] == (628, 428), f"the window keeps its layout size: {window}")
        size = probe_window_geometry(s)[2:]
        check(size == (1200, 800), f"on screen it is twice as large, without the margin: {size}")
        time.sleep(0.5)
        shot = s.screen_rgb()
        s.save_png(os.path.join(args.out, "gui_probe_scale2.png"))
        # The button's blue at its doubled place, white beside it.
        x0, y0 = 2 * install[0], 2 * install[1]
        inside = xsession.pixel(shot, x0 + 60, y0 + 56)
        outside = xsession.pixel(shot, x0 - 20, y0 + 56)
        check(inside[2] > 200 and inside[0] < 150, f"the install button is at twice its place: {inside}")
        check(min(outside) > 240, f"and white beside it: {outside}")
        s.xdotool("mousemove", x0 + install[2], y0 + install[3])
        time.sleep(0.3)
        s.xdotool("click", 1)
        p.expect("click installPage")
        check(True, "a click at the doubled position reaches the button")
        proc.terminate()
        proc.wait(timeout=10)


def no_display_test(args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["GDK_BACKEND"] = "x11"
    r = subprocess.run([args.probe], env=env, capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, f"exit code 0 without a display (got {r.returncode})")
    check("no display" in r.stderr, f"says so on standard error: {r.stderr.strip()!r}")


def run_program(args):
    if not args.program:
        raise Failure("no program given")
    with xsession.XSession() as s:
        proc = s.spawn(args.program, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            output, _ = proc.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            raise Failure(f"{args.program[0]} did not finish within 120 s")
        print(output, flush=True)
        xsession.check_test_program(output, proc.returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["probe", "no-display", "run", "scale2"])
    parser.add_argument("--probe")
    parser.add_argument("--out", default=".")
    parser.add_argument("program", nargs="*")
    args = parser.parse_args()
    try:
        {"probe": probe_test, "no-display": no_display_test, "run": run_program,
         "scale2": scale2_test}[args.mode](args)
    except Failure as e:
        print("FAILED:", e, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
