"""Started as root for an ordinary user, through sudo or as pkexec does
(Linux, root only)."""

import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time

from harness import (DISPLAY_NAME, FINISH, PRODUCT_FOLDER, PROGRESS, WELCOME, Failure, Run, Skipped,
                     check, xsession)
from steps import check_linux_install, check_product_runs, wait_product_runs


class TestUser:
    """An ordinary user made for one scenario (useradd), with a home of its
    own under a temporary folder, and with `sudo_command`, a sudoers rule
    that lets it start that program as root without a password. The rule,
    the user and the home are removed again at the end."""

    def __init__(self, sudo_command=None):
        self.name = f"tze2e{os.getpid()}"
        self.parent = tempfile.mkdtemp(prefix="e2e_user_")
        os.chmod(self.parent, 0o755)  # the user must reach its home
        self.home = os.path.join(self.parent, self.name)
        self.sudo_command = sudo_command
        self.sudoers = None
        self.made = False

    def __enter__(self):
        try:
            subprocess.run(["useradd", "--create-home", "--home-dir", self.home, "--user-group",
                            "--shell", "/bin/sh", self.name], check=True, capture_output=True, timeout=30)
            self.made = True
            self.entry = pwd.getpwnam(self.name)
            # A desktop folder, as a desktop user's home has one.
            desktop = os.path.join(self.home, "Desktop")
            os.mkdir(desktop)
            os.chown(desktop, self.entry.pw_uid, self.entry.pw_gid)
            if self.sudo_command:
                self.allow_sudo()
        except BaseException:
            self.__exit__()
            raise
        return self

    def allow_sudo(self):
        command = re.sub(r'([\\,:=()!" #])', r"\\\1", self.sudo_command)
        rule = (f'Defaults:{self.name} env_keep += "DISPLAY GDK_BACKEND NO_AT_BRIDGE GSETTINGS_BACKEND"\n'
                f"{self.name} ALL=(root) NOPASSWD: {command}\n")
        # sudo ignores names with a dot: the rule is checked under one and
        # then renamed into place, so a broken rule never takes effect.
        staged = f"/etc/sudoers.d/{self.name}.new"
        with open(staged, "w", encoding="utf-8") as f:
            f.write(rule)
        os.chmod(staged, 0o440)
        checked = subprocess.run(["visudo", "-cf", staged], capture_output=True, text=True, timeout=30)
        if checked.returncode != 0:
            os.remove(staged)
            raise Failure(f"the sudoers rule is not valid: {checked.stdout}{checked.stderr}")
        self.sudoers = staged[:-len(".new")]
        os.replace(staged, self.sudoers)

    def __exit__(self, *exc):
        if self.sudoers:
            os.remove(self.sudoers)
            self.sudoers = None
        if self.made:
            # The product the installer started may still be ending; what
            # still runs as the user after a while was started by this test.
            deadline = time.monotonic() + 10
            while subprocess.run(["userdel", "--remove", self.name], capture_output=True,
                                 timeout=30).returncode not in (0, 6):
                if time.monotonic() > deadline:
                    for pid in processes_of(self.entry.pw_uid):
                        try:
                            os.kill(pid, signal.SIGKILL)
                        except OSError:
                            pass
                if time.monotonic() > deadline + 10:
                    print(f"  warning: could not remove the test user {self.name}", flush=True)
                    break
                time.sleep(0.5)
        shutil.rmtree(self.parent, ignore_errors=True)
        return False

    def env(self, display_env):
        """A login environment of the user on the test's screen."""
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "HOME": self.home,
               "USER": self.name, "LOGNAME": self.name, "LANG": "C.UTF-8"}
        for name in ("DISPLAY", "GDK_BACKEND", "NO_AT_BRIDGE", "GSETTINGS_BACKEND"):
            env[name] = display_env[name]
        return env


