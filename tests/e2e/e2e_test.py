#!/usr/bin/env python3
"""End-to-end tests of the installer: the real executable, built with a
loopback product profile, driven through its real window with real X
input (xdotool) on a virtual screen (Xvfb and openbox).

  e2e_test.py SCENARIO --source SRC --installer EXE --package ZIP
      --servers DIR --layout-points EXE --https-port N --dns-port M
      --out DIR [--wine-run WINE_RUN]

Linux scenarios: main, licence_and_agreement, quit_cancel, quit_confirm,
failed_download, failure_retry, slow_statistics, accessibility. Windows
scenarios (the x86_64 build under Wine): wine_main, wine_quit,
wine_failure. "demo" and "wine_demo" are scripts/run.sh's walk without a
display: install, a report of what it made, uninstall.

Every scenario starts the loopback package server and statistics endpoint
(tests/servers/loopback_servers.py) on the ports the installer was built
for, gives each installer run a home and XDG folders of its own, checks
the statistics funnel the endpoint logged, and saves a screenshot of each
page it reaches into DIR (e2e_<scenario>_<what>.png). Every wait is a poll
with a deadline; every process started here is stopped at the end.
"""

import argparse
import glob
import json
import os
import pwd
import re
import select
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
import xsession  # noqa: E402
from xsession import Failure, check  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servers"))
from run_with_servers import enter_private_network  # noqa: E402

TITLE = "泰泽文字识别 -安装程序"
DISPLAY_NAME = "泰泽文字识别"
PRODUCT_FOLDER = "TazelTool"
SCENARIO_LIMIT = 170  # seconds; ctest allows a little more
BENCH_LIMIT = 900  # seconds, for the benchmark's large package

WELCOME, CUSTOM, PROGRESS, FINISH, LICENCE = range(5)
PAGE_NAMES = ["welcome", "custom", "progress", "finish", "licence"]


def wait_for(what, condition, timeout, interval=0.05):
    """Polls `condition` until it returns something true; that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


# --- the loopback servers -------------------------------------------------

class Servers:
    def __init__(self, args):
        self.args = args
        self.state = os.path.abspath(args.servers)
        self.proc = None

    def __enter__(self):
        os.makedirs(self.state, exist_ok=True)
        state_file = os.path.join(self.state, "state.json")
        if os.path.exists(state_file):
            os.remove(state_file)
        sign_text = profile_value(self.args.source, "sign_text")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(self.args.source, "tests", "servers", "loopback_servers.py"),
             "--state-dir", self.state, "--sign-text", sign_text,
             "--https-port", str(self.args.https_port), "--dns-port", str(self.args.dns_port),
             "--package-file", os.path.abspath(self.args.package), "--max-lifetime", "600"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("the loopback servers", lambda: os.path.exists(state_file) or self.proc.poll() is not None, 30)
            if self.proc.poll() is not None:
                raise Failure(f"the loopback servers ended at once (ports {self.args.https_port}/"
                              f"{self.args.dns_port} in use?)")
        except BaseException:
            self.__exit__()
            raise
        self.stat_log = os.path.join(self.state, "stat_events.jsonl")
        self.context = ssl.create_default_context(cafile=os.path.join(self.state, "ca.pem"))
        return self

    def __exit__(self, *exc):
        if self.proc:
            xsession.stop_process(self.proc)
        return False

    def package(self, mode, **params):
        query = "&".join([f"package={mode}"] + [f"{k}={v}" for k, v in params.items()])
        url = f"https://localhost:{self.args.https_port}/_control?{query}"
        with urllib.request.urlopen(url, context=self.context, timeout=10) as reply:
            check(reply.status == 200, f"the package server now serves: {mode} {params or ''}")

    def control(self, **params):
        query = "&".join(f"{k}={v}" for k, v in params.items())
        url = f"https://localhost:{self.args.https_port}/_control?{query}"
        with urllib.request.urlopen(url, context=self.context, timeout=10) as reply:
            check(reply.status == 200, f"the servers now: {params}")

    def stats(self):
        url = f"https://localhost:{self.args.https_port}/_stats"
        with urllib.request.urlopen(url, context=self.context, timeout=10) as reply:
            return json.loads(reply.read())

    def events(self):
        with open(self.stat_log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def wait_event(self, node, timeout=20):
        return wait_for(f'the "{node}" event', lambda: next(
            (e for e in self.events() if e.get("node") == node), None), timeout)

    def check_funnel(self, expected):
        """The endpoint's log holds exactly these (node, father node) pairs,
        in this order, every one with a valid signature."""
        events = self.events()
        got = [(e.get("node"), e.get("fathernode")) for e in events]
        check(got == expected, f"funnel {got}")
        for e in events:
            check(e["valid"] == "yes" and e["appid"] == "tazel",
                  f'"{e.get("node")}" is well-formed and signed ({e["errors"] or "no errors"})')
        check(len({e["mac"] for e in events}) == 1, "every event names the same machine")
        return events


def profile_value(source, key):
    with open(os.path.join(source, "profiles", "tazel.profile"), encoding="utf-8") as f:
        for line in f:
            m = re.match(rf"\s*{key}\s*=\s*(.*?)\s*$", line)
            if m:
                return m.group(1)
    raise Failure(f"{key} missing from the profile")


# --- where to click -------------------------------------------------------

class Layout:
    """Named controls per page and in the popup, from layout_points."""

    def __init__(self, output):
        self.pages, self.popup = {}, {}
        for line in output.splitlines():
            parts = line.split()
            if parts[:1] == ["window"]:
                self.window = (int(parts[1]), int(parts[2]))
            elif parts[:1] == ["page"]:
                self.pages.setdefault(int(parts[1]), {})[parts[2]] = tuple(map(int, parts[3:7]))
            elif parts[:1] == ["popup"] and len(parts) == 3:
                self.popup_size = (int(parts[1]), int(parts[2]))
            elif parts[:1] == ["popup"] and len(parts) == 6:
                self.popup[parts[1]] = tuple(map(int, parts[2:6]))
        if not self.pages or not self.popup:
            raise Failure(f"no layout from layout_points: {output!r}")

    def rect(self, page, name):
        try:
            return self.pages[page][name]
        except KeyError:
            raise Failure(f"no control {name} on page {page}")


def centre(r):
    return r[0] + r[2] // 2, r[1] + r[3] // 2


# --- one installer run ----------------------------------------------------

class Run:
    """One installer process. On Linux it gets a home and XDG folders of its
    own (the runtime folder holds the single-instance lock), so runs never
    see each other's installs. Under Wine it keeps the test run's prefix and
    installs into that prefix's user folders, which each scenario empties."""

    def __init__(self, test, name):
        self.test = test
        self.root = tempfile.mkdtemp(prefix=f"{name}_", dir=test.tmp)
        self.home = os.path.join(self.root, "home")
        self.folders = {
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
        }
        for folder in list(self.folders.values()) + [os.path.join(self.home, "Desktop")]:
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.folders["XDG_RUNTIME_DIR"], 0o700)
        env = dict(test.x.env)
        if not test.wine:
            env.update(self.folders)
        env.pop("TMPDIR", None)
        env.pop("TAZEL_DEMO_LOG", None)
        self.env = env
        self.log_path = os.path.join(test.out, f"e2e_{test.scenario}_{name}.log")
        self.proc = None
        self.window = None
        self.prefix = []  # what starts the installer (sudo, ...)
        self.user = pwd.getpwuid(os.geteuid())  # whom the installer should run as

    def start(self, args=()):
        command = self.prefix + [self.test.installer, *args]
        if self.test.wine:
            command = [self.test.wine_run, self.test.installer, *args]
        # The installer's standard error (its transfer trace) goes to a log
        # beside the screenshots.
        with open(self.log_path, "w") as log:
            self.proc = self.test.x.spawn(command, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                          start_new_session=True)
        return self

    # The installer window on screen: (x, y, w, h) of the whole window.
    def find_window(self, timeout=30):
        x = self.test.x

        def found():
            if self.proc.poll() is not None:
                raise Failure(f"the installer ended with {self.proc.returncode} before its window showed")
            ids = visible_windows(x, TITLE)
            return ids[0] if ids else None
        wid = wait_for("the installer window", found, timeout, interval=0.1)
        self.window_id = wid
        geometry = window_geometry(x, wid)
        self.window = geometry
        return geometry

    def point(self, page, name, dx=0, dy=0):
        cx, cy = centre(self.test.layout.rect(page, name))
        return self.window[0] + cx + dx, self.window[1] + cy + dy

    def click(self, page, name, dx=0, dy=0):
        self.test.click_at(*self.point(page, name, dx, dy))

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the installer did not end within {timeout}s")


