"""Windows scenarios: the x86_64 build under Wine, through its window and
unattended."""

import os
import shutil
import time

from harness import CUSTOM, DISPLAY_NAME, FINISH, LICENCE, PROGRESS, WELCOME, check, dark_share
from steps import (cancel_quit, check_wine_install, confirm_quit_during_install, install_to_finish,
                   product_runs, run_silent, wait_failure_page, wait_product_runs, wine_prepare,
                   wine_start_window, wine_user_folder)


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


def scenario_wine_silent(t):
    """/VERYSILENT (with the switches scripts for other installers add) and
    a lower-case /s install without a window, the first into the /D=
    folder; the product is started only with /LAUNCH; an argument not
    understood ends the run with 1 and no window; no package: code 2."""
    with t.servers() as srv:
        default_dir = wine_prepare(t)
        target = os.path.join(wine_user_folder(t), "AppData", "Local", "Silent Tazel")
        shutil.rmtree(target, ignore_errors=True)
        windows_target = "C:\\users\\" + os.path.basename(wine_user_folder(t)) + \
            "\\AppData\\Local\\Silent Tazel"
        runs_log = os.path.join(target, "demo_runs.log")
        # Wine quotes the folder's argument for its space: "/D=C:\...\Silent Tazel".
        _, rc, err = run_silent(t, "named", ["/VERYSILENT", "/SUPPRESSMSGBOXES", "/SP-", "/NORESTART",
                                             "/D=" + windows_target], timeout=120, no_window=True)
        check(rc == 0, f"/VERYSILENT /D= ended with {rc} {err!r}")
        check(os.path.isfile(os.path.join(target, "tazel.exe")), "the product is in the named folder itself")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        time.sleep(0.5)
        check(product_runs(runs_log) == [], "without /LAUNCH the product was not started")

        # A newer release, lower case, over the earlier folder, with /launch.
        srv.control(release="2024.102.1708.21")
        _, rc, err = run_silent(t, "lower", ["/s", "/launch"], timeout=120, no_window=True)
        check(rc == 0, f"/s /launch ended with {rc} {err!r}")
        check(not os.path.exists(default_dir), "the upgrade went into the earlier folder, not the default")
        if t.args.desktop_shell:
            runs = wait_product_runs(runs_log, 1)
            check(len(runs) == 1, f"/launch started the product once ({runs})")

        # A misspelt switch: refused at once, no window, nothing sent.
        events = len(srv.events())
        _, rc, err = run_silent(t, "misspelt", ["/VERYSILNT"], timeout=60, no_window=True)
        check(rc == 1, f"a misspelt switch ended the run with {rc} {err!r}")
        check(len(srv.events()) == events, "and nothing was sent")

        # A newer release whose package is gone: the installed one is not
        # current, so a download is needed and fails.
        srv.package("missing")
        srv.control(release="2024.102.1708.22")
        _, rc, err = run_silent(t, "failed", ["/S"], timeout=120)
        check(rc == 2 and "could not be downloaded" in err, f"no package: {rc} {err!r}")

        # /D="C:\Quoted Dir" exactly as typed in a console: a batch file
        # gives the installer that very command line (Wine would quote an
        # argument of its own).
        srv.package("ok")
        quoted = os.path.join(wine_user_folder(t), "AppData", "Local", "Quoted Tazel")
        shutil.rmtree(quoted, ignore_errors=True)
        batch = os.path.join(t.tmp, "quoted.bat")
        with open(batch, "w", newline="\r\n") as f:
            f.write(f'@"{_windows_path(t.installer)}" /S /D="{windows_target.replace("Silent", "Quoted")}"\n'
                    "@exit /b %ERRORLEVEL%\n")
        done = t.x.run([t.wine_run, "cmd", "/c", _windows_path(batch)], timeout=120, capture_output=True)
        check(done.returncode == 0, f'/S /D="..." ended with {done.returncode} {done.stderr[-300:]!r}')
        check(os.path.isfile(os.path.join(quoted, "tazel.exe")), "the product is in the quoted folder itself")
        shutil.rmtree(target, ignore_errors=True)
        shutil.rmtree(quoted, ignore_errors=True)


def _windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")
