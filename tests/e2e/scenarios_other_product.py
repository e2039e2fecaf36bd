"""An installer built from another product's profile (tests/e2e/other_product,
made as docs/publishing.md describes): its window carries that product's
name, banner texts and licence, and it installs, registers and uninstalls
the product under that product's names and icon, with nothing of Tazel's."""

import os
import shutil
import subprocess
import time

import xsession
from harness import FINISH, LICENCE, PROGRESS, WELCOME, check, dark_share, profile_value
from steps import (configparser_of, read_registry, start_window, wait_product_runs, wine_start_window,
                   wine_user_folder)

SOURCE_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "other_product", "icon.png")
# The window's root starts inside its shadow margin.
MARGIN = 14


def png_rgb(path):
    """(width, height, RGB bytes) of a PNG file."""
    from PIL import Image
    with Image.open(path) as im:
        rgb = im.convert("RGB")
        return rgb.width, rgb.height, rgb.tobytes()


def image_region(image, x, y, w, h):
    width, _, data = image
    return b"".join(data[(row * width + x) * 3:(row * width + x + w) * 3] for row in range(y, y + h))


# Where the profile's texts lie in the banners, clear of every control.
WELCOME_TEXTS = (40, 60, 320, 140)  # title and slogans
FINISH_LINE = (150, 195, 300, 30)


def check_banner(t, run, shot, picture, others, what, area):
    """The banner's text `area` on screen is the profile's own artwork
    `picture`, not the `others` (Tazel's)."""
    on_screen = xsession.region(shot, *run.on_screen((MARGIN + area[0], MARGIN + area[1],
                                                      area[2], area[3])))
    own = xsession.changed_fraction(on_screen, image_region(png_rgb(picture), *area))
    check(own < 0.03, f"the {what} shows the profile's own artwork ({own:.1%} of it differs)")
    for other in others:
        differs = xsession.changed_fraction(on_screen, image_region(png_rgb(other), *area))
        check(differs > 0.05, f"and not {os.path.basename(other)} of the default skin "
                              f"({differs:.1%} differs from it)")


def product(t):
    """The profile's values the scenarios check, by key."""
    return lambda key: profile_value(t.args.source, key)


def walk_window(t, srv, run):
    """The window of the profile's product: its own banner on the welcome
    page, its licence, an install from the welcome page to the finish page
    with its own line, and the funnel under its id and signing text."""
    s = t.screen
    skin = product(t)("skin_folder")
    default_skin = os.path.join(t.args.source, "resources", "themes", "default", "tazel")
    shot = s.shot()
    s.save("welcome", shot)
    check_banner(t, run, shot, os.path.join(skin, "bg.png"),
                 [os.path.join(default_skin, "bg.png")], "welcome page", WELCOME_TEXTS)

    run.click(WELCOME, "btn_user")
    s.wait_page(run, LICENCE)
    time.sleep(0.3)
    shot = s.shot()
    ink = dark_share(s.control(run, LICENCE, "edt_shouquan", shot))
    check(ink > 0.01, f"the licence page shows a licence text ({ink:.1%} of the box is ink)")
    s.save("licence", shot)
    run.click(LICENCE, "opt_back")
    s.wait_page(run, WELCOME)

    run.click(WELCOME, "installPage")
    s.wait_page(run, PROGRESS)
    s.wait_page(run, FINISH, timeout=60)
    srv.wait_event("succeed")
    t.bring_to_front(run)
    time.sleep(0.3)  # the window manager's redraw of what was covered
    shot = s.shot()
    s.save("finish", shot)
    check_banner(t, run, shot, os.path.join(skin, "bg4.png"),
                 [os.path.join(default_skin, "bg4.png")], "finish page", FINISH_LINE)
    # Signed with this product's signing text and named by its id
    # (check_funnel compares with the profile).
    srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])


