"""Linux scenarios through the window: the main path, the licence and the
agreement, quitting (cancelled and confirmed), a failed download, a retry
after a failure."""

import glob
import os
import subprocess
import time

from harness import (CUSTOM, FINISH, LICENCE, PAGE_NAMES, PRODUCT_FOLDER, PROGRESS, TITLE, WELCOME,
                     Failure, check, dark_share, visible_windows, wait_for, xsession)
from steps import (cancel_quit, check_linux_install, check_nothing_installed, confirm_quit_during_install,
                   start_window, wait_failure_page, wait_product_runs)


def scenario_main(t):
    """Welcome, a picked folder, install, finish; "安装完成" starts the
    product again and ends the installer."""
    s = t.screen
    with t.servers() as srv:
        # A download of a second and a half: long enough to see its page.
        srv.package("slow", pieces=10, delay=150)
        run = start_window(t, srv, "main")
        s.save("welcome")
        run.click(WELCOME, "opt_custom")
        s.wait_page(run, CUSTOM)
        s.save("custom")
        default_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        chosen = os.path.join(run.home, "My Apps")
        os.makedirs(chosen)
        before = s.control(run, CUSTOM, "savepath")
        run.click(CUSTOM, "btn_selpath")
        t.pick_folder(chosen)
        s.wait_changed("the location label shows the picked folder", run, CUSTOM, "savepath", before,
                       share=0.001)
        s.save("custom_picked")

        started = time.monotonic()
        run.click(CUSTOM, "installPage")
        s.wait_page(run, PROGRESS)
        s.save("progress")
        s.wait_page(run, FINISH, timeout=60)
        srv.wait_event("succeed")
        print(f"  install took {time.monotonic() - started:.1f}s", flush=True)
        s.save("finish")
        install_dir = os.path.join(chosen, PRODUCT_FOLDER)
        events = srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        check_linux_install(run, install_dir, events, product_starts=1)
        check(not os.path.exists(default_dir), "nothing went to the default location")

        run.click(FINISH, "openmain")
        rc = run.wait_exit(10)
        check(rc == 0, f'"安装完成" ended the installer with {rc}')
        runs = wait_product_runs(os.path.join(install_dir, "demo_runs.log"), 2)
        check(len(runs) == 2 and runs[1][2] == install_dir, '"安装完成" started the product again')
        check(len(srv.events()) == 3, '"安装完成" sent no event')


def scenario_licence_and_agreement(t):
    """The licence page's text, the close cross's single popup and 取消, and
    the install buttons with the agreement unticked."""
    s = t.screen
    with t.servers() as srv:
        run = start_window(t, srv, "licence")
        edit = t.layout.rect(LICENCE, "edt_shouquan")

        run.click(WELCOME, "btn_user")
        s.wait_page(run, LICENCE)
        time.sleep(0.3)
        first = s.region(run, edit)
        check(dark_share(first) > 0.01, f"the licence text is shown ({dark_share(first):.1%} of the box is ink)")
        s.save("licence")
        run.click(LICENCE, "opt_back")
        s.wait_page(run, WELCOME)
        run.click(WELCOME, "btn_user")
        s.wait_page(run, LICENCE)
        time.sleep(0.3)
        second = s.region(run, edit)
        changed = xsession.changed_fraction(first, second)
        check(changed < 0.01, f"the second visit shows the same text ({changed:.2%} differs)")

        # The close cross on the licence page asks once; 取消 keeps everything.
        run.click(LICENCE, "closebtn")
        cancel_quit(t, run, "popup")
        s.wait_page(run, LICENCE)

        # Unticked agreement: no install button does anything, on any page.
        run.click(LICENCE, "opt_back")
        s.wait_page(run, WELCOME)
        box = t.layout.rect(WELCOME, "opt_user")
        before = s.region(run, (box[0], box[1], 16, 16))
        run.click(WELCOME, "opt_user", dx=8 - box[2] // 2)
        wait_for("the box to be unticked", lambda: xsession.changed_fraction(
            before, s.region(run, (box[0], box[1], 16, 16))) > 0.2, 5)
        s.save("unticked")
        for page, opener in ((WELCOME, None), (CUSTOM, "opt_custom"), (LICENCE, "btn_user")):
            if opener:
                run.click(WELCOME, opener)
                s.wait_page(run, page)
            run.click(page, "installPage")
            time.sleep(1.0)  # "install" is sent before any page change: a second is plenty
            check(s.page(run) == page and not any(e["node"] == "install" for e in srv.events()),
                  f"unticked: 立即安装 on the {PAGE_NAMES[page]} page does nothing")
            if opener:
                run.click(page, "opt_back")
                s.wait_page(run, WELCOME)

        # Confirming the quit with nothing running ends the installer.
        run.click(WELCOME, "closebtn")
        popup = t.wait_popup(run)
        t.popup_click(popup, "btn_ok")
        srv.wait_event("iclose", timeout=10)
        rc = run.wait_exit(10)
        check(rc == 6, f"确定 ended the installer with {rc} (cancelled)")
        srv.check_funnel([("inst", ""), ("iclose", "inst")])
        check(not os.path.exists(os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)),
              "nothing was installed")