def visible_windows(x, title):
    r = x.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
              capture_output=True, text=True)
    return r.stdout.split()


def window_geometry(x, wid):
    # xwininfo's absolute position also holds for windows inside a parent
    # (a Wine virtual desktop), where xdotool's is off.
    out = x.run(["xwininfo", "-id", wid], capture_output=True, text=True, check=True).stdout

    def value(name):
        return int(re.search(rf"{name}:\s*(-?\d+)", out).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


# --- what the screen shows -------------------------------------------------

def is_button_blue(p):
    # The big install and finish buttons: a saturated mid blue.
    return p[2] > 200 and p[0] < 150 and 90 < p[1] < 200


def ink_width(pixels, width):
    """How wide the dark (text) pixels of a region spread."""
    xs = [(i // 3) % width for i in range(0, len(pixels), 3) if sum(pixels[i:i + 3]) < 450]
    return max(xs) - min(xs) if xs else 0


def dark_share(pixels):
    dark = sum(1 for i in range(0, len(pixels), 3) if sum(pixels[i:i + 3]) < 450)
    return dark / max(1, len(pixels) // 3)


class Screen:
    """Screenshots of the installer window and the page they show."""

    def __init__(self, test):
        self.test = test

    def shot(self):
        return self.test.x.screen_rgb()

    def page(self, run, shot=None):
        """The page on screen, or None. The welcome, progress and finish
        pages have a blue picture at the top, the custom and licence pages
        are white; within each group the big button's pill (absent on the
        progress page, which has its bar instead) starts at a different
        height."""
        shot = shot or self.shot()
        layout = self.test.layout
        wx, wy = run.window[:2]
        header = is_button_blue(xsession.pixel(shot, wx + 20, wy + 100))
        column = wx + layout.rect(WELCOME, "installPage")[0] + 39
        pill = next((y for y in range(wy + 265, wy + 400)
                     if is_button_blue(xsession.pixel(shot, column, y))), None)
        candidates = ((WELCOME, "installPage"), (FINISH, "openmain")) if header else \
            ((CUSTOM, "installPage"), (LICENCE, "installPage"))
        for page, name in candidates:
            if pill is not None and abs(pill - (wy + layout.rect(page, name)[1] + 3)) <= 1:
                return page
        # The progress page has its bar instead (and after a failure the
        # blue "重试" may stand where the pill would).
        if header:
            bar = layout.rect(PROGRESS, "progress")
            p = xsession.pixel(shot, wx + bar[0] + bar[2] // 2, wy + bar[1] + bar[3] // 2)
            if sum(p) < 725:
                return PROGRESS
        return None

    def wait_page(self, run, page, timeout=15):
        wait_for(f"the {PAGE_NAMES[page]} page", lambda: self.page(run) == page, timeout, 0.1)
        check(True, f"the {PAGE_NAMES[page]} page shows")

    def region(self, run, rect, shot=None):
        shot = shot or self.shot()
        return xsession.region(shot, run.window[0] + rect[0], run.window[1] + rect[1], rect[2], rect[3])

    def control(self, run, page, name, shot=None):
        return self.region(run, self.test.layout.rect(page, name), shot)

    def wait_changed(self, what, run, page, name, before, timeout=10, share=0.02):
        wait_for(what, lambda: xsession.changed_fraction(before, self.control(run, page, name)) > share,
                 timeout, 0.1)
        check(True, what)

    def save(self, what):
        path = os.path.join(self.test.out, f"e2e_{self.test.scenario}_{what}.png")
        self.test.x.save_png(path)
        print("  screenshot:", path, flush=True)


# --- the test harness -----------------------------------------------------

class Test:
    def __init__(self, args):
        self.args = args
        self.scenario = args.scenario
        self.out = os.path.abspath(args.out)
        self.installer = os.path.abspath(args.installer)
        self.wine_run = args.wine_run
        self.wine = bool(args.wine_run)
        self.screen = Screen(self)

    def __enter__(self):
        os.makedirs(self.out, exist_ok=True)
        # Directly in /tmp, not in the test run's deep TMPDIR: the location
        # label shows only the start of a path, and the folders the test
        # picks must differ from the default ones there.
        self.tmp = tempfile.mkdtemp(prefix=f"e2e_{self.scenario}_", dir="/tmp")
        self.x = xsession.XSession().__enter__()
        if self.wine:
            self.wineprefix = os.environ["WINEPREFIX"]  # the test run's, never ~/.wine
            # No menu entries for the user's real desktop from our shortcuts.
            self.x.env.update({"WINEPREFIX": self.wineprefix, "WINEDEBUG": "-all",
                               "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"})
        self.layout = Layout(self.layout_points())
        if self.wine and self.args.desktop_shell:
            self.start_desktop_shell()
        return self

    def start_desktop_shell(self):
        """Wine registers no shell window of its own; the stand-in does, so
        the installer can start the product with the shell's rights."""
        proc = self.x.spawn([self.wine_run, self.args.desktop_shell], stdout=subprocess.PIPE)
        deadline = time.monotonic() + 100  # the first start may set the prefix up
        line = b""
        while time.monotonic() < deadline and proc.poll() is None:
            ready, _, _ = select.select([proc.stdout], [], [], 0.2)
            if ready:
                line = proc.stdout.readline()
                break
        m = re.match(rb"shell ready user=(.*) elevated=(\d)", line.strip())
        if not m:
            raise Failure(f"the desktop shell stand-in did not start: {line!r}")
        # The rights the product must be started with: the shell's.
        self.shell_user, self.shell_elevated = m.group(1).decode("utf-8", "replace"), m.group(2).decode()

    def __exit__(self, *exc):
        try:
            if self.wine:
                kill_wine(self.x.env)
        finally:
            self.x.__exit__(*exc)
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def layout_points(self):
        resources = os.path.join(self.args.source, "resources")
        command = [self.args.layout_points, resources]
        if self.args.layout_points.lower().endswith(".exe"):
            command = [self.wine_run, self.args.layout_points, "Z:" + resources.replace("/", "\\")]
        r = self.x.run(command, capture_output=True, text=True, timeout=90)
        if r.returncode != 0:
            raise Failure(f"layout_points failed: {r.stderr}")
        return r.stdout

    def servers(self):
        return Servers(self.args)

    def click_at(self, x, y):
        self.x.xdotool("mousemove", x, y)
        time.sleep(0.1)
        self.x.xdotool("click", 1)

    def key_to(self, run, key):
        self.x.run(["xdotool", "windowactivate", "--sync", run.window_id], timeout=10,
                   capture_output=True)
        time.sleep(0.1)
        self.x.xdotool("key", key)

    # The quit popup, centred on the installer window.
    def wait_popup(self, run, timeout=10):
        wid = wait_for("the quit popup", lambda: (visible_windows(self.x, "info") or [None])[0],
                       timeout, 0.1)
        popup = window_geometry(self.x, wid)
        check(popup[2:] == self.layout.popup_size, f"the popup is {popup[2]}x{popup[3]}")
        wc = (run.window[0] + run.window[2] // 2, run.window[1] + run.window[3] // 2)
        pc = (popup[0] + popup[2] // 2, popup[1] + popup[3] // 2)
        check(abs(wc[0] - pc[0]) <= 2 and abs(wc[1] - pc[1]) <= 2, "the popup is centred on the window")
        time.sleep(0.4)  # its fade-in
        check(len(visible_windows(self.x, "info")) == 1, "exactly one popup")
        return popup

    def popup_click(self, popup, name):
        cx, cy = centre(self.layout.popup[name])
        self.click_at(popup[0] + cx, popup[1] + cy)

    def wait_popup_gone(self, timeout=5):
        wait_for("the popup to close", lambda: not visible_windows(self.x, "info"), timeout, 0.05)

    def wait_window_gone(self, timeout=10):
        wait_for("the installer window to go", lambda: not visible_windows(self.x, TITLE), timeout, 0.02)

    # The GTK folder chooser: a typed path, confirmed.
    def pick_folder(self, folder):
        wid = wait_for("the folder chooser", lambda: (visible_windows(self.x, "选择要安装的文件夹") or [None])[0],
                       15, 0.1)
        check(True, "the folder chooser is titled 选择要安装的文件夹")
        self.x.run(["xdotool", "windowactivate", "--sync", wid], timeout=10, capture_output=True)
        time.sleep(0.5)
        self.x.xdotool("key", "ctrl+l")
        time.sleep(0.3)
        self.x.xdotool("type", "--delay", "10", folder)
        time.sleep(0.4)
        self.screen.save("folder_chooser")
        self.x.xdotool("key", "Return")
        wait_for("the folder chooser to close",
                 lambda: not visible_windows(self.x, "选择要安装的文件夹"), 10, 0.1)


def kill_wine(env):
    for command in (["wineserver", "-k"], ["wineserver", "-w"]):
        try:
            subprocess.run(command, env=env, timeout=20, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass


# --- what an installation leaves behind (Linux) ---------------------------

def read_registry(run, key, value):
    path = os.path.join(run.folders["XDG_CONFIG_HOME"], "winreg", "HKEY_CURRENT_USER",
                        *key.split("\\"), "=" + value)
    with open(path, "rb") as f:
        return f.read().decode("gbk")


def product_runs(log):
    """The demo product's log: one (user, elevated, cwd, exe) per start."""
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8") as f:
        return [re.fullmatch(r"ran user=(.*) elevated=(\d) cwd=(.*) exe=(.*)", line.rstrip("\n")).groups()
                for line in f if line.strip()]


def wait_product_runs(log, count, timeout=15):
    return wait_for(f"{count} start(s) of the product", lambda: (
        lambda runs: runs if len(runs) >= count else None)(product_runs(log)), timeout, 0.1)


def check_linux_install(run, install_dir, events, product_starts):
    """Files, install record, shortcuts, uninstall entry and the product's
    own record of how it was started."""
    main_exe = os.path.join(install_dir, "tazel")
    for name in ("tazel", "uninst"):
        path = os.path.join(install_dir, name)
        check(os.path.isfile(path) and os.access(path, os.X_OK), f"{path} installed and executable")
    check(not os.path.exists(os.path.join(run.folders["XDG_CACHE_HOME"], "installer-tmp",
                                          PRODUCT_FOLDER + ".zip")),
          "the downloaded package was removed")

    record = configparser_of(os.path.join(install_dir, "main.ini"))
    machine = read_registry(run, "Software\\QMRTLX", "mn")
    check(machine == events[0]["mac"], "the stored machine id is the one the events carry")
    expected = {("info", "setup"): "tazel_setup", ("info", "packdt"): "1.0.0.3",
                ("info", "bdvid"): "empty", ("uinfo", "mid"): machine, ("uinfo", "pos"): "setup",
                ("uinfo", "ver"): "1.0.0.3", ("uinfo", "app"): "tazel"}
    got = {k: record.get(*k, fallback=None) for k in expected}
    check(got == expected, f"main.ini holds the install record: {got}")
    check(re.fullmatch(r"\d{4}-\d\d-\d\d.*|\d+.*", record.get("info", "InstDt", fallback="")) is not None
          and record.get("uinfo", "os", fallback=""), "main.ini has the install time and OS name")

    desktop = os.path.join(run.home, "Desktop", "tazel.desktop")
    menu = os.path.join(run.folders["XDG_DATA_HOME"], "applications")
    for entry, target, name in (
            (desktop, main_exe, DISPLAY_NAME), (os.path.join(menu, "tazel.desktop"), main_exe, DISPLAY_NAME),
            (os.path.join(menu, "tazel-uninstall.desktop"), os.path.join(install_dir, "uninst"),
             "卸载" + DISPLAY_NAME)):
        check(os.path.isfile(entry) and os.access(entry, os.X_OK), f"shortcut {entry}")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        check(f'Exec="{target}"' in text and f"Path={install_dir}\n" in text and f"Name={name}\n" in text
              and "Type=Application" in text and "Icon=tazel\n" in text,
              f"the shortcut {name} starts {target} in the install folder")
    icon = os.path.join(run.folders["XDG_DATA_HOME"], "icons", "hicolor", "256x256", "apps", "tazel.png")
    check(os.path.isfile(icon), "the product icon is in the icon theme")

    key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_FOLDER
    entry = {v: read_registry(run, key, v) for v in
             ("DisplayName", "UninstallString", "DisplayIcon", "DisplayVersion", "Publisher")}
    check(entry == {"DisplayName": DISPLAY_NAME,
                    "UninstallString": f'"{install_dir}/uninst"',
                    "DisplayIcon": main_exe,
                    "DisplayVersion": "2024.102.1708.20",
                    "Publisher": "Norvane Software"}, f"the uninstall entry: {entry}")

    runs = wait_product_runs(os.path.join(install_dir, "demo_runs.log"), product_starts)
    check(len(runs) == product_starts, f"the product was started {product_starts} time(s)")
    check_product_runs(run, runs, install_dir)


def check_product_runs(run, runs, install_dir):
    """The product's own record: started as the user the installer runs as,
    from the install folder, and elevated only when that user is root (an
    installer started by root itself, with nobody to drop to)."""
    user = f"{run.user.pw_name} uid={run.user.pw_uid}"
    elevated = "1" if run.user.pw_uid == 0 else "0"
    main_exe = os.path.join(install_dir, "tazel")
    for who, was_elevated, cwd, exe in runs:
        check(who == user and was_elevated == elevated and cwd == install_dir and exe == main_exe,
              f"the product ran as {who} (elevated={was_elevated}) in {cwd}, from {exe}")


def configparser_of(path):
    import configparser
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser


def start_window(t, srv, name):
    """Starts an installer run and waits for its welcome page and the
    "inst" event that follows a second later."""
    run = Run(t, name).start()
    window = run.find_window()
    check(window[2:] == t.layout.window, f"the installer window is {window[2]}x{window[3]}")
    t.screen.wait_page(run, WELCOME)
    srv.wait_event("inst", timeout=10)
    return run


# --- Linux scenarios ------------------------------------------------------

def scenario_main(t):
    """Welcome, a picked folder, install, finish; "安装完成" starts the
    product again and ends the installer."""
    s = t.screen
    with t.servers() as srv:
        # A download of a second and a half: long enough to see its page.
        srv.package("slow", pieces=10, delay=150)
        run = start_window(t, srv, "main")
        s.save("welcome")
        run.click(WELCOME, "opt_custom")
        s.wait_page(run, CUSTOM)
        s.save("custom")
        default_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        chosen = os.path.join(run.home, "My Apps")
        os.makedirs(chosen)
        before = s.control(run, CUSTOM, "savepath")
        run.click(CUSTOM, "btn_selpath")
        t.pick_folder(chosen)
        s.wait_changed("the location label shows the picked folder", run, CUSTOM, "savepath", before,
                       share=0.001)
        s.save("custom_picked")

        started = time.monotonic()
        run.click(CUSTOM, "installPage")
        s.wait_page(run, PROGRESS)
        s.save("progress")
        s.wait_page(run, FINISH, timeout=60)
        srv.wait_event("succeed")
        print(f"  install took {time.monotonic() - started:.1f}s", flush=True)
        s.save("finish")
        install_dir = os.path.join(chosen, PRODUCT_FOLDER)
        events = srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        check_linux_install(run, install_dir, events, product_starts=1)
        check(not os.path.exists(default_dir), "nothing went to the default location")

        run.click(FINISH, "openmain")
        rc = run.wait_exit(10)
        check(rc == 0, f'"安装完成" ended the installer with {rc}')
        runs = wait_product_runs(os.path.join(install_dir, "demo_runs.log"), 2)
        check(len(runs) == 2 and runs[1][2] == install_dir, '"安装完成" started the product again')
        check(len(srv.events()) == 3, '"安装完成" sent no event')


def scenario_licence_and_agreement(t):
    """The licence page's text, the close cross's single popup and 取消, and
    the install buttons with the agreement unticked."""
    s = t.screen
    with t.servers() as srv:
        run = start_window(t, srv, "licence")
        edit = t.layout.rect(LICENCE, "edt_shouquan")

        run.click(WELCOME, "btn_user")
        s.wait_page(run, LICENCE)
        time.sleep(0.3)
        first = s.region(run, edit)
        check(dark_share(first) > 0.01, f"the licence text is shown ({dark_share(first):.1%} of the box is ink)")
        s.save("licence")
        run.click(LICENCE, "opt_back")
        s.wait_page(run, WELCOME)
        run.click(WELCOME, "btn_user")
        s.wait_page(run, LICENCE)
        time.sleep(0.3)
        second = s.region(run, edit)
        changed = xsession.changed_fraction(first, second)
        check(changed < 0.01, f"the second visit shows the same text ({changed:.2%} differs)")

        # The close cross on the licence page asks once; 取消 keeps everything.
        run.click(LICENCE, "closebtn")
        cancel_quit(t, run, "popup")
        s.wait_page(run, LICENCE)

        # Unticked agreement: no install button does anything, on any page.
        run.click(LICENCE, "opt_back")
        s.wait_page(run, WELCOME)
        box = t.layout.rect(WELCOME, "opt_user")
        before = s.region(run, (box[0], box[1], 16, 16))
        run.click(WELCOME, "opt_user", dx=8 - box[2] // 2)
        wait_for("the box to be unticked", lambda: xsession.changed_fraction(
            before, s.region(run, (box[0], box[1], 16, 16))) > 0.2, 5)
        s.save("unticked")
        for page, opener in ((WELCOME, None), (CUSTOM, "opt_custom"), (LICENCE, "btn_user")):
            if opener:
                run.click(WELCOME, opener)
                s.wait_page(run, page)
            run.click(page, "installPage")
            time.sleep(1.0)  # "install" is sent before any page change: a second is plenty
            check(s.page(run) == page and not any(e["node"] == "install" for e in srv.events()),
                  f"unticked: 立即安装 on the {PAGE_NAMES[page]} page does nothing")
            if opener:
                run.click(page, "opt_back")
                s.wait_page(run, WELCOME)

        # Confirming the quit with nothing running ends the installer.
        run.click(WELCOME, "closebtn")
        popup = t.wait_popup(run)
        t.popup_click(popup, "btn_ok")
        srv.wait_event("iclose", timeout=10)
        rc = run.wait_exit(10)
        check(rc == 6, f"确定 ended the installer with {rc} (cancelled)")
        srv.check_funnel([("inst", ""), ("iclose", "inst")])
        check(not os.path.exists(os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)),
              "nothing was installed")


def scenario_quit_cancel(t):
    """Alt+F4 during the download asks; 取消 lets the install finish. A
    second start meanwhile ends at once. After the install the close cross
    ends the installer without asking."""
    s = t.screen
    with t.servers() as srv:
        srv.package("slow", pieces=30, delay=200)
        run = start_window(t, srv, "quit_cancel")
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        bar = s.control(run, PROGRESS, "progress")

        started = time.monotonic()
        second = t.x.spawn([t.installer], env=run.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        try:
            rc = second.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("a second start did not end")
        took = time.monotonic() - started
        check(rc == 0 and took < 3, f"a second start ended with {rc} after {took:.2f}s")
        check(len(visible_windows(t.x, TITLE)) == 1, "and showed no window")

        t.key_to(run, "alt+F4")
        cancel_quit(t, run, "popup_progress")
        s.wait_changed("the download goes on", run, PROGRESS, "progress", bar, timeout=10, share=0.01)
        s.save("progress")
        s.wait_page(run, FINISH, timeout=40)
        srv.wait_event("succeed")
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        events = srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        check_linux_install(run, install_dir, events, product_starts=1)

        time.sleep(0.3)  # the finish flag is posted right after the success event
        started = time.monotonic()
        run.click(FINISH, "closebtn")
        t.wait_window_gone(timeout=5)
        took = time.monotonic() - started
        check(0.2 <= took <= 1.5, f"after the install the close cross ended the window in {took:.2f}s")
        check(not visible_windows(t.x, "info"), "without a popup")
        rc = run.wait_exit(10)
        check(rc == 0, f"the installer exited with {rc}")
        check(len(srv.events()) == 3, "and sent no event")


def cancel_quit(t, run, screenshot):
    """The quit popup has been asked for: it shows (saved as `screenshot`),
    取消 closes it, and the installer goes on."""
    popup = t.wait_popup(run)
    t.screen.save(screenshot)
    t.popup_click(popup, "btn_cancel")
    t.wait_popup_gone()
    check(run.proc.poll() is None, "取消 kept the installer")


def confirm_quit_during_install(t, run, srv, latest, exit_within=4.5):
    """Alt+F4 and a double click on 确定 while the package downloads: one
    "iclose", the window goes about 300 ms later (at most `latest` s), and
    the process ends soon after: the download stops at once."""
    t.key_to(run, "alt+F4")
    popup = t.wait_popup(run)
    started = time.monotonic()
    cx, cy = centre(t.layout.popup["btn_ok"])
    t.x.xdotool("mousemove", popup[0] + cx, popup[1] + cy)
    time.sleep(0.1)
    # Two clicks 60 ms apart: the second lands while the popup fades out.
    t.x.xdotool("click", "--repeat", "2", "--delay", "60", "1")
    t.wait_window_gone(timeout=5)
    took = time.monotonic() - started
    check(0.25 <= took <= latest, f"the window went {took:.2f}s after 确定")
    rc = run.wait_exit(10)
    ended = time.monotonic() - started
    # About a second plus the bound on sending the last events (3 s).
    check(rc == 6 and ended < exit_within, f"the installer exited with {rc} {ended:.2f}s after 确定")
    iclose = [e for e in srv.events() if e["node"] == "iclose"]
    check(len(iclose) == 1, f'exactly one "iclose" ({len(iclose)})')


def check_nothing_installed(run, install_dir, srv):
    """No product files, no registration, no shortcut, no product start, no
    package left behind (Linux)."""
    check(not os.path.exists(os.path.join(install_dir, "tazel"))
          and not os.path.exists(os.path.join(install_dir, "main.ini")), "no product files")
    key = os.path.join(run.folders["XDG_CONFIG_HOME"], "winreg", "HKEY_CURRENT_USER", "Software",
                       "Microsoft", "Windows", "CurrentVersion", "Uninstall", PRODUCT_FOLDER)
    check(not os.path.exists(key), "no uninstall entry")
    check(not os.path.exists(os.path.join(run.home, "Desktop", DISPLAY_NAME + ".desktop")),
          "no shortcut")
    check(not os.path.exists(os.path.join(install_dir, "demo_runs.log")), "the product was not started")
    left = glob.glob(os.path.join(run.folders["XDG_CACHE_HOME"], "installer-tmp", "**", "*.zip*"),
                     recursive=True)
    check(not left, f"no package or partial package left ({left})")
    check(not any(e["node"] in ("succeed", "error") for e in srv.events()), "no outcome event")


def scenario_quit_confirm(t):
    """确定 during the download: "iclose" once, the transfer stops, nothing
    is installed, registered or started, and the process ends."""
    s = t.screen
    with t.servers() as srv:
        srv.package("slow", pieces=30, delay=200)
        run = start_window(t, srv, "quit_confirm")
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        time.sleep(1.0)  # the download is under way
        confirm_quit_during_install(t, run, srv, latest=1.5)
        srv.check_funnel([("inst", ""), ("install", "inst"), ("iclose", "inst")])
        check_nothing_installed(run, os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER), srv)
        requests = srv.stats()["package_requests"]
        check(requests == 1, f"no download attempt after the quit ({requests} requests)")


def wait_failure_page(t, run, srv, started):
    """The failure text and both buttons on the progress page."""
    s = t.screen
    srv.wait_event("error", timeout=60)
    took = time.monotonic() - started
    check(took < 20, f"every download attempt was over after {took:.1f}s")
    # "无法下载安装包，请检查网络后重试" is longer than "正在安装，请不要关闭：N%"
    # (about 230 against 180 pixels of ink).
    label = t.layout.rect(PROGRESS, "progress_msg")
    width = wait_for("the failure text", lambda: (lambda w: w if w > 205 else None)(
        ink_width(s.control(run, PROGRESS, "progress_msg"), label[2])), 5, 0.1)
    check(True, f"the progress label shows the failure text ({width} px of text)")
    retry = s.control(run, PROGRESS, "btn_retry")
    close = s.control(run, PROGRESS, "btn_close")
    blue = sum(1 for i in range(0, len(retry), 3) if is_button_blue(retry[i:i + 3]))
    check(blue > len(retry) // 6, f'"重试" is shown ({blue} blue pixels)')
    check(dark_share(close) > 0.01, f'"关闭" is shown ({dark_share(close):.1%} ink)')
    check(s.page(run) == PROGRESS, "on the progress page")


def scenario_failed_download(t):
    """No package after every attempt: "error", the failure text and the
    two buttons; "关闭" (clicked twice) ends with one "iclose"."""
    s = t.screen
    with t.servers() as srv:
        srv.package("missing")
        run = start_window(t, srv, "failed")
        started = time.monotonic()
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        wait_failure_page(t, run, srv, started)
        s.save("failed")
        check(not os.path.exists(os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER, "tazel")),
              "nothing was installed")
        check(not glob.glob(os.path.join(run.folders["XDG_CACHE_HOME"], "installer-tmp", "*.zip")),
              "no package file was left")

        x, y = run.point(PROGRESS, "btn_close")
        t.x.xdotool("mousemove", x, y)
        time.sleep(0.1)
        closed = time.monotonic()
        t.x.xdotool("click", "--repeat", "2", "--delay", "60", "1")
        check(not visible_windows(t.x, "info"), "关闭 asks nothing")
        rc = run.wait_exit(10)
        took = time.monotonic() - closed
        check(rc == 6 and took < 4.5, f"关闭 ended the installer with {rc} after {took:.2f}s")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install"), ("iclose", "inst")])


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
             and c["name"].startswith("正在下载 ")), None), 5, 0.2)
        check("value" in bar and " / " in bar["name"],
              f"the progress bar shows, with its value ({bar.get('value')}) and name {bar['name']!r}")
        check(showing(atspi_tree(t)[1], "push button", "立即安装") is None, "the welcome page is hidden")
        s.save("progress")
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


def scenario_failure_retry(t):
    """A link that breaks every third of the package and then goes away:
    the failure page; "重试" in the same window resumes the download and
    installs. Each run has its own "install"."""
    s = t.screen
    with t.servers() as srv:
        size = os.path.getsize(t.args.package)
        # The first response: a third of the package over three seconds.
        srv.control(cut=size // 3 + 1, package="slow", pieces=20, delay=150)
        run = start_window(t, srv, "retry")
        started = time.monotonic()
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        # While it arrives the server goes away: the other attempts fail.
        wait_for("the first attempt", lambda: srv.stats()["package_bytes"] > 0, 20)
        srv.package("missing")
        wait_failure_page(t, run, srv, started)
        s.save("failed")
        srv.control(package="ok")
        run.click(PROGRESS, "btn_retry")
        s.wait_page(run, FINISH, timeout=60)
        srv.wait_event("succeed")
        s.save("finish")
        sent = srv.stats()["package_bytes"]
        check(sent <= size * 1.05, f"{sent} bytes sent for a package of {size} (resumed)")
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        events = srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install"),
                                   ("install", "inst"), ("succeed", "install")])
        check_linux_install(run, install_dir, events, product_starts=1)
        run.click(FINISH, "openmain")
        check(run.wait_exit(10) == 0, "安装完成 ended the installer")


def scenario_slow_statistics(t):
    """An endpoint that reads each event and answers 25 s later: the window
    never waits for it. The download starts within a second of the click,
    and the end of the program waits for queued events only briefly."""
    s = t.screen
    with t.servers() as srv:
        srv.control(stat_delay=25000)
        srv.package("slow", pieces=10, delay=150)
        run = start_window(t, srv, "slow_statistics")
        time.sleep(0.3)
        clicked = time.time()
        run.click(WELCOME, "installPage")
        first = wait_for("the first package request",
                         lambda: (srv.stats()["package_request_times"] or [None])[0], 10)
        delay = first - clicked
        print(f"  click to download start: {delay:.3f}s (statistics answer after 25 s)", flush=True)
        check(delay < 1.0, f"the download started {delay:.2f}s after the click")
        s.wait_page(run, FINISH, timeout=60)
        time.sleep(0.3)
        started = time.monotonic()
        run.click(FINISH, "openmain")
        rc = run.wait_exit(10)
        took = time.monotonic() - started
        check(rc == 0 and took < 4.5, f"the installer ended {took:.2f}s after 安装完成 with "
              "events still unanswered")
        check_linux_install(run, os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER),
                            srv.events(), product_starts=2)


# --- started as root for an ordinary user (Linux) -------------------------

class Skipped(Exception):
    """The scenario cannot run here; the message says why."""


class TestUser:
    """An ordinary user made for one scenario (useradd), with a home of its
    own under a temporary folder, and with `sudo_command`, a sudoers rule
    that lets it start that program as root without a password. The rule,
    the user and the home are removed again at the end."""

    def __init__(self, sudo_command=None):
        self.name = f"tze2e{os.getpid()}"
        self.parent = tempfile.mkdtemp(prefix="e2e_user_")
        os.chmod(self.parent, 0o755)  # the user must reach its home
        self.home = os.path.join(self.parent, self.name)
        self.sudo_command = sudo_command
        self.sudoers = None
        self.made = False

    def __enter__(self):
        try:
            subprocess.run(["useradd", "--create-home", "--home-dir", self.home, "--user-group",
                            "--shell", "/bin/sh", self.name], check=True, capture_output=True, timeout=30)
            self.made = True
            self.entry = pwd.getpwnam(self.name)
            # A desktop folder, as a desktop user's home has one.
            desktop = os.path.join(self.home, "Desktop")
            os.mkdir(desktop)
            os.chown(desktop, self.entry.pw_uid, self.entry.pw_gid)
            if self.sudo_command:
                self.allow_sudo()
        except BaseException:
            self.__exit__()
            raise
        return self

    def allow_sudo(self):
        command = re.sub(r'([\\,:=()!" #])', r"\\\1", self.sudo_command)
        rule = (f'Defaults:{self.name} env_keep += "DISPLAY GDK_BACKEND NO_AT_BRIDGE GSETTINGS_BACKEND"\n'
                f"{self.name} ALL=(root) NOPASSWD: {command}\n")
        # sudo ignores names with a dot: the rule is checked under one and
        # then renamed into place, so a broken rule never takes effect.
        staged = f"/etc/sudoers.d/{self.name}.new"
        with open(staged, "w", encoding="utf-8") as f:
            f.write(rule)
        os.chmod(staged, 0o440)
        checked = subprocess.run(["visudo", "-cf", staged], capture_output=True, text=True, timeout=30)
        if checked.returncode != 0:
            os.remove(staged)
            raise Failure(f"the sudoers rule is not valid: {checked.stdout}{checked.stderr}")
        self.sudoers = staged[:-len(".new")]
        os.replace(staged, self.sudoers)

    def __exit__(self, *exc):
        if self.sudoers:
            os.remove(self.sudoers)
            self.sudoers = None
        if self.made:
            # The product the installer started may still be ending; what
            # still runs as the user after a while was started by this test.
            deadline = time.monotonic() + 10
            while subprocess.run(["userdel", "--remove", self.name], capture_output=True,
                                 timeout=30).returncode not in (0, 6):
                if time.monotonic() > deadline:
                    for pid in processes_of(self.entry.pw_uid):
                        try:
                            os.kill(pid, signal.SIGKILL)
                        except OSError:
                            pass
                if time.monotonic() > deadline + 10:
                    print(f"  warning: could not remove the test user {self.name}", flush=True)
                    break
                time.sleep(0.5)
        shutil.rmtree(self.parent, ignore_errors=True)
        return False

    def env(self, display_env):
        """A login environment of the user on the test's screen."""
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "HOME": self.home,
               "USER": self.name, "LOGNAME": self.name, "LANG": "C.UTF-8"}
        for name in ("DISPLAY", "GDK_BACKEND", "NO_AT_BRIDGE", "GSETTINGS_BACKEND"):
            env[name] = display_env[name]
        return env


def processes_of(uid):
    """The ids of the processes whose real user is `uid`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/status", encoding="utf-8") as f:
                if any(line.startswith("Uid:") and line.split()[1] == str(uid) for line in f):
                    found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


def root_traces():
    """What an installation would leave in root's home (the home of the
    test run, and root's own): every file below those places with its
    modification time. Compared before and after a run."""
    homes = {os.environ.get("HOME", "/root"), pwd.getpwuid(0).pw_dir}
    places = [os.path.join(".local", "share", PRODUCT_FOLDER), os.path.join(".config", "winreg"),
              os.path.join("Desktop", DISPLAY_NAME + ".desktop"),
              os.path.join(".local", "share", "applications", DISPLAY_NAME),
              os.path.join(".cache", "installer-tmp")]
    traces = {}
    for home in homes:
        for place in places:
            top = os.path.join(home, place)
            for folder, _, files in os.walk(top) if os.path.isdir(top) else [(top, [], [""])]:
                for name in files:
                    path = os.path.join(folder, name) if name else folder
                    if os.path.lexists(path):
                        traces[path] = os.lstat(path).st_mtime_ns
    return traces


def owned_by_others(top, uid):
    """Paths below `top` (itself included) that `uid` does not own."""
    found = [] if os.lstat(top).st_uid == uid else [top]
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.lstat(path).st_uid != uid:
                found.append(path)
    return found


def process_ids(pid):
    """The real, effective, saved and file-system uids and gids and the
    supplementary groups of a running process."""
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        fields = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    return fields["Uid"].split(), fields["Gid"].split(), fields.get("Groups", "").split()


def install_as_user(t, how):
    """Root starts the installer on behalf of a freshly made ordinary user,
    through sudo (run by that user) or as pkexec does (PKEXEC_UID). The
    installer must become that user before anything else: its process, the
    installed files, the registry store and the shortcuts belong to the
    user, nothing lands in root's home, and the product records that it ran
    as that user without elevation."""
    if os.geteuid() != 0:
        raise Skipped("starting the installer as root for another user needs root")
    for tool in ("useradd", "userdel") + (("sudo", "visudo", "setpriv") if how == "sudo" else ()):
        check(shutil.which(tool) is not None, f"{tool} is installed")
    before = root_traces()
    with TestUser(sudo_command=t.installer if how == "sudo" else None) as user, t.servers() as srv:
        srv.package("slow", pieces=10, delay=150)
        run = Run(t, how)
        run.user = user.entry
        run.home = user.home
        run.folders = {"HOME": user.home,
                       "XDG_CONFIG_HOME": os.path.join(user.home, ".config"),
                       "XDG_DATA_HOME": os.path.join(user.home, ".local", "share"),
                       "XDG_CACHE_HOME": os.path.join(user.home, ".cache")}
        if how == "sudo":
            # The user runs "sudo installer" in its own session.
            run.env = user.env(t.x.env)
            run.prefix = ["setpriv", f"--reuid={user.entry.pw_uid}", f"--regid={user.entry.pw_gid}",
                          "--init-groups", "--", "sudo", "-n"]
        else:
            # What pkexec hands over: root's environment with the caller's
            # uid; the folders point into root's home.
            home = os.environ.get("HOME", "/root")
            run.env = dict(t.x.env, PKEXEC_UID=str(user.entry.pw_uid), HOME=home, USER="root",
                           LOGNAME="root", XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"))
            run.env.pop("SUDO_UID", None)
        try:
            run.start()
            check_install_as_user(t, run, user, srv)
        finally:
            if run.proc:
                xsession.stop_process(run.proc)
    after = root_traces()
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    check(not changed, f"nothing landed in root's home (changed: {changed[:5]})")


def check_install_as_user(t, run, user, srv):
    """The checks of install_as_user while the installer runs."""
    s = t.screen
    window = run.find_window()
    check(window[2:] == t.layout.window, f"the installer window is {window[2]}x{window[3]}")
    s.wait_page(run, WELCOME)
    srv.wait_event("inst", timeout=10)

    pid = int(t.x.run(["xdotool", "getwindowpid", run.window_id], capture_output=True, text=True,
                      check=True).stdout)
    uids, gids, groups = process_ids(pid)
    user_gids = {str(g) for g in os.getgrouplist(user.name, user.entry.pw_gid)}
    check(uids == [str(user.entry.pw_uid)] * 4 and gids == [str(user.entry.pw_gid)] * 4
          and set(groups) <= user_gids,
          f"the installer runs as {user.name} alone (uids {uids}, gids {gids}, groups {groups})")

    run.click(WELCOME, "installPage")
    s.wait_page(run, PROGRESS)
    s.wait_page(run, FINISH, timeout=60)
    srv.wait_event("succeed")
    s.save("finish")
    install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
    events = srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
    check_linux_install(run, install_dir, events, product_starts=1)
    run.click(FINISH, "openmain")
    rc = run.wait_exit(10)
    check(rc == 0, f'"安装完成" ended the installer with {rc}')
    runs = wait_product_runs(os.path.join(install_dir, "demo_runs.log"), 2)
    check_product_runs(run, runs, install_dir)
    check(len(runs) == 2, '"安装完成" started the product again, as the user')

    others = owned_by_others(user.home, user.entry.pw_uid)
    check(not others, f"everything in the user's home belongs to the user (not: {others[:5]})")
    for made in (install_dir, os.path.join(run.folders["XDG_CONFIG_HOME"], "winreg"),
                 os.path.join(user.home, "Desktop", "tazel.desktop")):
        check(os.path.lexists(made), f"{made} was made in the user's home")


def scenario_sudo_user(t):
    install_as_user(t, "sudo")


def scenario_pkexec_user(t):
    install_as_user(t, "pkexec")


# --- benchmark (not a test) -------------------------------------------------

def scenario_bench_memory(t):
    """The peak memory of the installer itself installing the package it is
    given (scripts/bench_memory.sh gives it 1 GB): the whole job through
    the window, then the process's high-water mark of resident memory."""
    s = t.screen
    with t.servers() as srv:
        run = start_window(t, srv, "memory")

        def status():
            with open(f"/proc/{run.proc.pid}/status", encoding="utf-8") as f:
                return {k: int(v.split()[0]) for k, v in (line.split(":", 1) for line in f)
                        if k in ("VmHWM", "VmRSS", "RssAnon", "RssFile", "RssShmem")}
        before = status()["VmHWM"]
        # Where the resident memory lies while the job runs: the largest
        # sample, split into heap and stacks (anonymous) and mapped files
        # (libraries, fonts, and any file the installer maps).
        largest = {}
        sampling = threading.Event()

        def sample():
            while not sampling.wait(0.1):
                try:
                    now = status()
                except OSError:
                    return
                if now.get("VmRSS", 0) > largest.get("VmRSS", 0):
                    largest.update(now)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        started = time.monotonic()
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        srv.wait_event("succeed", timeout=BENCH_LIMIT)
        s.wait_page(run, FINISH, timeout=60)
        took = time.monotonic() - started
        sampling.set()
        sampler.join()
        peak = status()["VmHWM"]
        print("largest resident sample: " + ", ".join(f"{k} {v / 1024:.1f} MB" for k, v in largest.items()),
              flush=True)
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        size = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(install_dir)
                   for n in names)
        print(f"installed {size / 1048576:.0f} MB in {took:.1f}s; peak_rss_kb={peak} "
              f"(welcome page: {before})", flush=True)
        run.click(FINISH, "closebtn")
        run.wait_exit(20)


# --- unattended installs ---------------------------------------------------

def run_silent(t, name, args, timeout=60, run=None):
    """One unattended run to its end: (run, exit code, standard error)."""
    run = run or Run(t, name)
    if not t.wine:
        run.env.pop("DISPLAY", None)  # no window is needed, so none may be asked for
    run.start(args)
    rc = run.wait_exit(timeout)
    with open(run.log_path, encoding="utf-8", errors="replace") as f:
        return run, rc, f.read()


def support_log(run):
    path = os.path.join(run.folders["XDG_CACHE_HOME"], "installer-tmp", PRODUCT_FOLDER + "-install.log")
    with open(path, encoding="utf-8") as f:
        return f.read()


def check_support_log(text, present, absent=()):
    for piece in present:
        check(re.search(piece, text) is not None, f"the support log has /{piece}/")
    for piece in absent:
        check(piece not in text, f"the support log holds no {piece!r}")


def scenario_silent(t):
    """--silent: no window, the same funnel, exit codes; --dir=; a failed and
    a successful run's support log; a second run goes over the first."""
    sign_text = profile_value(t.args.source, "sign_text")
    with t.servers() as srv:
        # Not understood in silent use: a message, code 1, nothing sent.
        _, rc, err = run_silent(t, "bad_args", ["--silent", "--colour=blue"])
        check(rc == 1 and "unknown argument: --colour=blue" in err, f"an unknown argument: {rc} {err!r}")
        check(srv.events() == [], "and nothing was sent")

        # No package: code 2 and the reason; inst, install, error.
        srv.package("missing")
        run, rc, err = run_silent(t, "failed", ["--silent"])
        check(rc == 2 and "could not be downloaded" in err, f"no package: {rc} {err!r}")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install")])
        check_support_log(support_log(run), [
            r"start: installer \S+ version 1\.0\.0\.3, product version 2024\.102\.1708\.20, OS linux",
            r"install job: folder .*/TazelTool/",
            r"download attempt 1, resolver system: package file -1 bytes",
            r"download attempt 4, resolver 127\.0\.0\.1:\d+: package file -1 bytes",
            r"HTTP 404",
            r"result: no usable package",
            r'event "error" \(after "install"\): HTTP 200',
            r"end: exit code 2"], [sign_text, "download attempt 5"])

        # The package arrives but its signature does not verify: nothing is
        # extracted; code 2, the package's failure, the error event.
        srv.package("ok")
        srv.control(sig="damaged")
        before = len(srv.events())
        run, rc, err = run_silent(t, "bad_signature", ["--silent"])
        check(rc == 2 and "could not be downloaded" in err, f"a bad signature: {rc} {err!r}")
        got = [(e["node"], e["fathernode"]) for e in srv.events()[before:]]
        check(got == [("inst", ""), ("install", "inst"), ("error", "install")], f"funnel {got}")
        check(not os.path.exists(os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER, "tazel")),
              "nothing of the package was extracted")
        check_support_log(support_log(run), [
            r"signature attempt \d, resolver \S+: 64 bytes",
            r"signature: mismatch",
            r"result: the package is not the signed one",
            r"end: exit code 2"], ["extraction:"])
        srv.control(sig="ok")

        # A named folder, used as it is: code 0; inst, install, succeed.
        srv.package("ok")
        before = len(srv.events())
        chosen = os.path.join(t.tmp, "silent dir")
        run = Run(t, "named")
        run.env["TAZEL_DEMO_HOLD_MS"] = "5000"  # the product stays in use for the reinstall
        run, rc, err = run_silent(t, "named", ["--silent", f"--dir={chosen}"], run=run)
        check(rc == 0 and err == "", f"installed into the named folder: {rc} {err!r}")
        check(os.path.isfile(os.path.join(chosen, "tazel")) and os.path.isfile(os.path.join(chosen, "main.ini")),
              "the product is in the named folder itself")
        got = [(e["node"], e["fathernode"]) for e in srv.events()[before:]]
        check(got == [("inst", ""), ("install", "inst"), ("succeed", "install")], f"funnel {got}")
        check_support_log(support_log(run), [
            r"silent install into " + re.escape(chosen) + "/",
            r"download attempt \d, resolver \S+: package file \d+ bytes",
            r"download https://\S+ resolver \S+, proxy \S+: result 0 \(No error\), HTTP 200, \d+ bytes",
            r"\| > GET /dl/tazel/package.zip",
            r"signature: valid",
            r"extraction: 4 items, \d+ bytes uncompressed, 0 failed",
            r"registration: uninstall entry and install record written",
            r"launch " + re.escape(chosen) + r"/tazel: started",
            r'event "succeed" \(after "install"\): HTTP 200',
            r"end: exit code 0"], [sign_text])

        # The next run (same user) finds that folder and goes over it,
        # while the first run's product is still running. Its download is
        # slow, so a second instance started meanwhile meets it.
        srv.package("slow", pieces=10, delay=200)
        again = _twin(t, run, "again")
        again.start(["--silent"])
        time.sleep(0.5)
        second, rc, err = run_silent(t, "second", ["--silent"], run=_twin(t, run, "second"))
        check(rc == 4 and "another installer is running" in err, f"a second instance: {rc} {err!r}")
        rc = again.wait_exit(60)
        check(rc == 0, f"the reinstall ended with {rc}")
        check(not os.path.exists(os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)),
              "the reinstall went into the earlier folder, not the default")
        runs = wait_product_runs(os.path.join(chosen, "demo_runs.log"), 2)
        check(all(r[2] == chosen for r in runs), "the product ran from the earlier folder both times")


