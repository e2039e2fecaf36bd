"""Releases that know their version, through the window, on Linux and under
Wine: an installed release and the same one again (straight to the finish
page, the package never asked for), then an older one (refused on the
failure page, which offers only 关闭). And with no network: the manifest
that cannot be fetched is the network's failure, not a damaged package."""

import os
import time

from harness import (FINISH, PRODUCT_FOLDER, PROGRESS, WELCOME, Run, check, dark_share, ink_width,
                     is_button_blue, profile_value, wait_for)
from steps import (_twin, check_support_log, product_runs, read_registry, run_silent, support_log,
                   wine_prepare, wine_start_window)

UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_FOLDER


def _display_version(t, first):
    if not t.wine:
        return read_registry(first, UNINSTALL_KEY, "DisplayVersion")
    query = t.x.run([t.wine_run, "reg", "query", "HKCU\\" + UNINSTALL_KEY, "/v", "DisplayVersion"],
                    capture_output=True, timeout=60)
    words = query.stdout.decode("utf-8", "replace").split()
    return words[-1] if "REG_SZ" in words else ""


def _start(t, srv, first, name):
    """A window over the first run's installation (its home on Linux, the
    prefix under Wine), on its welcome page after its own "inst"."""
    before = len(srv.events())
    run = Run(t, name) if t.wine else _twin(t, first, name)
    if not t.wine:
        run.env["DISPLAY"] = t.x.env["DISPLAY"]  # the unattended first run had none
    run.start()
    window = run.find_window(timeout=100 if t.wine else 30)
    check(window[2:] == t.layout.window, f"the installer window is {window[2]}x{window[3]}")
    t.screen.wait_page(run, WELCOME, timeout=20)
    wait_for('its "inst" event', lambda: len(srv.events()) > before, 10)
    return run, before


def _new_events(srv, before, count):
    events = wait_for(f"{count} new event(s)", lambda: (
        lambda got: got if len(got) >= count else None)(srv.events()[before:]), 20)
    return [(e["node"], e["fathernode"]) for e in events]