def scenario_quit_cancel(t):
    """Alt+F4 during the download asks; 取消 lets the install finish. A
    second start meanwhile ends at once. After the install the close cross
    ends the installer without asking."""
    s = t.screen
    with t.servers() as srv:
        srv.package("slow", pieces=30, delay=200)
        run = start_window(t, srv, "quit_cancel")
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        bar = s.control(run, PROGRESS, "progress")

        started = time.monotonic()
        second = t.x.spawn([t.installer], env=run.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        try:
            rc = second.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("a second start did not end")
        took = time.monotonic() - started
        check(rc == 0 and took < 3, f"a second start ended with {rc} after {took:.2f}s")
        check(len(visible_windows(t.x, TITLE)) == 1, "and showed no window")

        t.key_to(run, "alt+F4")
        cancel_quit(t, run, "popup_progress")
        s.wait_changed("the download goes on", run, PROGRESS, "progress", bar, timeout=10, share=0.01)
        s.save("progress")
        s.wait_page(run, FINISH, timeout=40)
        srv.wait_event("succeed")
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        events = srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
        check_linux_install(run, install_dir, events, product_starts=1)

        time.sleep(0.3)  # the finish flag is posted right after the success event
        started = time.monotonic()
        run.click(FINISH, "closebtn")
        t.wait_window_gone(timeout=5)
        took = time.monotonic() - started
        check(0.2 <= took <= 1.5, f"after the install the close cross ended the window in {took:.2f}s")
        check(not visible_windows(t.x, "info"), "without a popup")
        rc = run.wait_exit(10)
        check(rc == 0, f"the installer exited with {rc}")
        check(len(srv.events()) == 3, "and sent no event")


def scenario_quit_confirm(t):
    """确定 during the download: "iclose" once, the transfer stops, nothing
    is installed, registered or started, and the process ends."""
    s = t.screen
    with t.servers() as srv:
        srv.package("slow", pieces=30, delay=200)
        run = start_window(t, srv, "quit_confirm")
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        time.sleep(1.0)  # the download is under way
        confirm_quit_during_install(t, run, srv, latest=1.5)
        srv.check_funnel([("inst", ""), ("install", "inst"), ("iclose", "inst")])
        check_nothing_installed(run, os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER), srv)
        requests = srv.stats()["package_requests"]
        check(requests == 1, f"no download attempt after the quit ({requests} requests)")


def scenario_failed_download(t):
    """No package after every attempt: "error", the failure text and the
    two buttons; "关闭" (clicked twice) ends with one "iclose"."""
    s = t.screen
    with t.servers() as srv:
        srv.package("missing")
        run = start_window(t, srv, "failed")
        started = time.monotonic()
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        wait_failure_page(t, run, srv, started)
        s.save("failed")
        check(not os.path.exists(os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER, "tazel")),
              "nothing was installed")
        check(not glob.glob(os.path.join(run.folders["XDG_CACHE_HOME"], "installer-tmp", "*.zip")),
              "no package file was left")

        x, y = run.point(PROGRESS, "btn_close")
        t.x.xdotool("mousemove", x, y)
        time.sleep(0.1)
        closed = time.monotonic()
        t.x.xdotool("click", "--repeat", "2", "--delay", "60", "1")
        check(not visible_windows(t.x, "info"), "关闭 asks nothing")
        rc = run.wait_exit(10)
        took = time.monotonic() - closed
        check(rc == 6 and took < 4.5, f"关闭 ended the installer with {rc} after {took:.2f}s")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install"), ("iclose", "inst")])


def scenario_failure_retry(t):
    """A link that breaks every third of the package and then goes away:
    the failure page; "重试" in the same window resumes the download and
    installs. Each run has its own "install"."""
    s = t.screen
    with t.servers() as srv:
        size = os.path.getsize(t.args.package)
        # The first response: a third of the package over three seconds.
        srv.control(cut=size // 3 + 1, package="slow", pieces=20, delay=150)
        run = start_window(t, srv, "retry")
        started = time.monotonic()
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        # While it arrives the server goes away: the other attempts fail.
        wait_for("the first attempt", lambda: srv.stats()["package_bytes"] > 0, 20)
        srv.package("missing")
        wait_failure_page(t, run, srv, started)
        s.save("failed")
        srv.control(package="ok")
        run.click(PROGRESS, "btn_retry")
        s.wait_page(run, FINISH, timeout=60)
        srv.wait_event("succeed")
        s.save("finish")
        sent = srv.stats()["package_bytes"]
        check(sent <= size * 1.05, f"{sent} bytes sent for a package of {size} (resumed)")
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        events = srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install"),
                                   ("install", "inst"), ("succeed", "install")])
        check_linux_install(run, install_dir, events, product_starts=1)
        run.click(FINISH, "openmain")
        check(run.wait_exit(10) == 0, "安装完成 ended the installer")