def _twin(t, run, name):
    """A run with the same home and folders as `run`."""
    twin = Run(t, name)
    twin.root, twin.home, twin.folders = run.root, run.home, run.folders
    twin.env = dict(run.env)
    twin.env.pop("TAZEL_DEMO_HOLD_MS", None)
    return twin


# --- Windows scenarios (the x86_64 build under Wine) ----------------------

def wine_user_folder(t):
    folders = [f for f in glob.glob(os.path.join(t.wineprefix, "drive_c", "users", "*"))
               if os.path.basename(f) != "Public" and os.path.isdir(os.path.join(f, "AppData"))]
    if len(folders) != 1:
        raise Failure(f"no single user folder in the Wine prefix: {folders}")
    return folders[0]


def wine_prepare(t):
    """The install directory under the prefix's roaming application data,
    emptied so that each run starts clean; the desktop shortcut an earlier
    scenario made in the same prefix goes too."""
    install_dir = os.path.join(wine_user_folder(t), "AppData", "Roaming", PRODUCT_FOLDER)
    shutil.rmtree(install_dir, ignore_errors=True)
    shortcut = os.path.join(wine_user_folder(t), "Desktop", DISPLAY_NAME + ".lnk")
    if os.path.lexists(shortcut):
        os.remove(shortcut)
    return install_dir