def processes_of(uid):
    """The ids of the processes whose real user is `uid`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/status", encoding="utf-8") as f:
                if any(line.startswith("Uid:") and line.split()[1] == str(uid) for line in f):
                    found.append(int(entry))
        except (OSError, ValueError):
            pass
    return found


def root_traces():
    """What an installation would leave in root's home (the home of the
    test run, and root's own): every file below those places with its
    modification time. Compared before and after a run."""
    homes = {os.environ.get("HOME", "/root"), pwd.getpwuid(0).pw_dir}
    places = [os.path.join(".local", "share", PRODUCT_FOLDER), os.path.join(".config", "winreg"),
              os.path.join("Desktop", DISPLAY_NAME + ".desktop"),
              os.path.join(".local", "share", "applications", DISPLAY_NAME),
              os.path.join(".cache", "installer-tmp")]
    traces = {}
    for home in homes:
        for place in places:
            top = os.path.join(home, place)
            for folder, _, files in os.walk(top) if os.path.isdir(top) else [(top, [], [""])]:
                for name in files:
                    path = os.path.join(folder, name) if name else folder
                    if os.path.lexists(path):
                        traces[path] = os.lstat(path).st_mtime_ns
    return traces


def owned_by_others(top, uid):
    """Paths below `top` (itself included) that `uid` does not own."""
    found = [] if os.lstat(top).st_uid == uid else [top]
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.lstat(path).st_uid != uid:
                found.append(path)
    return found


def process_ids(pid):
    """The real, effective, saved and file-system uids and gids and the
    supplementary groups of a running process."""
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        fields = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    return fields["Uid"].split(), fields["Gid"].split(), fields.get("Groups", "").split()


def install_as_user(t, how):
    """Root starts the installer on behalf of a freshly made ordinary user,
    through sudo (run by that user) or as pkexec does (PKEXEC_UID). The
    installer must become that user before anything else: its process, the
    installed files, the registry store and the shortcuts belong to the
    user, nothing lands in root's home, and the product records that it ran
    as that user without elevation."""
    if os.geteuid() != 0:
        raise Skipped("starting the installer as root for another user needs root")
    for tool in ("useradd", "userdel") + (("sudo", "visudo", "setpriv") if how == "sudo" else ()):
        check(shutil.which(tool) is not None, f"{tool} is installed")
    before = root_traces()
    with TestUser(sudo_command=t.installer if how == "sudo" else None) as user, t.servers() as srv:
        srv.package("slow", pieces=10, delay=150)
        run = Run(t, how)
        run.user = user.entry
        run.home = user.home
        run.folders = {"HOME": user.home,
                       "XDG_CONFIG_HOME": os.path.join(user.home, ".config"),
                       "XDG_DATA_HOME": os.path.join(user.home, ".local", "share"),
                       "XDG_CACHE_HOME": os.path.join(user.home, ".cache")}
        if how == "sudo":
            # The user runs "sudo installer" in its own session.
            run.env = user.env(t.x.env)
            run.prefix = ["setpriv", f"--reuid={user.entry.pw_uid}", f"--regid={user.entry.pw_gid}",
                          "--init-groups", "--", "sudo", "-n"]
        else:
            # What pkexec hands over: root's environment with the caller's
            # uid; the folders point into root's home.
            home = os.environ.get("HOME", "/root")
            run.env = dict(t.x.env, PKEXEC_UID=str(user.entry.pw_uid), HOME=home, USER="root",
                           LOGNAME="root", XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"))
            run.env.pop("SUDO_UID", None)
        try:
            run.start()
            check_install_as_user(t, run, user, srv)
        finally:
            if run.proc:
                xsession.stop_process(run.proc)
    after = root_traces()
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    check(not changed, f"nothing landed in root's home (changed: {changed[:5]})")


def check_install_as_user(t, run, user, srv):
    """The checks of install_as_user while the installer runs."""
    s = t.screen
    window = run.find_window()
    check(window[2:] == t.layout.window, f"the installer window is {window[2]}x{window[3]}")
    s.wait_page(run, WELCOME)
    srv.wait_event("inst", timeout=10)

    pid = int(t.x.run(["xdotool", "getwindowpid", run.window_id], capture_output=True, text=True,
                      check=True).stdout)
    uids, gids, groups = process_ids(pid)
    user_gids = {str(g) for g in os.getgrouplist(user.name, user.entry.pw_gid)}
    check(uids == [str(user.entry.pw_uid)] * 4 and gids == [str(user.entry.pw_gid)] * 4
          and set(groups) <= user_gids,
          f"the installer runs as {user.name} alone (uids {uids}, gids {gids}, groups {groups})")

    run.click(WELCOME, "installPage")
    s.wait_page(run, PROGRESS)
    s.wait_page(run, FINISH, timeout=60)
    srv.wait_event("succeed")
    s.save("finish")
    install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
    events = srv.check_funnel([("inst", ""), ("install", "inst"), ("succeed", "install")])
    check_linux_install(run, install_dir, events, product_starts=1)
    run.click(FINISH, "openmain")
    rc = run.wait_exit(10)
    check(rc == 0, f'"安装完成" ended the installer with {rc}')
    runs = wait_product_runs(os.path.join(install_dir, "demo_runs.log"), 2)
    check_product_runs(run, runs, install_dir)
    check(len(runs) == 2, '"安装完成" started the product again, as the user')

    others = owned_by_others(user.home, user.entry.pw_uid)
    check(not others, f"everything in the user's home belongs to the user (not: {others[:5]})")
    for made in (install_dir, os.path.join(run.folders["XDG_CONFIG_HOME"], "winreg"),
                 os.path.join(user.home, "Desktop", "tazel.desktop")):
        check(os.path.lexists(made), f"{made} was made in the user's home")


def scenario_sudo_user(t):
    install_as_user(t, "sudo")


def scenario_pkexec_user(t):
    install_as_user(t, "pkexec")
