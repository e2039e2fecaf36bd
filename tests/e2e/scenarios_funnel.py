"""A statistics endpoint that answers late loses no event, on Linux and
under Wine.

The endpoint reads each event at once and answers only ANSWER_DELAY s
later; the user presses "安装完成" as soon as the finish page shows. The
window goes within a second, the download never waited for the endpoint,
a second start meanwhile is not refused, and the first process stays,
without a window, until every event has its answer (its support log says
so), ending within 60 s of the click."""

import os
import time

from harness import FINISH, PRODUCT_FOLDER, WELCOME, Failure, Run, check, wait_for
from steps import _twin, start_window, support_log, wine_prepare, wine_start_window

ANSWER_DELAY = 8  # seconds
END_BOUND = 60  # seconds from "安装完成" to the end of the process


def funnel_log(t, run):
    """The installer's support log (where each event's answer is noted)."""
    if t.wine:
        # Wine's tokens are elevated: the log is in the administrators'
        # folder of the product, out of the plain user's reach.
        path = os.path.join(t.wineprefix, "drive_c", "ProgramData", PRODUCT_FOLDER,
                            PRODUCT_FOLDER + "-install.log")
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    return support_log(run)


def start_first(t, srv):
    if t.wine:
        wine_prepare(t)
        return wine_start_window(t, srv)
    return start_window(t, srv, "first")


def second_start_is_not_refused(t, first):
    """While `first` waits for the endpoint, another start shows its window
    (it would end at once, showing nothing, while the guard is held); it is
    then quit through its popup."""
    second = _twin(t, first, "second") if not t.wine else Run(t, "second")
    second.start()
    try:
        second.find_window(timeout=100 if t.wine else 30)
    except Failure as error:
        raise Failure(f"a second start while the first waited for the endpoint: {error}")
    check(first.proc.poll() is None, "the first installer was still waiting meanwhile")
    t.screen.wait_page(second, WELCOME, timeout=20)
    t.key_to(second, "alt+F4")
    popup = t.wait_popup(second)
    t.popup_click(popup, "btn_ok")
    t.wait_window_gone(timeout=5)
    return second


def scenario_slow_statistics(t):
    s = t.screen
    with t.servers() as srv:
        srv.control(stat_delay=ANSWER_DELAY * 1000)
        srv.package("slow", pieces=10, delay=150)
        run = start_first(t, srv)
        time.sleep(0.3)
        clicked = time.time()
        run.click(WELCOME, "installPage")
        first = wait_for("the first package request",
                         lambda: (srv.stats()["package_request_times"] or [None])[0], 10)
        check(first - clicked < 1.0, f"the download started {first - clicked:.2f}s after the click "
              f"(the endpoint answers after {ANSWER_DELAY} s)")
        s.wait_page(run, FINISH, timeout=60)
        started = time.monotonic()
        run.click(FINISH, "openmain")
        t.wait_window_gone(timeout=10)
        gone = time.monotonic() - started
        check(gone <= 1.0, f"the window went {gone:.2f}s after 安装完成")
        srv.wait_event("succeed", timeout=10)

        second = second_start_is_not_refused(t, run)

        rc = run.wait_exit(END_BOUND + 5)
        ended = time.monotonic() - started
        check(rc == 0 and ended < END_BOUND, f"the installer ended with {rc} {ended:.1f}s after 安装完成")
        # Its last event was read just before the click; its answer came
        # ANSWER_DELAY s later, and the process waited for it.
        check(ended > ANSWER_DELAY - 2, f"the installer waited for the answers ({ended:.1f}s)")
        check(second.wait_exit(END_BOUND + 5) == 6, "the second installer ended, cancelled (6)")

        events = srv.events()
        first_run = [(e["node"], e["fathernode"]) for e in events
                     if (e["node"], e["fathernode"]) != ("iclose", "inst")]
        check(first_run == [("inst", ""), ("install", "inst"), ("succeed", "install"), ("inst", "")],
              f"funnel {[(e['node'], e['fathernode']) for e in events]}")
        check(all(e["valid"] == "yes" for e in events), "every event is well-formed and signed")
        # Both runs write the same support log: two "inst", one "iclose".
        log = funnel_log(t, run)
        for node, father, count in (("inst", "", 2), ("install", "inst", 1),
                                    ("succeed", "install", 1), ("iclose", "inst", 1)):
            got = log.count(f'event "{node}" (after "{father}"): HTTP 200')
            check(got == count, f'the installers had the endpoint\'s answer to "{node}" '
                  f'{got} time(s)')