def wine_start_window(t, srv):
    run = Run(t, t.scenario).start()
    # The first Wine start of a test run may still be setting up the prefix.
    window = run.find_window(timeout=100)
    check(window[2:] == t.layout.window, f"the installer window is {window[2]}x{window[3]}")
    t.screen.wait_page(run, WELCOME, timeout=20)
    srv.wait_event("inst", timeout=10)
    return run


def check_wine_install(t, install_dir, events):
    for name in ("tazel.exe", "uninst.exe", "main.ini"):
        check(os.path.isfile(os.path.join(install_dir, name)), f"{name} installed")
    with open(os.path.join(install_dir, "main.ini"), "rb") as f:
        record = f.read().decode("latin-1")
    for line in ("setup=tazel_setup", "app=tazel", "pos=setup", f"mid={events[0]['mac']}"):
        check(line in record.replace("\r", ""), f"main.ini has {line}")
    desktop = os.path.join(wine_user_folder(t), "Desktop", DISPLAY_NAME + ".lnk")
    check(os.path.isfile(desktop), "the desktop shortcut was made")
    query = t.x.run([t.wine_run, "reg", "query",
                     "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_FOLDER],
                    capture_output=True, timeout=60)
    text = query.stdout.decode("utf-8", "replace")
    check("uninst.exe" in text and "2024.102.1708.20" in text and "Norvane Software" in text,
          "the uninstall entry is in the registry")
    log = os.path.join(install_dir, "demo_runs.log")
    # The product is started with the desktop shell's rights, never the
    # installer's: only where a shell window exists (the stand-in's).
    if t.args.desktop_shell:
        runs = wait_product_runs(log, 1)
        exe = runs[0][3]
        check(exe.lower().endswith("tazel.exe") and PRODUCT_FOLDER.lower() in runs[0][2].lower(),
              f"the product was started from the install folder ({runs[0]})")
        # The product's token: the shell's user and elevation. Wine gives
        # every process of a prefix the same full administrator token, so
        # here the elevation cannot tell the shell's rights from the
        # installer's; on Windows the shell's token is the limited one.
        check(runs[0][0] == t.shell_user and runs[0][1] == t.shell_elevated,
              f"the product runs as the shell does: {runs[0][0]} (elevated={runs[0][1]}), "
              f"shell {t.shell_user} (elevated={t.shell_elevated})")
        if t.shell_elevated == "1":
            print("  note: Wine's shell token is elevated like every token of the prefix; "
                  "only the user and that the product got the shell's elevation are checked", flush=True)
    else:
        runs = product_runs(log)
        print(f"  note: no desktop shell: the product was started {len(runs)} time(s)", flush=True)
    return runs


def install_to_finish(s, run, srv):
    """"立即安装" on the custom page, through the progress page to the finish
    page, with a screenshot of each; returns the checked funnel."""
    run.click(CUSTOM, "installPage")
    s.wait_page(run, PROGRESS)
    s.save("progress")
    s.wait_page(run, FINISH, timeout=60)
    srv.wait_event("succeed")
    s.save("finish")
    return srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])


