"""Installing into another folder over an installation of ours (Linux): the
earlier copy goes by its record, what the user put there stays, and the
entries and shortcuts name the new folder. The new folder's name holds a
backslash, an ordinary character of a name on Linux."""

import os
import subprocess

from harness import PRODUCT_FOLDER, check
from steps import _twin, check_support_log, read_registry, run_silent, support_log, wait_product_runs

UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT_FOLDER
# What the demo product writes beside itself when it starts: its own data,
# which no record of the installer's lists.
PRODUCT_LOG = "demo_runs.log"


def desktop_value(path, key):
    """One value of a desktop entry, its escapes undone."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                value = line[len(key) + 1:].rstrip("\n")
                return value.replace("\\\\", "\0").replace("\\s", " ").replace("\0", "\\")
    return None


def scenario_move(t):
    """install to A, then --silent --dir=B: A is gone except the user's
    files, B works, and the uninstall entry, main.ini and shortcuts name B."""
    with t.servers() as srv:
        srv.package("ok")
        first_dir = os.path.join(t.tmp, "first place")
        run, rc, err = run_silent(t, "first", ["--silent", "--launch", f"--dir={first_dir}"])
        check(rc == 0 and err == "", f"installed into A: {rc} {err!r}")
        check(read_registry(run, UNINSTALL_KEY, "InstallLocation") == first_dir + "/",
              "the uninstall entry names A")
        # The user's own things in A, beside the product: a file and a
        # folder of theirs, and a link to a file elsewhere that must not be
        # followed.
        with open(os.path.join(first_dir, "notes.txt"), "w") as f:
            f.write("mine\n")
        os.makedirs(os.path.join(first_dir, "projects"))
        with open(os.path.join(first_dir, "projects", "plan.txt"), "w") as f:
            f.write("mine too\n")
        elsewhere = os.path.join(t.tmp, "elsewhere.txt")
        with open(elsewhere, "w") as f:
            f.write("not the product's\n")
        os.symlink(elsewhere, os.path.join(first_dir, "link.txt"))

        moved_dir = os.path.join(t.tmp, "moved\\to here")
        again, rc, err = run_silent(t, "moved", ["--silent", "--launch", f"--dir={moved_dir}"], run=_twin(t, run, "moved"))
        check(rc == 0 and err == "", f"installed into B, whose name holds a backslash: {rc} {err!r}")

        # B is a whole installation, where its name says, not in a folder "moved".
        check(not os.path.exists(os.path.join(t.tmp, "moved")), "the backslash split no folder off")
        for name in ("tazel", "uninst", "main.ini", "installed_files.lst"):
            check(os.path.isfile(os.path.join(moved_dir, name)), f"B holds {name}")
        runs = wait_product_runs(os.path.join(moved_dir, PRODUCT_LOG), 1)
        check(runs[-1][2] == moved_dir, f"the product ran from B: {runs[-1]}")

        # A: only what the user put there (and the product's own log).
        left = sorted(os.path.relpath(os.path.join(root, n), first_dir)
                      for root, dirs, files in os.walk(first_dir) for n in dirs + files)
        check(set(left) - {PRODUCT_LOG} == {"notes.txt", "link.txt", "projects", "projects/plan.txt"},
              f"A keeps only the user's files: {left}")
        check(os.path.islink(os.path.join(first_dir, "link.txt")) and os.path.isfile(elsewhere),
              "the link and the file it leads to are untouched")

        # The entries and shortcuts are B's.
        check(read_registry(again, UNINSTALL_KEY, "InstallLocation") == moved_dir + "/",
              "the uninstall entry names B")
        check(read_registry(again, UNINSTALL_KEY, "UninstallString") == f'"{moved_dir}/uninst"',
              "the uninstall entry's uninstaller is B's")
        desktop = os.path.join(run.home, "Desktop", "tazel.desktop")
        check(desktop_value(desktop, "Path") == moved_dir, "the desktop shortcut starts the product in B")
        check_support_log(support_log(again), [
            r"move: the earlier installation in .*/first place/ removed by its record, "
            r"[^\n]*its folder stays",
            r"end: exit code 0"])

        # B's own uninstaller finds its folder and removes it.
        uninstall = subprocess.run([os.path.join(moved_dir, "uninst"), "--silent"], env=again.env,
                                   cwd=t.tmp, timeout=30)
        check(uninstall.returncode == 0, f"B's uninstaller removed it: {uninstall.returncode}")
        check(not os.path.exists(moved_dir), "B is gone after its uninstall")
