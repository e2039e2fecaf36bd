"""Windows scenarios: the x86_64 build under Wine, through its window and
unattended."""

import os
import re
import shutil
import time

from harness import (CUSTOM, DISPLAY_NAME, FINISH, LICENCE, PROGRESS, TITLE, WELCOME, Run, Skipped,
                     check, dark_share, kill_wine, visible_windows)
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


def _elevation_lines(text):
    """The support log's process-model lines: (process id, the rest)."""
    return [(int(m.group(1)), m.group(2)) for m in re.finditer(r"elevation: process (\d+) (.*)", text)]


def scenario_wine_shell_user(t):
    """Started elevated (Wine starts every program so) with a desktop shell
    that runs with the user's limited token: the installer starts itself
    again with the shell's token, the install happens in that process and
    its exit code (and standard error) come back through the first one,
    which sends no event. Wine starts a process with a token as a plain
    start (the new process keeps the elevated token), so the new process
    says so and goes on hardened instead of starting again; what is checked
    is which process did what. Then without a shell: the log says so, and
    the elevated run leaves every name beside a full named log alone."""
    kill_wine(t.x.env)
    t.start_desktop_shell(limited=True)
    if t.shell_elevated != "0":
        raise Skipped("this Wine gives the shell stand-in no limited token")
    with t.servers() as srv:
        install_dir = wine_prepare(t)
        named_log = os.path.join(t.tmp, "named.log")
        windows_log = "Z:" + named_log.replace("/", "\\")
        _, rc, err = run_silent(t, "handed", ["/S", "/LOG=" + windows_log], timeout=120)
        check(rc == 0, f"the elevated start ended with its new process's code, {rc} {err!r}")
        check(os.path.isfile(os.path.join(install_dir, "tazel.exe")), "the product is installed")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        with open(named_log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = _elevation_lines(text)
        check(len(lines) >= 2 and "runs unelevated as the same user: starting again" in lines[0][1],
              f"the first process found the shell's token unelevated: {lines[:1]}")
        first = lines[0][0]
        started = re.search(rf"elevation: started again as process (\d+) with the shell's token", text)
        check(started is not None, "the first process started again")
        second = int(started.group(1))
        check(second != first, f"the new process ({second}) is another than the first ({first})")
        check((second, "was started again with the desktop shell's token, and the system kept it "
                       "elevated: going on elevated, hardened") in lines,
              "the new process did not start again itself")
        # Every step of the install is the new process's: its start line
        # follows the hand-over, and the first one's end follows its end.
        handed = text.index(started.group(0))
        check(text.find("install job:", handed) > handed and text.rfind("install job:", 0, handed) < 0,
              "the install job ran only in the new process")
        check(f"elevation: process {second} ended with exit code 0" in text,
              "the first process waited for the new one's end")
        check(text.count("start: installer") == 2 and text.rstrip().endswith("end: exit code 0"),
              "both processes wrote the named log, the first one last")

        # With the window: it is the new process's, which holds the guard
        # (a second start ends at once) and sends every event.
        install_dir = wine_prepare(t)
        events_before = len(srv.events())
        run = Run(t, "window").start(["/LOG=" + windows_log])
        run.find_window(timeout=100)
        t.screen.wait_page(run, WELCOME, timeout=20)
        second = Run(t, "second").start(["/LOG=" + windows_log])
        rc = second.wait_exit(60)
        check(rc == 0 and len(visible_windows(t.x, TITLE)) == 1,
              f"a second start meanwhile ended with {rc} and showed no window")
        run.click(WELCOME, "installPage")
        t.screen.wait_page(run, FINISH, timeout=60)
        srv.wait_event("succeed")
        time.sleep(0.5)  # the finish flag follows the finish page
        run.click(FINISH, "closebtn")
        rc = run.wait_exit(30)
        check(rc == 0, f"the window's run ended the elevated start with {rc}")
        check([e.get("node") for e in srv.events()[events_before:]] == ["inst", "install", "succeed"],
              "the window's run sent each event once")
        with open(named_log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        check(text.count("started again as process") == 2 and text.count("start: installer") == 4,
              "the window's run was handed over too, and the second start wrote nothing")

        # The exit code and standard error pass through unchanged.
        srv.package("missing")
        srv.control(release="2024.102.1708.21")
        _, rc, err = run_silent(t, "handed_failed", ["/S", "/LOG=" + windows_log], timeout=120)
        check(rc == 2 and "could not be downloaded" in err, f"no package: {rc} {err!r}")
        srv.package("slow", pieces=4, delay=50)
        srv.control(release="2024.102.1708.20")

        # No shell: the elevated run goes on itself, hardened.
        kill_wine(t.x.env)
        wine_prepare(t)
        with open(named_log, "w") as f:
            f.write("x" * (300 * 1024) + "\n")
        with open(named_log + ".old", "w") as f:
            f.write("theirs\n")
        _, rc, err = run_silent(t, "no_shell", ["/S", "/LOG=" + windows_log], timeout=120)
        check(rc == 0, f"without a shell the install ended with {rc} {err!r}")
        with open(named_log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        check(re.search(r"elevation: process \d+ is elevated and there is no desktop shell to take "
                        r"the user's rights from: going on elevated, hardened", text) is not None,
              "the log says there is no shell and the run goes on elevated")
        check("started again" not in text, "nothing was started again")
        check(text.startswith("20") and "xxxx" not in text,
              "the full named log was emptied through its own handle")
        with open(named_log + ".old") as f:
            check(f.read() == "theirs\n", "the name beside it was left alone")
        check(os.path.isfile(os.path.join(install_dir, "tazel.exe")), "the product is installed")
        check(os.path.isfile(os.path.join(wine_user_folder(t), "Desktop", DISPLAY_NAME + ".lnk")),
              "the desktop shortcut is in the known folder")


def _windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")