def scenario_wine_main(t):
    s = t.screen
    with t.servers() as srv:
        install_dir = wine_prepare(t)
        srv.package("slow", pieces=10, delay=150)
        run = wine_start_window(t, srv)
        s.save("welcome")
        run.click(WELCOME, "btn_user")
        s.wait_page(run, LICENCE)
        time.sleep(0.3)
        ink = dark_share(s.region(run, t.layout.rect(LICENCE, "edt_shouquan")))
        check(ink > 0.01, f"the licence text is shown ({ink:.1%} of the box is ink)")
        s.save("licence")
        run.click(LICENCE, "opt_back")
        s.wait_page(run, WELCOME)
        run.click(WELCOME, "opt_custom")
        s.wait_page(run, CUSTOM)
        s.save("custom")
        events = install_to_finish(s, run, srv)
        runs = check_wine_install(t, install_dir, events)

        run.click(FINISH, "openmain")
        rc = run.wait_exit(20)
        check(rc == 0, f'"安装完成" ended the installer with {rc}')
        log = os.path.join(install_dir, "demo_runs.log")
        if t.args.desktop_shell:
            wait_product_runs(log, len(runs) + 1)
        check(len(product_runs(log)) == len(runs) + (1 if t.args.desktop_shell else 0),
              '"安装完成" started the product once more')
        check(len(srv.events()) == 3, '"安装完成" sent no event')


