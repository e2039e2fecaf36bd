"""The machinery of the end-to-end runs: the loopback servers, where to
click, one installer run, what the screen shows, and the test object each
scenario is given (`t`). `main` runs one scenario of a table of them; the
test driver (e2e_test.py), the demo (demo.py) and the memory benchmark
(bench_memory.py) are such tables.

Every wait is a poll with a deadline; every process started here is
stopped at the end.
"""

import argparse
import ctypes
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
    def __init__(self, args, package=None):
        self.args = args
        self.package_file = os.path.abspath(package or args.package)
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
             "--package-file", self.package_file, "--max-lifetime", "600",
             "--release", profile_value(self.args.source, "product_version"),
             "--product", profile_value(self.args.source, "product_id"),
             "--release-platform", "windows" if self.args.wine_run else "linux"],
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
            check(e["valid"] == "yes" and e["appid"] == profile_value(self.args.source, "product_id"),
                  f'"{e.get("node")}" is well-formed and signed ({e["errors"] or "no errors"})')
        check(len({e["mac"] for e in events}) == 1, "every event names the same machine")
        return events


# The profile the installer under test was built from (--profile); None:
# the repository's.
PROFILE_FILE = None


def profile_value(source, key):
    """The profile's [common] value of `key` (a [linux] or [windows]
    override of it is not read)."""
    path = PROFILE_FILE or os.path.join(source, "profiles", "tazel.profile")
    with open(path, encoding="utf-8") as f:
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
        # Device pixels per layout pixel: the window is drawn at this scale
        # (GDK_SCALE, the Wine prefix's DPI), its layout stays the same.
        self.scale = test.scale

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

    # The installer window on screen: (x, y, w, h) of the whole window in
    # device pixels, shadow margin included.
    def find_window(self, timeout=30):
        x = self.test.x

        def found():
            if self.proc.poll() is not None:
                raise Failure(f"the installer ended with {self.proc.returncode} before its window showed")
            ids = visible_windows(x, self.test.title)
            return ids[0] if ids else None
        wid = wait_for("the installer window", found, timeout, interval=0.1)
        self.window_id = wid
        geometry = skin_window_geometry(x, wid, self.test.layout.window, self.scale)
        self.window = geometry
        return geometry

    def at(self, x, y):
        """The screen point of a point of the layout (relative to the
        window's top-left corner, in layout pixels)."""
        return self.window[0] + round(x * self.scale), self.window[1] + round(y * self.scale)

    def on_screen(self, rect):
        """The screen rectangle of a rectangle of the layout."""
        return (*self.at(rect[0], rect[1]), round(rect[2] * self.scale), round(rect[3] * self.scale))

    def point(self, page, name, dx=0, dy=0):
        cx, cy = centre(self.test.layout.rect(page, name))
        return self.at(cx + dx, cy + dy)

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


def skin_window_geometry(x, wid, size, scale=1):
    """(x, y, w, h) of a toolkit window whose layout is `size` drawn at
    `scale`, in device pixels, shadow margin included. Without a
    compositor (Xvfb with openbox) the GTK window covers only what lies
    inside the margin; the geometry is widened back by it, so layout
    coordinates hold either way."""
    gx, gy, gw, gh = window_geometry(x, wid)
    width, height = size[0] * scale, size[1] * scale
    inset = (width - gw) // 2
    if inset > 0 and (gw, gh) == (width - 2 * inset, height - 2 * inset):
        return gx - inset, gy - inset, width, height
    return gx, gy, gw, gh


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
        header = is_button_blue(xsession.pixel(shot, *run.at(20, 100)))
        column = layout.rect(WELCOME, "installPage")[0] + 39
        pill = next((y for y in range(265, 400)
                     if is_button_blue(xsession.pixel(shot, *run.at(column, y)))), None)
        candidates = ((WELCOME, "installPage"), (FINISH, "openmain")) if header else \
            ((CUSTOM, "installPage"), (LICENCE, "installPage"))
        for page, name in candidates:
            if pill is not None and abs(pill - (layout.rect(page, name)[1] + 3)) <= 1:
                return page
        # The progress page has its bar instead (and after a failure the
        # blue "重试" may stand where the pill would).
        if header:
            p = xsession.pixel(shot, *run.at(*centre(layout.rect(PROGRESS, "progress"))))
            if sum(p) < 725:
                return PROGRESS
        return None

    def wait_page(self, run, page, timeout=15):
        wait_for(f"the {PAGE_NAMES[page]} page", lambda: self.page(run) == page, timeout, 0.1)
        check(True, f"the {PAGE_NAMES[page]} page shows")

    def region(self, run, rect, shot=None):
        """The pixels of a rectangle of the layout, as drawn on the screen."""
        shot = shot or self.shot()
        return xsession.region(shot, *run.on_screen(rect))

    def control(self, run, page, name, shot=None):
        return self.region(run, self.test.layout.rect(page, name), shot)

    def wait_changed(self, what, run, page, name, before, timeout=10, share=0.02):
        wait_for(what, lambda: xsession.changed_fraction(before, self.control(run, page, name)) > share,
                 timeout, 0.1)
        check(True, what)

    def save(self, what, shot=None):
        """Saves the screen, or `shot` (the screenshot a check looked at),
        as e2e_<scenario>_<what>.png."""
        path = os.path.join(self.test.out, f"e2e_{self.test.scenario}_{what}.png")
        self.test.x.save_png(path, shot)
        print("  screenshot:", path, flush=True)