def scenario_other_product(t):
    value = product(t)
    src = t.args.source
    product_id, name, folder = value("product_id"), value("display_name"), value("product_folder")
    check(t.title == f"{name} -安装程序" and "tazel" not in product_id, f"the product under test is {name}")
    with t.servers() as srv:
        srv.package("slow", pieces=10, delay=150)
        run = start_window(t, srv, "window")
        walk_window(t, srv, run)

        data = run.folders["XDG_DATA_HOME"]
        install_dir = os.path.join(data, folder)
        main_exe = os.path.join(install_dir, value_linux(src, "main_exe"))
        uninstaller = os.path.join(install_dir, value_linux(src, "uninstaller_exe"))
        for path in (main_exe, uninstaller):
            check(os.path.isfile(path) and os.access(path, os.X_OK), f"{path} installed and executable")
        record = configparser_of(os.path.join(install_dir, "main.ini"))
        check(record.get("uinfo", "app", fallback=None) == product_id, "main.ini names the product")
        menu = os.path.join(data, "applications")
        entries = [os.path.join(run.home, "Desktop", f"{product_id}.desktop"),
                   os.path.join(menu, f"{product_id}.desktop"),
                   os.path.join(menu, f"{product_id}-uninstall.desktop")]
        for entry in entries:
            with open(entry, encoding="utf-8") as f:
                text = f.read()
            check(f"Icon={value('icon_name')}\n" in text and name in text
                  and f"StartupWMClass={value('startup_wm_class')}\n" in text,
                  f"{os.path.basename(entry)} names the product, its icon and window class")
        icons = [os.path.join(data, "icons", "hicolor", f"{side}x{side}", "apps", value("icon_name") + ".png")
                 for side in (48, 64, 128, 256)]
        for side, icon in zip((48, 64, 128, 256), icons):
            check(os.path.isfile(icon) and png_rgb(icon)[:2] == (side, side),
                  f"the icon theme has the product's icon at {side} pixels")
        with open(icons[-1], "rb") as a, open(SOURCE_ICON, "rb") as b:
            check(a.read() == b.read(), "the 256-pixel icon is the profile's source image itself")
        key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + folder
        entry = {v: read_registry(run, key, v) for v in ("DisplayName", "DisplayVersion", "Publisher")}
        check(entry == {"DisplayName": name, "DisplayVersion": value("product_version"),
                        "Publisher": value("publisher")}, f"the uninstall entry: {entry}")
        tazel_left = [p for p in (os.path.join(data, "TazelTool"), os.path.join(menu, "tazel.desktop"))
                      if os.path.exists(p)]
        check(not tazel_left, f"nothing under Tazel's names: {tazel_left}")
        wait_product_runs(os.path.join(install_dir, "demo_runs.log"), 1)

        run.click(FINISH, "openmain")
        rc = run.wait_exit(10)
        check(rc == 0, f"the finish page's button ended the installer with {rc}")

    # The uninstaller inside the package was built with the same profile:
    # it finds this product's entry, shortcuts and icons.
    env = dict(run.env, DISPLAY="", WAYLAND_DISPLAY="")
    r = subprocess.run([uninstaller, value_linux(src, "uninstaller_silent_switch")], env=env,
                       capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"the product's uninstaller ended with {r.returncode} {r.stderr.strip()}")
    left = [p for p in [install_dir] + entries + icons if os.path.exists(p)]
    check(not left, f"the uninstaller removed the product, its shortcuts and every icon size: {left}")
    check(read_registry_or_none(run, key, "DisplayName") is None, "and its uninstall entry")


def value_linux(source, key):
    """A key's Linux value: the [linux] section's override, else [common]."""
    import harness
    section, found = None, None
    with open(harness.PROFILE_FILE or os.path.join(source, "profiles", "tazel.profile"),
              encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif "=" in line and not line.startswith("#"):
                k, v = (part.strip() for part in line.split("=", 1))
                if k == key and (section == "linux" or found is None):
                    found = v
    return found


def read_registry_or_none(run, key, value):
    try:
        return read_registry(run, key, value)
    except FileNotFoundError:
        return None


def scenario_broken_skin(t):
    """An installer whose skin folder holds a layout that does not parse
    (it configures: the file is there): no window and no error box, a
    logged reason, a sentence on standard error, and exit code 3."""
    from harness import Run, visible_windows, wait_for
    run = Run(t, "broken")
    log = os.path.join(run.root, "install.log")
    run.start([f"--log={log}"])
    shown = []

    def ended():
        shown.extend(w for w in visible_windows(t.x, t.title) + visible_windows(t.x, "Duilib")
                     if w not in shown)
        return run.proc.poll() is not None
    wait_for("the installer to end", ended, 20, 0.05)
    s = t.screen
    s.save("screen")
    check(run.proc.returncode == 3, f"the installer ended with {run.proc.returncode} (3: not installed)")
    check(not shown, f"and showed no window, no error box: {shown}")
    reason = "Failed to load xml file themes\\default\\notes\\controls.xml"
    with open(log, encoding="utf-8") as f:
        text = f.read()
    check(f"window: the skin cannot be loaded: {reason}" in text, "the log gives the reason")
    check("end: exit code 3" in text, "and the exit code")
    with open(run.log_path, encoding="utf-8", errors="replace") as f:
        err = f.read()
    check(f"the installer's window cannot be shown: {reason}" in err, f"standard error says so: {err.strip()}")


def scenario_wine_other_product(t):
    """The Windows installer of the same profile under Wine: its window,
    its install under the product's names, its uninstall entry."""
    value = product(t)
    name, folder = value("display_name"), value("product_folder")
    with t.servers() as srv:
        user = wine_user_folder(t)
        install_dir = os.path.join(user, "AppData", "Roaming", folder)
        shutil.rmtree(install_dir, ignore_errors=True)
        shortcut = os.path.join(user, "Desktop", name + ".lnk")
        if os.path.lexists(shortcut):
            os.remove(shortcut)
        srv.package("slow", pieces=10, delay=150)
        run = wine_start_window(t, srv)
        walk_window(t, srv, run)
        for exe in (value("main_exe"), value("uninstaller_exe"), "main.ini"):
            check(os.path.isfile(os.path.join(install_dir, exe)), f"{exe} installed in {install_dir}")
        with open(os.path.join(install_dir, "main.ini"), "rb") as f:
            record = f.read().decode("latin-1").replace("\r", "")
        for line in (f"app={value('product_id')}", f"setup={value('installer_name')}"):
            check(line in record, f"main.ini has {line}")
        check(os.path.isfile(shortcut), f"the desktop shortcut {name}.lnk was made")
        query = t.x.run([t.wine_run, "reg", "query",
                         "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + folder],
                        capture_output=True, timeout=60)
        text = query.stdout.decode("utf-8", "replace")
        check(value("uninstaller_exe") in text and value("product_version") in text
              and value("publisher") in text, "the product's uninstall entry is in the registry")
        run.click(FINISH, "openmain")
        rc = run.wait_exit(20)
        check(rc == 0, f"the finish page's button ended the installer with {rc}")