def scenario_wine_quit(t):
    s = t.screen
    with t.servers() as srv:
        install_dir = wine_prepare(t)
        srv.package("slow", pieces=30, delay=200)
        run = wine_start_window(t, srv)
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        t.key_to(run, "alt+F4")
        cancel_quit(t, run, "popup")
        confirm_quit_during_install(t, run, srv, latest=2.0, exit_within=8.0)
        srv.check_funnel([("inst", ""), ("install", "inst"), ("iclose", "inst")])
        check(not os.path.exists(os.path.join(install_dir, "tazel.exe"))
              and not os.path.exists(os.path.join(install_dir, "main.ini")), "nothing was installed")
        check(not os.path.isfile(os.path.join(wine_user_folder(t), "Desktop", DISPLAY_NAME + ".lnk")),
              "no shortcut was made")


def scenario_wine_failure(t):
    """The failure page with both buttons under Wine; "重试" installs in the
    same window; the close cross after the install ends the program (the
    Win32 window is destroyed synchronously)."""
    s = t.screen
    with t.servers() as srv:
        install_dir = wine_prepare(t)
        srv.package("missing")
        run = wine_start_window(t, srv)
        started = time.monotonic()
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        wait_failure_page(t, run, srv, started)
        s.save("failed")
        srv.package("slow", pieces=10, delay=150)
        run.click(PROGRESS, "btn_retry")
        s.wait_page(run, FINISH, timeout=60)
        srv.wait_event("succeed")
        events = srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install"),
                                   ("install", "inst"), ("succeed", "install")])
        check_wine_install(t, install_dir, events)
        time.sleep(0.5)  # the finish flag follows the finish page
        closed = time.monotonic()
        run.click(FINISH, "closebtn")
        rc = run.wait_exit(15)
        check(rc == 0, f"the close cross ended the installer with {rc} after "
              f"{time.monotonic() - closed:.2f}s")