def scenario_release_versions(t):
    """The same release again downloads nothing; an older one is refused."""
    s = t.screen
    version = profile_value(t.args.source, "product_version")
    with t.servers() as srv:
        if t.wine:
            wine_prepare(t)
        first, rc, err = run_silent(t, "installed", ["/S" if t.wine else "--silent"], timeout=120)
        check(rc == 0, f"the release installed unattended: {rc} {err!r}")
        check(_display_version(t, first) == version, f"DisplayVersion is the manifest's {version}")
        requests = srv.stats()["package_requests"]
        install_dir = os.path.join(first.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        starts = len(product_runs(os.path.join(install_dir, "demo_runs.log")))

        # The same release: 立即安装 goes straight to the finish page.
        run, before = _start(t, srv, first, "current")
        run.click(WELCOME, "installPage")
        s.wait_page(run, FINISH, timeout=30)
        s.save("current_finish")
        got = _new_events(srv, before, 3)
        check(got == [("inst", ""), ("install", "inst"), ("succeed", "install")], f"funnel {got}")
        check(srv.stats()["package_requests"] == requests, "the package was not asked for")
        if not t.wine:
            wait_for("the product's start", lambda: len(product_runs(
                os.path.join(install_dir, "demo_runs.log"))) > starts, 15)
        run.click(FINISH, "openmain")
        rc = run.wait_exit(20)
        check(rc == 0, f'"安装完成" ended the installer with {rc}')

        # An older release: refused, with only 关闭.
        srv.control(release="1.0")
        run, before = _start(t, srv, first, "older")
        run.click(WELCOME, "installPage")
        got = _new_events(srv, before, 3)
        check(got == [("inst", ""), ("install", "inst"), ("error", "install")], f"funnel {got}")
        label = t.layout.rect(PROGRESS, "progress_msg")
        # "已安装更高版本（2024.102.1708.20）" is wider than the progress text.
        width = wait_for("the refusal text", lambda: (lambda w: w if w > 205 else None)(
            ink_width(s.control(run, PROGRESS, "progress_msg"), label[2])), 10, 0.1)
        check(True, f"the progress label shows the refusal ({width} px of text)")
        time.sleep(0.3)
        s.save("downgrade_refused")
        retry = s.control(run, PROGRESS, "btn_retry")
        blue = sum(1 for i in range(0, len(retry), 3) if is_button_blue(retry[i:i + 3]))
        check(blue == 0, f'"重试" is not offered ({blue} blue pixels)')
        close = s.control(run, PROGRESS, "btn_close")
        check(dark_share(close) > 0.01, f'"关闭" is shown ({dark_share(close):.1%} ink)')
        check(srv.stats()["package_requests"] == requests, "the package was not asked for")
        check(_display_version(t, first) == version, "the installed release stays")
        # Without 重试 beside it, 关闭 stands alone in the middle of its row:
        # half of 重试 and the gap (94 / 2) to the left of where the layout
        # file puts it.
        run.click(PROGRESS, "btn_close", dx=-47)
        rc = run.wait_exit(20)
        check(rc == 6, f'"关闭" ended the installer with {rc} (nothing installed)')

        # Unattended: exit code 7, unless the downgrade is asked for.
        silent = "/S" if t.wine else "--silent"
        twin = None if t.wine else _twin(t, first, "older_silent")
        _, rc, err = run_silent(t, "older_silent", [silent], timeout=120, run=twin)
        check(rc == 7 and "installation refused: version " + version in err,
              f"an older release unattended: {rc} {err!r}")
        twin = None if t.wine else _twin(t, first, "downgrade")
        _, rc, err = run_silent(t, "downgrade", [silent, "--allow-downgrade"], timeout=120, run=twin)
        check(rc == 0, f"--allow-downgrade installed the older release: {rc} {err!r}")
        check(_display_version(t, first) == "1.0", "DisplayVersion is the older release's now")


def _failure_text(t, srv, run, errors, timeout=60):
    """The progress label's pixels once the run's `errors`-th "error" event
    came and the page shows a failure again (both buttons back)."""
    s = t.screen
    wait_for(f"error event {errors}", lambda: sum(
        1 for e in srv.events() if e["node"] == "error") >= errors, timeout)
    wait_for("the failure page's buttons", lambda: dark_share(
        s.control(run, PROGRESS, "btn_close")) > 0.01, 10, 0.1)
    time.sleep(0.5)  # the label follows the buttons within the same page update
    return s.control(run, PROGRESS, "progress_msg")


def scenario_no_network(t):
    """With a package key and no way to the package host, the manifest that
    cannot be fetched is the network's failure: exit code 2 with a sentence
    that says so, and on the page the network's text, the same as for a
    package that is not there; a manifest that arrives and is refused is
    not: exit code 8, and the page's text for an unusable package."""
    s = t.screen
    silent = "/S" if t.wine else "--silent"
    here, there = ("windows", "linux") if t.wine else ("linux", "windows")
    with t.servers() as srv:
        if t.wine:
            wine_prepare(t)
        # Nothing answers for the package, its manifest or its signature.
        srv.package("unreachable")
        run, rc, err = run_silent(t, "offline_silent", [silent], timeout=120)
        check(rc == 2 and "could not be downloaded" in err and "over the network" in err
              and "package-" not in err, f"no network, unattended: {rc} {err!r}")
        check(err.count("\n") == 1, "standard error holds one sentence")
        stats = srv.stats()
        check(stats["release_requests"] >= 1 and stats["signature_requests"] == 0
              and stats["package_requests"] == 0,
              f"the manifest was asked for, nothing after it ({stats})")
        if not t.wine:
            check_support_log(support_log(run), [
                r"\.release attempt 1, resolver system: not fetched",
                r"\.release attempt \d, resolver 127\.0\.0\.1:\d+: not fetched",
                r"result: the release manifest could not be fetched, package-unreachable",
                r"end: exit code 2"], ["release manifest:", "download attempt"])

        # The network is back, and the manifest is the other platform's.
        srv.control(reset=1, platform=there)
        _, rc, err = run_silent(t, "other_platform", [silent], timeout=120)
        check(rc == 8 and f"its release manifest is for {there}, not {here}" in err,
              f"another platform's manifest, unattended: {rc} {err!r}")
        check(srv.stats()["package_requests"] == 0, "the package was not asked for")

        # The window: the network's text on the failure page.
        srv.control(reset=1, package="unreachable")
        before = sum(1 for e in srv.events() if e["node"] == "error")
        if t.wine:
            run = wine_start_window(t, srv)
        else:
            run = Run(t, "offline_window").start()
            run.find_window()
            s.wait_page(run, WELCOME)
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        offline = _failure_text(t, srv, run, before + 1)
        s.save("offline")
        # 重试 with the network back and the package gone: the text of a
        # package that cannot be downloaded, pixel for pixel.
        srv.control(package="missing")
        run.click(PROGRESS, "btn_retry")
        missing = _failure_text(t, srv, run, before + 2)
        check(missing == offline, "no network shows the text of a package that cannot be downloaded")
        requests = srv.stats()["package_requests"]
        check(requests > 0, f"the missing package was asked for ({requests} requests)")
        # 重试 once more, the manifest signed by another key: another text.
        srv.control(package="ok", release_fault="other_key")
        run.click(PROGRESS, "btn_retry")
        refused = _failure_text(t, srv, run, before + 3)
        s.save("refused")
        check(refused != offline, "a refused manifest shows the text of an unusable package")
        check(srv.stats()["package_requests"] == requests, "a refused manifest fetches no package")
        run.click(PROGRESS, "btn_close")
        rc = run.wait_exit(20)
        check(rc == 6, f'"关闭" ended the installer with {rc} (nothing installed)')
