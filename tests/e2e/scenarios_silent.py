"""Unattended installs on Linux: no window, the same funnel, exit codes,
the support log, and a second run over the first."""

import glob
import json
import os
import re
import signal
import time

from harness import FINISH, PRODUCT_FOLDER, PROGRESS, WELCOME, Run, check, profile_value, wait_for
from steps import (_twin, check_support_log, product_runs, run_silent, start_window, support_log,
                   wait_product_runs, wine_prepare)


def scenario_silent(t):
    """--silent: no window, the same funnel, exit codes; --dir=; a failed and
    a successful run's support log; a second run goes over the first."""
    sign_text = profile_value(t.args.source, "sign_text")
    with t.servers() as srv:
        # Not understood in silent use: a message, code 1, nothing sent.
        _, rc, err = run_silent(t, "bad_args", ["--silent", "--colour=blue"])
        check(rc == 1 and "unknown argument: --colour=blue" in err, f"an unknown argument: {rc} {err!r}")
        check(srv.events() == [], "and nothing was sent")
        # A package file that is not there names nothing: refused the same way.
        absent = os.path.join(t.tmp, "no such package.zip")
        _, rc, err = run_silent(t, "absent_package", ["--silent", f"--package={absent}"])
        check(rc == 1 and f"the package file {absent} does not exist" in err,
              f"a --package= that is not there: {rc} {err!r}")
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

        # The release manifest is not the publisher's: nothing is
        # downloaded; code 8, the refusal's cause, the error event.
        srv.package("ok")
        srv.control(release_fault="other_key")
        before = len(srv.events())
        requests = srv.stats()["package_requests"]
        run, rc, err = run_silent(t, "bad_signature", ["--silent"])
        check(rc == 8 and "its release manifest is not signed with the publisher's key" in err,
              f"a bad signature: {rc} {err!r}")
        got = [(e["node"], e["fathernode"]) for e in srv.events()[before:]]
        check(got == [("inst", ""), ("install", "inst"), ("error", "install")], f"funnel {got}")
        check(srv.stats()["package_requests"] == requests, "the package was not asked for")
        check_support_log(support_log(run), [
            r"\.release\.sig attempt \d, resolver \S+: 64 bytes",
            r"release manifest: bad signature",
            r"result: no release manifest of the publisher's",
            r"end: exit code 8"], ["extraction:", "download attempt"])
        srv.control(release_fault="none")

        # A named folder, used as it is: code 0; inst, install, succeed;
        # --launch starts the product at the end.
        srv.package("ok")
        before = len(srv.events())
        chosen = os.path.join(t.tmp, "silent dir")
        run = Run(t, "named")
        run.env["TAZEL_DEMO_HOLD_MS"] = "5000"  # the product stays in use for the reinstall
        run, rc, err = run_silent(t, "named", ["--silent", f"--dir={chosen}", "--launch"], run=run)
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
            r"release manifest: valid, version 2024\.102\.1708\.20",
            r"package: \d+ bytes, as the manifest describes",
            r"extraction: 4 items, \d+ bytes uncompressed, 0 failed",
            r"registration: uninstall entry and install record written",
            r"launch " + re.escape(chosen) + r"/tazel: started",
            r'event "succeed" \(after "install"\): HTTP 200',
            r"end: exit code 0"], [sign_text])

        # The next run (same user) finds that folder and goes over it with
        # a newer release, while the first run's product is still running.
        # Its download is slow, so a second instance started meanwhile
        # meets it: the whole package, as the manifest names no entries
        # file (an upgrade by the changes alone, none here, would be over
        # at once).
        srv.package("slow", pieces=10, delay=200)
        srv.control(release="2024.102.1708.21", entries=0)
        again = _twin(t, run, "again")
        again.start(["--silent"])
        time.sleep(0.5)
        second, rc, err = run_silent(t, "second", ["--silent"], run=_twin(t, run, "second"))
        check(rc == 4 and "another installer is running" in err, f"a second instance: {rc} {err!r}")
        rc = again.wait_exit(60)
        check(rc == 0, f"the reinstall ended with {rc}")
        check(not os.path.exists(os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)),
              "the reinstall went into the earlier folder, not the default")
        check(re.search(r"launch .*: not asked for", support_log(again)) is not None,
              "without --launch the reinstall started nothing")
        runs = wait_product_runs(os.path.join(chosen, "demo_runs.log"), 1)
        time.sleep(1)
        runs = product_runs(os.path.join(chosen, "demo_runs.log"))
        check(len(runs) == 1 and runs[0][2] == chosen,
              f"the product was started once, by --launch, from the named folder ({runs})")

        # --no-statistics: installed as ever, and no event leaves; no name
        # but the package host's is asked of the resolvers, and nothing of
        # the statistics endpoint is in the transfer trace.
        dns_log = os.path.join(srv.state, "dns_queries.jsonl")
        before, queries = len(srv.events()), len(_lines(dns_log))
        quiet_dir = os.path.join(t.tmp, "quiet dir")
        run, rc, err = run_silent(t, "no_statistics", ["--silent", "--no-statistics", f"--dir={quiet_dir}"])
        check(rc == 0 and err == "", f"installed without statistics: {rc} {err!r}")
        check(os.path.isfile(os.path.join(quiet_dir, "main.ini")), "the product is installed")
        check(len(srv.events()) == before, "no event reached the endpoint")
        names = {json.loads(line)["name"] for line in _lines(dns_log)[queries:]}
        check(names <= {"pkg.tazel.test"}, f"the resolvers were asked only for the package host: {names}")
        check_support_log(support_log(run), [r"statistics: off for this run \(--no-statistics\)",
                                             r"statistics: 0 request\(s\) ended, 0 event\(s\) dropped",
                                             r"launch .*: not asked for"],
                          ["/api/count/flow", 'event "'])
        check(not os.path.exists(os.path.join(quiet_dir, "demo_runs.log")), "the product was not started")


