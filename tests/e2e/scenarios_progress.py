"""The progress page's download line (size, speed, time left) drawn at twice
the scale, on Linux (GDK_SCALE=2) and under Wine (the prefix at 192 DPI;
also at 96): read as a screen reader reads it, checked on the screenshot
that is kept, and the install carried on to its end."""

import os
import re
import time

from harness import (FINISH, PRODUCT_FOLDER, PROGRESS, TITLE, WELCOME, Failure, check, dark_share,
                     wait_for)
from scenarios_accessibility import atspi_tree, start_accessibility_bus
from steps import (check_download_line, check_linux_install, check_wine_install, full_download_line,
                   start_window, wine_prepare, wine_start_window)

# Twice the window with its shadow margin (1256x856) and room around it.
SCREEN_2X = (1600, 1000)
# A download of about eight seconds: time to read the line and look at it.
SLOW = {"pieces": 40, "delay": 200}
# Under Wine each look through the screen reader's client starts a Windows
# program, a second or more on a loaded machine: fifteen seconds.
SLOW_WINE = {"pieces": 60, "delay": 250}


def check_line_then_finish(t, srv, run, name, settle, close_timeout, check_install):
    """The download's line `name` as read by the screen reader, checked on
    the screenshot kept as "progress"; then the install to its finish page
    with the usual funnel (`check_install` given the events), and the
    close cross, `settle` seconds after it, ending the installer with 0."""
    s = t.screen
    shot = s.shot()
    s.save("progress", shot)
    check_download_line(t, run, name, shot)
    s.wait_page(run, FINISH, timeout=60)
    srv.wait_event("succeed")
    s.save("finish")
    check_install(srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")]))
    time.sleep(settle)
    run.click(FINISH, "closebtn")
    rc = run.wait_exit(close_timeout)
    check(rc == 0, f"the close cross ended the installer with {rc}")


def scenario_progress_2x(t):
    """GDK_SCALE=2: the window twice as large on the screen, 立即安装
    clicked at its doubled place, the download's line as the bar's name
    over AT-SPI and under the percentage on the screen; the install
    completes with the usual funnel."""
    s = t.screen
    start_accessibility_bus(t)
    t.x.env["GDK_SCALE"] = "2"
    t.scale = 2
    with t.servers() as srv:
        srv.package("slow", **SLOW)
        run = start_window(t, srv, "progress_2x")
        s.save("welcome")
        run.click(WELCOME, "installPage")
        srv.wait_event("install", timeout=10)
        s.wait_page(run, PROGRESS)

        def line():
            bar = next((c for c in atspi_tree(t)[1] if c["role"] == "progress bar"
                        and "showing" in c["states"]), None)
            return bar["name"] if bar and full_download_line(bar["name"]) else None
        name = wait_for("the download's line as the progress bar's name", line, 15, 0.2)
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        # The finish flag follows the success event.
        check_line_then_finish(t, srv, run, name, settle=0.3, close_timeout=10,
                               check_install=lambda events: check_linux_install(
                                   run, install_dir, events, product_starts=1))


# "连接无响应，正在等待… 575 KB / 1.1 MB".
STALLED = "连接无响应，正在等待…"


def scenario_stall_line(t):
    """A transfer that goes silent half way (the server pauses 9 s, then
    closes): the line under the percentage says the connection is quiet,
    with the figures reached, as the screen reader reads it and on the
    screenshot kept as "stalled"; then the job tries again and the install
    completes."""
    s = t.screen
    start_accessibility_bus(t)
    with t.servers() as srv:
        srv.package("ok")
        srv.control(pause=9)
        run = start_window(t, srv, "stall_line")
        run.click(WELCOME, "installPage")
        srv.wait_event("install", timeout=10)
        s.wait_page(run, PROGRESS)
        seen = []

        def bar_name(prefixes):
            bar = next((c for c in atspi_tree(t)[1] if c["role"] == "progress bar"
                        and "showing" in c["states"]), None)
            name = bar["name"] if bar else ""
            if name and (not seen or seen[-1] != name):
                seen.append(name)
            return name if name.startswith(prefixes) else None
        name = wait_for("the stalled line as the progress bar's name", lambda: bar_name((STALLED,)), 15, 0.2)
        s.save("stalled")
        check(re.fullmatch(STALLED + r" \d+(\.\d)? (B|KB|MB) / \d+(\.\d)? (B|KB|MB)", name) is not None,
              f"the stall says so, with the figures reached: {name!r}")
        # The bar's name is what the line under the percentage shows.
        label = t.layout.rect(PROGRESS, "progress_detail")
        check(dark_share(s.control(run, PROGRESS, "progress_detail")) > 0.005,
              f"the line is on the screen ({label[2]} px wide)")
        s.wait_page(run, FINISH, timeout=60)
        srv.wait_event("succeed")
        # Before the first byte the line may read 0 B; once figures were
        # shown, neither the stall nor the retry falls back to zero.
        first = next((i for i, n in enumerate(seen) if not n.endswith(" 0 B")), len(seen))
        check(not any(" 0 B" in n for n in seen[first:]), f"no zero figures were read: {seen}")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        run.click(FINISH, "closebtn")
        rc = run.wait_exit(10)
        check(rc == 0, f"the close cross ended the installer with {rc}")


# --- under Wine ---------------------------------------------------------------

ROLE_PROGRESSBAR = 0x30
STATE_INVISIBLE = 0x8000


def msaa_progress_name(t):
    """The name of the visible progress bar, as MSAA gives it to a screen
    reader in another process, or None."""
    r = t.x.run([t.wine_run, t.args.msaa_client, TITLE, "tree"], capture_output=True, timeout=60)
    if r.returncode != 0:
        return None
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split(" ", 4)
        if parts[0] != "child" or len(parts) < 5:
            continue
        role, state, name = int(parts[2]), int(parts[3], 16), parts[4].split("|", 1)[-1]
        if role == ROLE_PROGRESSBAR and not state & STATE_INVISIBLE:
            return name
    return None


def wine_progress(t, scale):
    """The Windows build under Wine at `scale` (the prefix's DPI 96 times
    it): 立即安装, the download's line read over MSAA and on the screen,
    the install to its end."""
    if not t.args.msaa_client:
        raise Failure("no MSAA client given (--msaa-client)")
    s = t.screen
    if scale != 1:
        t.set_wine_dpi(96 * scale)
        t.scale = scale
    with t.servers() as srv:
        install_dir = wine_prepare(t)
        srv.package("slow", **SLOW_WINE)
        run = wine_start_window(t, srv)
        run.click(WELCOME, "installPage")
        srv.wait_event("install", timeout=10)
        s.wait_page(run, PROGRESS)
        name = wait_for("the download's line as the progress bar's name", lambda: (
            lambda n: n if full_download_line(n) else None)(msaa_progress_name(t)), 20, 0.2)
        # The finish flag follows the finish page.
        check_line_then_finish(t, srv, run, name, settle=0.5, close_timeout=15,
                               check_install=lambda events: check_wine_install(
                                   t, install_dir, events))


def scenario_wine_progress(t):
    wine_progress(t, 1)


def scenario_wine_progress_2x(t):
    wine_progress(t, 2)
