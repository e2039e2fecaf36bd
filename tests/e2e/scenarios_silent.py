"""Unattended installs on Linux: no window, the same funnel, exit codes,
the support log, and a second run over the first."""

import os
import re
import time

from harness import PRODUCT_FOLDER, Run, check, profile_value
from steps import _twin, check_support_log, run_silent, support_log, wait_product_runs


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
        # meets it.
        srv.package("slow", pieces=10, delay=200)
        srv.control(release="2024.102.1708.21")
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