# --- the demo (scripts/run.sh without a display) ---------------------------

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


def scenario_wine_silent(t):
    """/S and /D=: installed without a window into the named folder, with
    the exit code and the funnel; no package: code 2."""
    with t.servers() as srv:
        wine_prepare(t)
        target = os.path.join(wine_user_folder(t), "AppData", "Local", "Silent Tazel")
        shutil.rmtree(target, ignore_errors=True)
        windows_target = "C:\\users\\" + os.path.basename(wine_user_folder(t)) + \
            "\\AppData\\Local\\Silent Tazel"
        _, rc, err = run_silent(t, "named", ["/S", "/D=" + windows_target], timeout=120)
        check(rc == 0, f"/S /D= ended with {rc} {err!r}")
        check(os.path.isfile(os.path.join(target, "tazel.exe")), "the product is in the named folder itself")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        srv.package("missing")
        _, rc, err = run_silent(t, "failed", ["/S"], timeout=120)
        check(rc == 2 and "could not be downloaded" in err, f"no package: {rc} {err!r}")
        shutil.rmtree(target, ignore_errors=True)


SCENARIOS = {
    "demo": scenario_demo,
    "wine_demo": scenario_wine_demo,
    "wine_main": scenario_wine_main,
    "wine_quit": scenario_wine_quit,
    "main": scenario_main,
    "licence_and_agreement": scenario_licence_and_agreement,
    "quit_cancel": scenario_quit_cancel,
    "quit_confirm": scenario_quit_confirm,
    "failed_download": scenario_failed_download,
    "accessibility": scenario_accessibility,
    "failure_retry": scenario_failure_retry,
    "slow_statistics": scenario_slow_statistics,
    "wine_failure": scenario_wine_failure,
    "sudo_user": scenario_sudo_user,
    "pkexec_user": scenario_pkexec_user,
    "bench_memory": scenario_bench_memory,
    "silent": scenario_silent,
    "wine_silent": scenario_wine_silent,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--source", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("--servers", required=True)
    parser.add_argument("--layout-points", required=True)
    parser.add_argument("--https-port", type=int, required=True)
    parser.add_argument("--dns-port", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--wine-run")
    parser.add_argument("--desktop-shell", help="Wine: a program that registers a shell window")
    args = parser.parse_args()
    if not args.wine_run:
        # On Linux the package host is a name only the loopback DNS responder
        # knows, and the scenario runs in a network namespace of its own:
        # the system resolver reaches no name server there, so the package
        # arrives only through the installer's resolver fallback, and no
        # query leaves the machine.
        enter_private_network(__file__)

    def out_of_time(*_):
        raise Failure("the scenario took longer than its limit")
    signal.signal(signal.SIGALRM, out_of_time)
    limit = BENCH_LIMIT + 60 if args.scenario.startswith("bench") else SCENARIO_LIMIT
    signal.alarm(limit)
    started = time.monotonic()
    try:
        with Test(args) as t:
            SCENARIOS[args.scenario](t)
    except Skipped as e:
        print("SKIPPED:", e, flush=True)
        return 0
    except Failure as e:
        print("FAIL:", e, flush=True)
        return 1
    finally:
        signal.alarm(0)
    print(f"PASS ({time.monotonic() - started:.1f}s)", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