def _lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line for line in f if line.strip()]


def _staging(install_dir):
    parent, name = os.path.split(install_dir.rstrip("/"))
    return glob.glob(os.path.join(parent, f".{name}.staging-*"))


def _stop_during_download(t, run, sig, install_dir):
    """Waits for the download to be under way (its staging folder is there),
    sends `sig` and returns the exit code, the staging folders left, and
    how long the installer took to end."""
    wait_for("the staging folder of the download", lambda: _staging(install_dir), 30, 0.05)
    started = time.monotonic()
    os.kill(run.proc.pid, sig)
    rc = run.wait_exit(20)
    return rc, _staging(install_dir), time.monotonic() - started


def scenario_stop_signals(t):
    """SIGTERM, SIGINT and SIGHUP cancel like a confirmed quit: exit 6, the
    staging folder gone, the signal in the support log; with the window,
    "iclose" is sent."""
    with t.servers() as srv:
        # Silent, SIGTERM in the middle of a slow download.
        srv.package("slow", pieces=40, delay=250)
        run = Run(t, "term")
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        run.env.pop("DISPLAY", None)
        run.start(["--silent"])
        rc, left, took = _stop_during_download(t, run, signal.SIGTERM, install_dir)
        with open(run.log_path, encoding="utf-8", errors="replace") as f:
            err = f.read()
        check(rc == 6 and "installation cancelled" in err, f"SIGTERM ended the run with {rc} {err!r}")
        check(took < 10, f"it ended {took:.1f}s after the signal")
        check(left == [], f"no staging folder is left ({left})")
        check(not os.path.exists(install_dir), "the install folder was not made")
        check_support_log(support_log(run), [r"stop: SIGTERM: the installation is cancelled",
                                             r"end: exit code 6"], ["registration:"])
        srv.check_funnel([("inst", ""), ("install", "inst")])

        # With the window, SIGINT (Ctrl+C) on the progress page: "iclose".
        run = start_window(t, srv, "int")
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        run.click(WELCOME, "installPage")
        t.screen.wait_page(run, PROGRESS)
        rc, left, took = _stop_during_download(t, run, signal.SIGINT, install_dir)
        check(rc == 6 and took < 10, f"SIGINT closed the window: exit {rc} after {took:.1f}s")
        check(left == [], f"no staging folder is left ({left})")
        check_support_log(support_log(run), [r"stop: SIGINT: quitting as after a confirmed quit",
                                             r'event "iclose" \(after "inst"\): HTTP 200',
                                             r"end: exit code 6"], ["registration:"])
        got = [(e["node"], e["fathernode"]) for e in srv.events()[2:]]
        check(got == [("inst", ""), ("install", "inst"), ("iclose", "inst")], f"funnel {got}")

        # SIGHUP with the welcome page open: the window goes, "iclose".
        run = start_window(t, srv, "hup")
        os.kill(run.proc.pid, signal.SIGHUP)
        rc = run.wait_exit(10)
        check(rc == 6, f"SIGHUP closed the window: exit {rc}")
        check_support_log(support_log(run), [r"stop: SIGHUP"])
        got = [(e["node"], e["fathernode"]) for e in srv.events()[5:]]
        check(got == [("inst", ""), ("iclose", "inst")], f"funnel {got}")