# --- the test harness -----------------------------------------------------

class Test:
    def __init__(self, args, screen=None):
        self.args = args
        self.screen_size = screen or (xsession.SCREEN_W, xsession.SCREEN_H)
        self.scale = 1  # for the runs started from here on
        self.scenario = args.scenario
        self.out = os.path.abspath(args.out)
        self.installer = os.path.abspath(args.installer)
        self.wine_run = args.wine_run
        self.wine = bool(args.wine_run)
        self.screen = Screen(self)
        # The window's title: the profile's display name.
        self.title = TITLE if not PROFILE_FILE else profile_value(args.source, "display_name") + " -安装程序"

    def __enter__(self):
        os.makedirs(self.out, exist_ok=True)
        # Directly in /tmp, not in the test run's deep TMPDIR: the location
        # label shows only the start of a path, and the folders the test
        # picks must differ from the default ones there.
        self.tmp = tempfile.mkdtemp(prefix=f"e2e_{self.scenario}_", dir="/tmp")
        self.x = xsession.XSession(size=self.screen_size).__enter__()
        if self.wine:
            self.wineprefix = os.environ["WINEPREFIX"]  # the test run's, never ~/.wine
            # No menu entries for the user's real desktop from our shortcuts.
            self.x.env.update({"WINEPREFIX": self.wineprefix, "WINEDEBUG": "-all",
                               "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"})
        self.layout = Layout(self.layout_points())
        if self.wine and self.args.desktop_shell:
            self.start_desktop_shell()
        return self

    def start_desktop_shell(self, limited=False):
        """Wine registers no shell window of its own; the stand-in does, so
        the installer can start the product with the shell's rights.
        `limited`: the stand-in runs with the user's limited token, as a
        UAC session's shell does."""
        proc = self.x.spawn([self.wine_run, self.args.desktop_shell] + (["--limited"] if limited else []),
                            stdout=subprocess.PIPE)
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

    def set_wine_dpi(self, dpi):
        """The DPI of the scenario's Wine prefix (96 is 100 %). Wine reads it
        when its programs start, so every one running is ended first and
        the desktop shell stand-in started again."""
        kill_wine(self.x.env)
        for key in (r"HKCU\Control Panel\Desktop", r"HKCU\Software\Wine\Fonts"):
            r = self.x.run([self.wine_run, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                            "/d", str(dpi), "/f"], capture_output=True, timeout=90)
            check(r.returncode == 0, f"the Wine prefix's LogPixels is {dpi} under {key}")
        kill_wine(self.x.env)
        if self.args.desktop_shell:
            self.start_desktop_shell()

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

    def servers(self, package=None):
        """The loopback servers, serving `package` (default: --package)."""
        return Servers(self.args, package)

    def click_at(self, x, y):
        self.x.xdotool("mousemove", x, y)
        time.sleep(0.1)
        self.x.xdotool("click", 1)

    def bring_to_front(self, run):
        """Waits until the installer window is the active one: the product
        it started (a console window under Wine) may have come up over it."""
        def active():
            self.x.run(["xdotool", "windowactivate", "--sync", run.window_id], timeout=10,
                       capture_output=True)
            done = self.x.run(["xdotool", "getactivewindow"], timeout=10, capture_output=True, text=True)
            return done.returncode == 0 and done.stdout.strip() == str(run.window_id)
        wait_for("the installer window to have the focus", active, 10, 0.2)
        time.sleep(0.1)

    def key_to(self, run, key):
        """Sends `key` once the window has the focus: a key pressed while
        another window (or none) is active goes nowhere, and the step
        waiting for its effect would time out for no fault of the program."""
        self.bring_to_front(run)
        self.x.xdotool("key", key)

    # The quit popup, centred on the installer window.
    def wait_popup(self, run, timeout=10):
        wid = wait_for("the quit popup", lambda: (visible_windows(self.x, "info") or [None])[0],
                       timeout, 0.1)
        popup = skin_window_geometry(self.x, wid, self.layout.popup_size, run.scale)
        check(popup[2:] == tuple(v * run.scale for v in self.layout.popup_size),
              f"the popup is {popup[2]}x{popup[3]}")
        wc = (run.window[0] + run.window[2] // 2, run.window[1] + run.window[3] // 2)
        pc = (popup[0] + popup[2] // 2, popup[1] + popup[3] // 2)
        check(abs(wc[0] - pc[0]) <= 2 and abs(wc[1] - pc[1]) <= 2, "the popup is centred on the window")
        time.sleep(0.4)  # its fade-in
        check(len(visible_windows(self.x, "info")) == 1, "exactly one popup")
        return popup

    def popup_point(self, popup, name):
        """The screen point of a popup's control; `popup` as wait_popup
        gives it, drawn at the scale of its installer window."""
        scale = popup[2] / self.layout.popup_size[0]
        cx, cy = centre(self.layout.popup[name])
        return popup[0] + round(cx * scale), popup[1] + round(cy * scale)

    def popup_click(self, popup, name):
        self.click_at(*self.popup_point(popup, name))

    def wait_popup_gone(self, timeout=5):
        wait_for("the popup to close", lambda: not visible_windows(self.x, "info"), timeout, 0.05)

    def wait_window_gone(self, timeout=10):
        wait_for("the installer window to go", lambda: not visible_windows(self.x, self.title), timeout, 0.02)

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


class Skipped(Exception):
    """The scenario cannot run here; the message says why."""


# --- running one scenario ---------------------------------------------------

def enter_private_mounts():
    """Moves this process (before it starts anything) into a mount namespace
    of its own whose mounts nothing outside sees: the X server, Wine's
    server and the installer it starts all see a small file system the
    scenario mounts, and it goes with the last of them. Needs root."""
    if os.geteuid() != 0:
        raise Skipped("a mount namespace of the test's own needs root")
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(0x00020000) != 0:  # CLONE_NEWNS
        raise Failure(f"unshare: {os.strerror(ctypes.get_errno())}")
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    if os.environ.get("WINEPREFIX"):
        # A Wine server of the prefix still running outside would open the
        # files for the programs started in here, where the mount is not.
        kill_wine(dict(os.environ))


def main(scenarios, script, limit=SCENARIO_LIMIT, own_mounts=(), screens=None):
    """Runs the scenario named on the command line, one of `scenarios`
    (name: function of the test object), within `limit` seconds. `script`
    is the running program, started again in a network namespace of its
    own on Linux. A scenario named in `own_mounts` runs in a mount
    namespace of its own (enter_private_mounts); one named in `screens`
    (name: (width, height)) gets a virtual screen of that size."""
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(scenarios))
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
    parser.add_argument("--msaa-client", help="Wine: a screen reader's client (tests/gui/msaa_client)")
    parser.add_argument("--profile", help="the profile the installer was built from "
                                          "(default: the repository's)")
    args = parser.parse_args()
    global PROFILE_FILE
    PROFILE_FILE = args.profile and os.path.abspath(args.profile)
    if not args.wine_run:
        # On Linux the package host is a name only the loopback DNS responder
        # knows, and the scenario runs in a network namespace of its own:
        # the system resolver reaches no name server there, so the package
        # arrives only through the installer's resolver fallback, and no
        # query leaves the machine.
        enter_private_network(script)

    def out_of_time(*_):
        raise Failure("the scenario took longer than its limit")
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(limit)
    started = time.monotonic()
    try:
        if args.scenario in own_mounts:
            enter_private_mounts()
        with Test(args, (screens or {}).get(args.scenario)) as t:
            scenarios[args.scenario](t)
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
