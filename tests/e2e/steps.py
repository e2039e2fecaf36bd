"""Steps and checks the scenarios share: what an installation leaves
behind, starting a window, the quit popup, the failure page, unattended
runs and the Wine prefix's folders."""

import configparser
import glob
import os
import re
import shutil
import time

from harness import (CUSTOM, DISPLAY_NAME, FINISH, PROGRESS, PRODUCT_FOLDER, TITLE, WELCOME, Failure,
                     Run, check, dark_share, ink_width, is_button_blue, visible_windows, wait_for)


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
    icons = [os.path.join(run.folders["XDG_DATA_HOME"], "icons", "hicolor", f"{side}x{side}", "apps",
                          "tazel.png") for side in (48, 64, 128, 256)]
    check(all(os.path.isfile(icon) for icon in icons),
          "the product icon is in the icon theme at 48, 64, 128 and 256 pixels")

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
    size = tuple(v * run.scale for v in t.layout.window)
    check(window[2:] == size, f"the installer window is {window[2]}x{window[3]}")
    t.screen.wait_page(run, WELCOME)
    srv.wait_event("inst", timeout=10)
    return run


# --- the quit popup and the failure page -----------------------------------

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
    t.x.xdotool("mousemove", *t.popup_point(popup, "btn_ok"))
    time.sleep(0.1)
    # Two clicks 60 ms apart: the second lands while the popup fades out.
    t.x.xdotool("click", "--repeat", "2", "--delay", "60", "1")
    t.wait_window_gone(timeout=5)
    took = time.monotonic() - started
    check(0.25 <= took <= latest, f"the window went {took:.2f}s after 确定")
    rc = run.wait_exit(10)
    ended = time.monotonic() - started
    # About a second: the loopback endpoint answers the last events at once.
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
        ink_width(s.control(run, PROGRESS, "progress_msg"), round(label[2] * run.scale)) / run.scale),
        5, 0.1)
    check(True, f"the progress label shows the failure text ({width} px of text)")
    retry = s.control(run, PROGRESS, "btn_retry")
    close = s.control(run, PROGRESS, "btn_close")
    blue = sum(1 for i in range(0, len(retry), 3) if is_button_blue(retry[i:i + 3]))
    check(blue > len(retry) // 6, f'"重试" is shown ({blue} blue pixels)')
    check(dark_share(close) > 0.01, f'"关闭" is shown ({dark_share(close):.1%} ink)')
    check(s.page(run) == PROGRESS, "on the progress page")


# --- the download's line on the progress page ------------------------------

# "正在下载 35.2 MB / 108 MB · 1.2 MB/s · 剩余约 1 分钟": received, total,
# speed and time left.
SIZE = r"\d+(\.\d)? (B|KB|MB|GB)"
DOWNLOAD_LINE = rf"正在下载 {SIZE} / {SIZE} · {SIZE}/s · 剩余约 \d+(\.\d)? (秒|分钟|小时)"


def full_download_line(name):
    """Whether a progress bar's name is the download's whole line: before
    the server's answer gives the size it is the bare count ("正在下载 0 B"),
    before a speed is known it has no speed and no time left."""
    return re.fullmatch(DOWNLOAD_LINE, name or "") is not None


def ink_rows(pixels, width):
    """The bands of rows of a region that hold dark (text) pixels: a list
    of (first row, last row, leftmost column, rightmost column)."""
    bands = []
    for y in range(len(pixels) // 3 // width):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        xs = [i // 3 for i in range(0, len(row), 3) if sum(row[i:i + 3]) < 450]
        if not xs:
            continue
        if bands and bands[-1][1] == y - 1:
            first, _, left, right = bands[-1]
            bands[-1] = (first, y, min(left, xs[0]), max(right, xs[-1]))
        else:
            bands.append((y, y, xs[0], xs[-1]))
    return bands


def check_download_line(t, run, name, shot):
    """The download's line as a screen reader gets it (`name`, the bar's
    name) and as `shot` shows it, at the window's scale: under the
    percentage in a row of its own with space between them, each centred
    like the bar above, the line whole (neither cut at a side nor short of
    its glyphs' height) and as wide as its four parts make it."""
    check(full_download_line(name), f"the progress bar's name is the download's line: {name!r}")
    check(t.screen.page(run, shot) == PROGRESS, "the screenshot shows the progress page")
    msg, line = t.layout.rect(PROGRESS, "progress_msg"), t.layout.rect(PROGRESS, "progress_detail")
    # The two labels and what lies between them, in device pixels.
    area = (msg[0], msg[1], msg[2], line[1] + line[3] - msg[1])
    width, height = run.on_screen(area)[2:]
    bands = ink_rows(t.screen.region(run, area, shot), width)
    scale = run.scale
    print(f"  ink rows at {scale}x (device pixels, from the top of the percentage's label): "
          f"{[(b[0], b[1]) for b in bands]}", flush=True)
    check(len(bands) == 2, f"two rows of text under the bar, apart ({len(bands)} found)")
    top_line = round((line[1] - msg[1]) * scale)
    check(bands[0][1] < top_line <= bands[1][0],
          f"the percentage lies above the line's label, the line within it "
          f"(rows {bands[1][0]}..{bands[1][1]} of {top_line}..{height - 1})")
    # The Chinese glyphs of the 12-pixel font are 10 or 11 pixels tall.
    tall = (bands[1][1] - bands[1][0] + 1) / scale
    check(tall >= 9, f"the line's glyphs are whole: {tall:.1f} layout pixels tall")
    centre = width / 2
    for band, what in zip(bands, ("the percentage", "the download's line")):
        middle = (band[2] + band[3]) / 2
        check(abs(middle - centre) <= 4 * scale and band[2] > 0 and band[3] < width - 1,
              f"{what} is centred under the bar and whole ({band[2]}..{band[3]} of {width} pixels)")
    wide = (bands[1][3] - bands[1][2]) / scale
    check(wide > 180, f"the line's text is {wide:.0f} layout pixels wide: all of its parts")


# --- unattended installs ---------------------------------------------------

def run_silent(t, name, args, timeout=60, run=None, no_window=False):
    """One unattended run to its end: (run, exit code, standard error).
    With `no_window` the screen is watched throughout and a window of the
    installer's fails the run (under Wine, where a display is there)."""
    run = run or Run(t, name)
    if not t.wine:
        run.env.pop("DISPLAY", None)  # no window is needed, so none may be asked for
    run.start(args)
    if no_window:
        deadline = time.monotonic() + timeout
        while run.proc.poll() is None and time.monotonic() < deadline:
            if visible_windows(t.x, TITLE) and run.proc.poll() is None:
                raise Failure(f"{' '.join(args)} opened the installer window")
            time.sleep(0.2)
        check(True, f"{' '.join(args)} opened no window")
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


def _twin(t, run, name):
    """A run with the same home and folders as `run`."""
    twin = Run(t, name)
    twin.root, twin.home, twin.folders = run.root, run.home, run.folders
    twin.env = dict(run.env)
    twin.env.pop("TAZEL_DEMO_HOLD_MS", None)
    return twin


# --- the Wine prefix (the x86_64 build under Wine) --------------------------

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
    size = tuple(v * run.scale for v in t.layout.window)
    check(window[2:] == size, f"the installer window is {window[2]}x{window[3]}")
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