def scenario_silent_with_progress(t):
    """--silent-with-progress (/SILENT under Wine): the window opens on the
    progress page, installs with no question, shows the finish page and
    ends by itself with 0, without starting the product; with --launch the
    product is started; a failure shows on the page and ends the run with
    the code a silent run gives."""
    s = t.screen
    progress = ["/SILENT"] if t.wine else ["--silent-with-progress"]
    launch = ["/LAUNCH"] if t.wine else ["--launch"]
    with t.servers() as srv:
        srv.package("slow", pieces=10, delay=150)
        if t.wine:
            install_dir = wine_prepare(t)
        run = Run(t, "progress").start(progress)
        if not t.wine:
            install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        run.find_window(timeout=100 if t.wine else 30)
        s.wait_page(run, PROGRESS, timeout=5)
        s.save("progress")
        s.wait_page(run, FINISH, timeout=60)
        s.save("finish")
        started = time.monotonic()
        rc = run.wait_exit(15)
        took = time.monotonic() - started
        check(rc == 0 and took < 5, f"the window ended by itself with {rc}, {took:.1f}s after the finish page")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        main_exe = "tazel.exe" if t.wine else "tazel"
        check(os.path.isfile(os.path.join(install_dir, main_exe)) and
              os.path.isfile(os.path.join(install_dir, "main.ini")), "the product is installed")
        if not t.wine:
            check_support_log(support_log(run), [r"unattended with the progress window",
                                                 r"launch .*: not asked for", r"end: exit code 0"])
        runs_log = os.path.join(install_dir, "demo_runs.log")
        time.sleep(0.5)
        check(product_runs(runs_log) == [], "the product was not started")

        # The same release again, with --launch: nothing to do, the product
        # is started once (under Wine only where a shell window is).
        again = _twin(t, run, "again").start(progress + launch)
        rc = again.wait_exit(60)
        check(rc == 0, f"the second run ended with {rc}")
        if not t.wine or t.args.desktop_shell:
            runs = wait_product_runs(runs_log, 1)
            check(len(runs) == 1, f"--launch started the product once ({runs})")

        # No package: the failure stays on the page a moment, then the run
        # ends with the code a silent run gives.
        srv.package("missing")
        srv.control(release="2024.102.1708.21")
        failed = Run(t, "failed").start(progress)
        failed.find_window()
        srv.wait_event("error", timeout=60)
        s.save("failed")
        rc = failed.wait_exit(20)
        with open(failed.log_path, encoding="utf-8", errors="replace") as f:
            err = f.read()
        check(rc == 2 and "could not be downloaded" in err, f"no package: {rc} {err!r}")
