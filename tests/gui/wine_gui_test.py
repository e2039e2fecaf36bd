#!/usr/bin/env python3
"""GUI tests of the Win32 window host: the Windows build run under Wine on
a virtual X screen (Xvfb and openbox, see xsession.py).

  wine_gui_test.py probe --wine-run WINE_RUN --probe PROBE.exe --out DIR
      shows the installer's layout through the layered Win32 host, checks
      its shadow frame on a screenshot (saved in DIR), clicks "立即安装"
      with the real X pointer and expects "click installPage", opens and
      cancels the quit popup with Alt+F4 and with Esc, then closes through
      the quit popup.
  wine_gui_test.py msaa --wine-run WINE_RUN --probe PROBE.exe --client MSAA_CLIENT.exe
      reads the probe window's controls from another process through
      AccessibleObjectFromWindow (the screen readers' way in), presses
      "立即安装" and the popup's "确定" through accDoDefaultAction.
  wine_gui_test.py dpi --wine-run WINE_RUN --probe PROBE.exe --out DIR
      with the prefix's DPI at 150 %, the window (per-monitor aware through
      its manifest) keeps its layout size, is 1.5 times as large on the
      screen, paints its skin over that whole area and takes a click at
      the scaled position of "立即安装".
  wine_gui_test.py run --wine-run WINE_RUN -- PROGRAM.exe [ARGS]
      runs a Windows test program on the virtual screen.

Wine runs in the prefix of the test run (WINEPREFIX, which ctest sets);
every Wine process of that prefix is ended (wineserver -k) before the
virtual screen goes away, also after a failure. The whole run is bounded.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from xsession import Failure, centre, check, rect_of  # noqa: E402

SHADOW = 14          # the shadow margin around every window's root
TOTAL_LIMIT = 150    # seconds for one whole test, Wine start-up included


class WineSession:
    """Xvfb + openbox, and Wine in the test run's prefix on that screen."""

    def __init__(self, wine_run):
        self.wine_run = wine_run
        self.x = xsession.XSession()

    def __enter__(self):
        self.x.__enter__()
        env = self.x.env
        env["WINEPREFIX"] = os.environ["WINEPREFIX"]
        env["WINEDEBUG"] = os.environ.get("TEST_WINEDEBUG", "-all")
        return self

    def __exit__(self, *exc):
        try:
            self.kill_wine()
        finally:
            self.x.__exit__(*exc)
        return False

    def kill_wine(self):
        try:
            subprocess.run(["wineserver", "-k"], env=self.x.env, timeout=20,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.x.env, timeout=20,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass

    def start(self, program, *args):
        return self.x.spawn([self.wine_run, program, *args], stdout=subprocess.PIPE,
                            stderr=None if "TEST_WINEDEBUG" in os.environ else subprocess.DEVNULL,
                            start_new_session=True)


def luminance(p):
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) // 1000


def start_probe(s, probe):
    """Starts the probe; its output, window and install button rectangles."""
    proc = s.start(probe)
    out = xsession.Lines(proc.stdout, echo="  probe:")
    # A fresh prefix is made on the first Wine start: allow for it.
    out.expect(r"painted", timeout=100)
    window = rect_of(out.expect(r"rect (-?\d+) (-?\d+) (\d+) (\d+)"))
    install = rect_of(out.expect(r"control installPage (-?\d+) (-?\d+) (\d+) (\d+)"))
    return proc, out, window, install


def probe_test(args):
    os.makedirs(args.out, exist_ok=True)
    with WineSession(args.wine_run) as s:
        x = s.x
        background = x.screen_rgb()
        proc, out, window, install = start_probe(s, args.probe)
        close = rect_of(out.expect(r"control closebtn (-?\d+) (-?\d+) (\d+) (\d+)"))
        check(window[2] == 600 + 2 * SHADOW and window[3] == 400 + 2 * SHADOW,
              f"the window is the layout's 600x400 plus the shadow frame: {window}")
        time.sleep(1.0)

        shot = x.screen_rgb()
        x.save_png(os.path.join(args.out, "wine_probe_window.png"))
        wx, wy, ww, wh = window
        inner = xsession.region(shot, wx + SHADOW, wy + SHADOW, ww - 2 * SHADOW, wh - 2 * SHADOW)
        inner_before = xsession.region(background, wx + SHADOW, wy + SHADOW,
                                       ww - 2 * SHADOW, wh - 2 * SHADOW)
        check(xsession.changed_fraction(inner_before, inner) > 0.5,
              "the skin is painted inside the shadow frame")
        # The shadow: a band around the root drawn with per-pixel alpha. It
        # covers what was on the screen and grows stronger towards the root,
        # while the screen outside the window is untouched.
        mid_y = wy + wh // 2
        check(xsession.pixel(shot, wx - 3, mid_y) == xsession.pixel(background, wx - 3, mid_y),
              "outside the window the screen is untouched")
        band = [xsession.pixel(shot, wx + d, mid_y) for d in range(SHADOW)]
        under = [xsession.pixel(background, wx + d, mid_y) for d in range(SHADOW)]
        print("  shadow band at the left edge:", band, flush=True)
        check(sum(b != u for b, u in zip(band, under)) >= SHADOW // 2,
              "the shadow frame shows beside the root")
        check(luminance(band[0]) != luminance(band[-1]) and
              sum(b != band[0] for b in band) >= SHADOW // 2,
              "the shadow is a gradient, not a solid border")
        root_edge = xsession.pixel(shot, wx + SHADOW + 2, mid_y)
        check(root_edge not in band, "the root starts where the shadow ends")

        # The real X pointer clicks the button.
        cx, cy = centre(install)
        x.xdotool("mousemove", cx, cy)
        time.sleep(0.2)
        x.xdotool("mousemove", cx + 1, cy + 1)
        out.expect(r"hot installPage", timeout=10)
        time.sleep(0.3)
        x.save_png(os.path.join(args.out, "wine_probe_hover.png"))
        x.xdotool("click", 1)
        out.expect(r"click installPage", timeout=10)
        check(True, "a click on 立即安装 reached the bubbled handler")

        # The window manager's close (Alt+F4) reaches the window's close
        # handling, which asks with the popup instead of closing; cancelling
        # keeps the window.
        x.xdotool("key", "alt+F4")
        out.expect(r"close request", timeout=10)
        out.expect(r"popup open")
        out.expect(r"popup painted", timeout=10)
        out.expect(r"popup rect .*")
        cancel = rect_of(out.expect(r"popup control btn_cancel (-?\d+) (-?\d+) (\d+) (\d+)"))
        time.sleep(0.3)
        x.xdotool("mousemove", *centre(cancel))
        time.sleep(0.3)
        x.xdotool("click", 1)
        out.expect(r"popup click btn_cancel")
        out.expect(r"popup closed", timeout=10)
        check(proc.poll() is None, "Alt+F4 went to the close handling; cancelling kept the window")

        # Esc asks as the close cross does; in the popup Esc cancels.
        time.sleep(0.3)
        x.xdotool("key", "Escape")
        out.expect(r"popup open", timeout=10)
        out.expect(r"popup painted", timeout=10)
        time.sleep(0.3)
        x.xdotool("key", "Escape")
        out.expect(r"popup closed", timeout=10)
        check(proc.poll() is None, "Esc opens the quit popup and Esc in it cancels")

        # The close box opens the quit popup, modal: the installer window
        # takes no clicks while it is open.
        x.xdotool("mousemove", *centre(close))
        time.sleep(0.3)
        x.xdotool("click", 1)
        out.expect(r"click closebtn")
        out.expect(r"popup open")
        out.expect(r"popup painted", timeout=10)
        popup = rect_of(out.expect(r"popup rect (-?\d+) (-?\d+) (\d+) (\d+)"))
        ok = rect_of(out.expect(r"popup control btn_ok (-?\d+) (-?\d+) (\d+) (\d+)"))
        pcx, pcy = centre(popup)
        check(abs(pcx - (wx + ww // 2)) <= 1 and abs(pcy - (wy + wh // 2)) <= 1,
              f"the popup {popup} is centred on its owner {window}")
        time.sleep(0.8)
        shot = x.screen_rgb()
        x.save_png(os.path.join(args.out, "wine_probe_popup.png"))
        # No compositor runs on the virtual screen, so the popup's shadow
        # shows its own dark premultiplied pixels over the bright owner; a
        # seam between the shadow's slices would let the owner through.
        px, py, pw, ph = popup
        # (The shadow's outermost pixels and rounded corners are fully
        # transparent, so the check keeps clear of them.)
        d, c = SHADOW // 2, 2 * SHADOW
        bright = [(sx, sy) for sy in (py + d, py + ph - 1 - d) for sx in range(px + c, px + pw - c)
                  if luminance(xsession.pixel(shot, sx, sy)) > 60]
        bright += [(sx, sy) for sx in (px + d, px + pw - 1 - d) for sy in range(py + c, py + ph - c)
                   if luminance(xsession.pixel(shot, sx, sy)) > 60]
        check(not bright, f"the popup's shadow frame is whole (bright pixels: {bright[:5]})")
        x.xdotool("mousemove", cx, cy)
        time.sleep(0.2)
        x.xdotool("click", 1)
        time.sleep(0.8)
        check(not any(line == "click installPage" for line in out.lines_for(0)),
              "the disabled owner ignores clicks while the popup is open")

        x.xdotool("mousemove", *centre(ok))
        time.sleep(0.3)
        x.xdotool("click", 1)
        out.expect(r"popup click btn_ok")
        out.expect(r"popup closed", timeout=10)
        try:
            rc = proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure("the probe did not end after the quit was confirmed")
        check(rc == 0, f"the probe ended with {rc} after the quit was confirmed")


PROBE_TITLE = "gui_probe -安装程序"
ROLE_PUSHBUTTON, ROLE_CHECKBUTTON, ROLE_LINK, ROLE_DIALOG = 0x2B, 0x2C, 0x1E, 0x12
STATE_CHECKED, STATE_INVISIBLE = 0x10, 0x8000


def msaa_tree(s, client, title):
    r = s.x.run([s.wine_run, client, title, "tree"], capture_output=True, timeout=60)
    if r.returncode != 0:
        print(f"  msaa_client ended with {r.returncode}: {r.stderr.decode('utf-8', 'replace')[-400:]}",
              flush=True)
        return None
    window, children = None, []
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        line = line.rstrip("\r")
        if line.startswith("window "):
            role, _, name = line[len("window "):].partition(" ")
            window = (int(role), name)
        elif line.startswith("child "):
            head, _, name = line.partition("|")
            _, cid, role, state, action = head.split(" ", 4)
            children.append({"id": int(cid), "role": int(role), "state": int(state, 16),
                             "action": action, "name": name})
    return window, children


def msaa_visible(children, role, name):
    return next((c for c in children if c["role"] == role and c["name"] == name
                 and not c["state"] & STATE_INVISIBLE), None)


def msaa_test(args):
    with WineSession(args.wine_run) as s:
        proc = s.start(args.probe)
        out = xsession.Lines(proc.stdout, echo="  probe:")
        out.expect(r"painted", timeout=90)
        window, children = msaa_tree(s, args.client, PROBE_TITLE) or (None, [])
        for c in children:
            print("  msaa:", c, flush=True)
        check(window is not None and window[1] == PROBE_TITLE,
              f"AccessibleObjectFromWindow reads the window {window}")
        install = msaa_visible(children, ROLE_PUSHBUTTON, "立即安装")
        check(install is not None and install["action"] == "Press", 'a visible push button "立即安装"')
        agree = msaa_visible(children, ROLE_CHECKBUTTON, "我已阅读并同意")
        check(agree is not None and agree["state"] & STATE_CHECKED, "the agreement box, checked")
        check(msaa_visible(children, ROLE_LINK, "《用户使用许可协议》") is not None, "the licence link")
        check(msaa_visible(children, ROLE_PUSHBUTTON, "关闭") is not None, 'the close cross named "关闭"')
        hidden = [c for c in children if c["name"] == "浏览"]
        check(len(hidden) == 1 and hidden[0]["state"] & STATE_INVISIBLE, "hidden pages stay, invisible")

        r = s.x.run([s.wine_run, args.client, PROBE_TITLE, "do", "立即安装"], timeout=60)
        check(r.returncode == 0, "accDoDefaultAction on 立即安装 is accepted")
        out.expect(r"click installPage")
        r = s.x.run([s.wine_run, args.client, PROBE_TITLE, "do", "关闭"], timeout=60)
        check(r.returncode == 0, "accDoDefaultAction on the close cross is accepted")
        out.expect(r"popup open")
        out.expect(r"popup painted", timeout=10)
        popup, buttons = msaa_tree(s, args.client, "info") or (None, [])
        check(popup is not None and popup[0] == ROLE_DIALOG, f"the popup is a dialog {popup}")
        check(msaa_visible(buttons, ROLE_PUSHBUTTON, "确定") is not None, 'the popup has "确定"')
        r = s.x.run([s.wine_run, args.client, "info", "do", "确定"], timeout=60)
        check(r.returncode == 0, "accDoDefaultAction on 确定 is accepted")
        out.expect(r"popup click btn_ok")
        try:
            rc = proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure("the probe did not end after 确定")
        check(rc == 0, f"the probe ended with {rc}")


def set_prefix_dpi(s, dpi):
    """The prefix's screen DPI, read by Wine when a process starts."""
    for key in (r"HKCU\Control Panel\Desktop", r"HKCU\Software\Wine\Fonts"):
        # A reg.exe started while the previous session's wineserver is still
        # shutting down can fail once; three tries, each bounded.
        for attempt in range(3):
            r = s.x.run([s.wine_run, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                         "/d", str(dpi), "/f"], capture_output=True, timeout=90)
            if r.returncode == 0:
                break
            subprocess.run(["wineserver", "-w"], env=s.x.env, timeout=30)
        check(r.returncode == 0, f"LogPixels {dpi} set under {key}"
              + ("" if r.returncode == 0 else f" ({r.stderr.decode(errors='replace').strip()[-300:]})"))
    subprocess.run(["wineserver", "-w"], env=s.x.env, timeout=30)


def dpi_test(args):
    os.makedirs(args.out, exist_ok=True)
    scale = 1.5
    with WineSession(args.wine_run) as s:
        set_prefix_dpi(s, 144)
        try:
            x = s.x
            background = x.screen_rgb()
            proc, out, window, install = start_probe(s, args.probe)
            check(window[2] == 600 + 2 * SHADOW and window[3] == 400 + 2 * SHADOW,
                  f"the window keeps its layout size at 150 %: {window}")
            r = x.run(["xdotool", "search", "--name", PROBE_TITLE, "getwindowgeometry"],
                      capture_output=True, text=True)
            size = re.search(r"Geometry: (\d+)x(\d+)", r.stdout)
            check(size is not None, f"the window is on the X screen: {r.stdout.strip()}")
            dw, dh = int(size.group(1)), int(size.group(2))
            check(abs(dw - window[2] * scale) <= 2 and abs(dh - window[3] * scale) <= 2,
                  f"on the screen it is 1.5 times as large: {dw}x{dh}")
            time.sleep(1.0)
            shot = x.screen_rgb()
            x.save_png(os.path.join(args.out, "wine_probe_150.png"))
            wx, wy = round(window[0] * scale), round(window[1] * scale)
            inset = round(SHADOW * scale)
            inner = (wx + inset, wy + inset, dw - 2 * inset, dh - 2 * inset)
            # The bottom right quarter lies outside the window at 100 %: the
            # skin must be painted there too, not just its top left part.
            quarter = (inner[0] + inner[2] // 2, inner[1] + inner[3] // 2, inner[2] // 2, inner[3] // 2)
            check(xsession.changed_fraction(xsession.region(background, *quarter),
                                            xsession.region(shot, *quarter)) > 0.5,
                  "the skin fills the scaled window, bottom right quarter included")
            cx, cy = centre(install)
            x.xdotool("mousemove", round(cx * scale), round(cy * scale))
            time.sleep(0.2)
            x.xdotool("mousemove", round(cx * scale) + 1, round(cy * scale) + 1)
            out.expect(r"hot installPage", timeout=10)
            x.xdotool("click", 1)
            out.expect(r"click installPage", timeout=10)
            check(True, "a click at the scaled position reaches 立即安装")
        finally:
            s.kill_wine()
            set_prefix_dpi(s, 96)


def run_test(args):
    with WineSession(args.wine_run) as s:
        proc = s.start(*args.program)
        out = xsession.Lines(proc.stdout, echo="")
        try:
            rc = proc.wait(timeout=TOTAL_LIMIT - 30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end in time")
        out.lines_for(1)  # echoes what is left
        xsession.check_test_program("\n".join(out.seen), rc)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    p = sub.add_parser("probe")
    p.add_argument("--wine-run", required=True)
    p.add_argument("--probe", required=True)
    p.add_argument("--out", required=True)
    m = sub.add_parser("msaa")
    m.add_argument("--wine-run", required=True)
    m.add_argument("--probe", required=True)
    m.add_argument("--client", required=True)
    d = sub.add_parser("dpi")
    d.add_argument("--wine-run", required=True)
    d.add_argument("--probe", required=True)
    d.add_argument("--out", required=True)
    r = sub.add_parser("run")
    r.add_argument("--wine-run", required=True)
    r.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.mode == "run" and args.program and args.program[0] == "--":
        args.program = args.program[1:]

    def out_of_time(*_):
        raise Failure(f"the test took longer than {TOTAL_LIMIT}s")
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(TOTAL_LIMIT)
    try:
        {"probe": probe_test, "msaa": msaa_test, "dpi": dpi_test, "run": run_test}[args.mode](args)
    except Failure as e:
        print("FAIL:", e, flush=True)
        return 1
    finally:
        signal.alarm(0)
    print("PASS", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
