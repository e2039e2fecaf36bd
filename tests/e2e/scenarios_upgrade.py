"""Installs that end badly for real: the installer process killed with
SIGKILL in the middle of its extraction and in the middle of its commit
over an installed version (the next run leaves exactly one version, byte
for byte); a window install into a file system too small for the package
(the "disk full" failure page); under Wine, a damaged upgrade while the
installed product runs; on Linux and under Wine, staging folders, links
and record lines planted by the user's own code, which the upgrade must
neither follow nor act on."""

import glob
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

from harness import (CUSTOM, PRODUCT_FOLDER, PROGRESS, WELCOME, Run, Skipped, check, dark_share,
                     ink_width, profile_value, wait_for)
from steps import (check_support_log, run_silent, support_log, wait_failure_page, wait_product_runs,
                   wine_prepare, wine_start_window, wine_user_folder)

# Files of the installer's own making, not of either package.
NOT_PACKAGED = ("main.ini", "installed_files.lst")
# What the demo product writes into its folder each time it starts.
PRODUCT_LOG = "demo_runs.log"


def tree(folder):
    """Every file and folder below `folder`: relative path -> digest or "dir"."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs:
            found[os.path.relpath(os.path.join(root, name), folder)] = "dir"
        for name in files:
            if root == folder and name == PRODUCT_LOG:
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def packaged(snapshot):
    return {k: v for k, v in snapshot.items() if k not in NOT_PACKAGED}


def package_tree(package):
    """What extracting `package` gives, in tree()'s terms."""
    found = {}
    with zipfile.ZipFile(package) as z:
        for info in z.infolist():
            parts = info.filename.rstrip("/").split("/")
            for i in range(1, len(parts)):
                found[os.path.join(*parts[:i])] = "dir"
            if info.is_dir():
                found[os.path.join(*parts)] = "dir"
            else:
                found[os.path.join(*parts)] = hashlib.sha256(z.read(info)).hexdigest()
    return found



def offer_newer(t, srv):
    """Serves the package as a release newer than the installed one: the
    installed release offered again is "already current" and nothing would
    be fetched."""
    parts = profile_value(t.args.source, "product_version").split(".")
    parts[-1] = str(int(parts[-1]) + 1)
    srv.control(release=".".join(parts))

def make_version2(version1, out, files=3000):
    """The demo package with a changed readme and `files` more small files,
    so that the commit has enough renames to be caught in the middle;
    packed from a folder with the publisher's tool, as a release is."""
    folder = tempfile.mkdtemp(prefix="version2.", dir=os.path.dirname(os.path.abspath(out)))
    try:
        with zipfile.ZipFile(version1) as old:
            for info in old.infolist():
                path = old.extract(info, folder)
                mode = (info.external_attr >> 16) & 0o777
                if mode and not info.is_dir():
                    os.chmod(path, mode)
        with open(os.path.join(folder, "readme.txt"), "wb") as f:
            f.write(b"version 2 of the demo product\n")
        for i in range(files):
            path = os.path.join(folder, "more", f"{i % 30:02d}", f"f{i:05d}.txt")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(f"file {i} of version 2\n")
        tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make_package.py")
        subprocess.run([sys.executable, tool, folder, out, "--jobs", "2"], check=True)
    finally:
        shutil.rmtree(folder)


def make_damaged(package, out):
    """`package` with one byte of its last entry's data changed: the archive
    is whole, the item's CRC no longer matches."""
    with zipfile.ZipFile(package) as z:
        last = max(z.infolist(), key=lambda i: i.header_offset)
        start = last.header_offset
    with open(package, "rb") as f:
        data = bytearray(f.read())
    name_size = int.from_bytes(data[start + 26:start + 28], "little")
    extra_size = int.from_bytes(data[start + 28:start + 30], "little")
    at = start + 30 + name_size + extra_size + last.compress_size // 2
    data[at] ^= 0x55
    with open(out, "wb") as f:
        f.write(data)


def staging_folders(install_dir):
    parent, name = os.path.split(install_dir.rstrip("/"))
    return glob.glob(os.path.join(parent, f".{name}.staging-*"))


def journal_phase(install_dir):
    """The last phase line of the one staging folder's journal, or None."""
    for folder in staging_folders(install_dir):
        try:
            with open(os.path.join(folder, "journal"), encoding="utf-8") as f:
                lines = [line for line in f.read().split("\n") if line.startswith("phase ")]
        except OSError:
            continue
        if lines:
            return lines[-1][6:]
    return None


def staged_files(install_dir):
    return [path for folder in staging_folders(install_dir)
            for path in glob.glob(os.path.join(folder, "files", "*"))]


def kill(run):
    os.killpg(run.proc.pid, signal.SIGKILL)
    run.proc.wait(10)
    check(run.proc.returncode == -signal.SIGKILL, f"the installer was killed ({run.proc.returncode})")


def scenario_killed_upgrade(t):
    """Version 1 installed with --silent --dir=; the installer installing
    version 2 over it is killed (SIGKILL) while a slow download is being
    extracted into staging, and while its journal says it is committing.
    Each time the next run, which gets no package, leaves version 1 byte
    for byte and no staging folder; a run after it installs version 2
    byte for byte."""
    version2 = os.path.join(t.tmp, "version2.zip")
    make_version2(t.args.package, version2)
    dir_ = os.path.join(t.tmp, "product")
    run = Run(t, "v1")

    def install(package, name):
        with t.servers(package) as srv:
            if package != t.args.package:
                offer_newer(t, srv)
            srv.package("ok")
            _, rc, err = run_silent(t, name, ["--silent", f"--dir={dir_}"], run=_same_home(t, run, name))
        check(rc == 0, f"{name}: installed ({rc} {err!r})")

    def settle(name):
        # A run that gets nothing still settles what the killed one left.
        with t.servers(version2) as srv:
            offer_newer(t, srv)
            srv.package("missing")
            _, rc, _ = run_silent(t, name, ["--silent", f"--dir={dir_}"], run=_same_home(t, run, name))
        check(rc == 2, f"{name}: no package, exit code 2 ({rc})")
        after = tree(dir_)
        check(not staging_folders(dir_), f"{name}: no staging folder is left")
        return after

    install(t.args.package, "v1")
    v1 = tree(dir_)
    check(packaged(v1) == package_tree(t.args.package), "version 1 is installed byte for byte")

    # Killed while a slow download streams into staging.
    with t.servers(version2) as srv:
        offer_newer(t, srv)
        srv.package("slow", pieces=40, delay=150)
        killed = _same_home(t, run, "killed_extracting")
        killed.env.pop("DISPLAY", None)
        killed.start(["--silent", f"--dir={dir_}"])
        wait_for("files extracted into staging", lambda: staged_files(dir_), 30, 0.02)
        check(journal_phase(dir_) == "staging", "the journal says staging when the kill comes")
        kill(killed)
    check(tree(dir_) == v1, "killed while extracting: the install folder is untouched")
    check(staging_folders(dir_), "the killed run left its staging folder")
    check(settle("after_extracting") == v1, "the next run leaves version 1 byte for byte")

    # Killed while committing: caught by polling the journal; a commit that
    # ends before the poll sees it is tried again from version 1.
    caught = False
    for attempt in range(5):
        if tree(dir_) != v1:
            install(t.args.package, f"v1_again{attempt}")
            v1 = tree(dir_)
            check(packaged(v1) == package_tree(t.args.package), "version 1 is back byte for byte")
        with t.servers(version2) as srv:
            offer_newer(t, srv)
            srv.package("ok")
            killed = _same_home(t, run, f"killed_committing{attempt}")
            killed.env.pop("DISPLAY", None)
            killed.start(["--silent", f"--dir={dir_}"])
            deadline = time.monotonic() + 60
            phase = None
            while time.monotonic() < deadline and killed.proc.poll() is None:
                phase = journal_phase(dir_)
                if phase == "commit":
                    break
                time.sleep(0.0005)
            if phase == "commit" and killed.proc.poll() is None:
                kill(killed)
                caught = True
            else:
                killed.wait_exit(60)
        if caught:
            break
    check(caught, "the installer was killed while its journal said commit")
    check(staging_folders(dir_), "the killed run left its staging folder")
    after = settle("after_committing")
    check(after == v1, "the next run undid the cut commit: version 1 byte for byte")

    install(version2, "v2")
    check(packaged(tree(dir_)) == package_tree(version2), "then version 2 installs byte for byte")


def scenario_differential_upgrade(t):
    """Version 1 installed with --silent --dir=; version 2 changes the
    readme and adds a few files. The upgrade fetches only the changed and
    added entries as ranges of the package (the support log says so and
    what it saved, the server served far less than the package) and leaves
    version 2 byte for byte; the same upgrade from a server that ignores
    ranges downloads the whole package and ends the same."""
    version2 = os.path.join(t.tmp, "version2.zip")
    make_version2(t.args.package, version2, files=5)
    dir_ = os.path.join(t.tmp, "product")
    run = Run(t, "v1")

    def install(package, name, **control):
        with t.servers(package) as srv:
            if package != t.args.package:
                offer_newer(t, srv)
            if control:
                srv.control(**control)
            srv.package("ok")
            ran, rc, err = run_silent(t, name, ["--silent", f"--dir={dir_}"], run=_same_home(t, run, name))
            served = srv.stats()["package_bytes"]
        check(rc == 0, f"{name}: installed ({rc} {err!r})")
        return support_log(ran), served

    for name, control, way in (("ranges", {}, r"upgrade: differential, \d+ files kept"),
                               ("no_ranges", {"ranges": 0}, r"upgrade: full package \(ranges: ")):
        shutil.rmtree(dir_, ignore_errors=True)
        install(t.args.package, f"v1_{name}")
        check(packaged(tree(dir_)) == package_tree(t.args.package), "version 1 is installed byte for byte")
        log, served = install(version2, f"v2_{name}", **control)
        check_support_log(log, [way, r"result: installed"])
        size = os.path.getsize(version2)
        if name == "ranges":
            check_support_log(log, [r"\d+ bytes saved"])
            check(served < size // 2, f"only the changes were served ({served} of {size} bytes)")
        else:
            check(served >= size, f"the whole package was served ({served} of {size} bytes)")
        check(packaged(tree(dir_)) == package_tree(version2), f"{name}: version 2 is installed byte for byte")

    # A package whose last entry is damaged: its range does not decode, the
    # whole package is fetched and refused, and version 2 stays whole.
    damaged = os.path.join(t.tmp, "damaged.zip")
    make_damaged(version2, damaged)
    before = tree(dir_)
    with t.servers(damaged) as srv:
        parts = profile_value(t.args.source, "product_version").split(".")
        parts[-1] = str(int(parts[-1]) + 2)
        srv.control(release=".".join(parts))
        srv.package("ok")
        ran, rc, err = run_silent(t, "damaged", ["--silent", f"--dir={dir_}"], run=_same_home(t, run, "damaged"))
    check(rc == 3, f"the damaged upgrade failed with exit code 3 ({rc} {err!r})")
    check_support_log(support_log(ran), [r"upgrade: full package \(", r"result: the package could not be installed"])
    check(tree(dir_) == before, "version 2 is byte for byte as it was")
    check(not staging_folders(dir_), "no staging folder is left")


def _same_home(t, run, name):
    """A run with `run`'s home and folders, so it finds the same install."""
    twin = Run(t, name)
    twin.root, twin.home, twin.folders = run.root, run.home, run.folders
    twin.env = dict(run.env)
    return twin


def scenario_disk_full(t):
    """The window installs into a 2 MB file system (a tmpfs mounted in a
    mount namespace of the installer's own): "error", the failure page with
    "磁盘空间不足：需要 N MB，可用 M MB", 重试 and 关闭 (screenshot), nothing
    left in the folder."""
    if os.geteuid() != 0:
        raise Skipped("mounting a small file system for the installer needs root")
    s = t.screen
    with t.servers() as srv:
        srv.package("ok")
        run = Run(t, "disk_full")
        # The data folder, where the install folder is made, is the small
        # file system; only the installer's namespace sees it.
        run.prefix = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                      'mount -t tmpfs -o size=2m tmpfs "$XDG_DATA_HOME" && exec "$@"', "sh"]
        run.start()
        run.find_window()
        s.wait_page(run, WELCOME)
        srv.wait_event("inst", timeout=10)
        started = time.monotonic()
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        wait_failure_page(t, run, srv, started)
        s.save("failed")
        check_support_log(support_log(run), [r"no room for the items",
                                             r"result: the package could not be installed"])
        # The small file system as the installer sees it.
        data = f"/proc/{run.proc.pid}/root" + run.folders["XDG_DATA_HOME"]
        with open(f"/proc/{run.proc.pid}/mounts", encoding="utf-8") as f:
            check(f"tmpfs {run.folders['XDG_DATA_HOME']} tmpfs" in f.read(),
                  "the installer's data folder is the small file system")
        check(os.listdir(data) == [], f"nothing is left on the small file system: {os.listdir(data)}")

        # The way back to the custom page, which now warns of the room
        # there (screenshot); installing from it fails the same way.
        check(dark_share(s.control(run, PROGRESS, "btn_change")) > 0.01, '"更改安装位置" is shown')
        run.click(PROGRESS, "btn_change")
        s.wait_page(run, CUSTOM)
        label = t.layout.rect(CUSTOM, "savepath_msg")
        # "此处空间不足：需要 N MB，可用 M MB。请选择其他文件夹。" is longer
        # than the usual "所需空间：… 可用空间：…" (about 270 against 200 px).
        width = wait_for("the room warning", lambda: (lambda w: w if w > 240 else None)(
            ink_width(s.control(run, CUSTOM, "savepath_msg"), round(label[2] * run.scale)) / run.scale),
            5, 0.1)
        check(True, f"the custom page warns of the room ({width} px of text)")
        s.save("room_warning")
        run.click(CUSTOM, "installPage")
        s.wait_page(run, PROGRESS)
        wait_for("the second run's error", lambda: len(
            [e for e in srv.events() if e.get("node") == "error"]) == 2 or None, 30)
        wait_for("the failure buttons", lambda: dark_share(s.control(run, PROGRESS, "btn_close")) > 0.01
                 or None, 5, 0.1)
        run.click(PROGRESS, "btn_close")
        rc = run.wait_exit(10)
        check(rc == 6, f"关闭 ended the installer ({rc})")
        srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install"),
                          ("install", "inst"), ("error", "install"), ("iclose", "inst")])


def scenario_wine_damaged_upgrade(t):
    """Under Wine: version 1 installed with /S /LAUNCH /D=, its tazel.exe running;
    version 2's package has a damaged last entry. The upgrade fails (exit
    code 3), version 1 is byte for byte as it was, no staging folder is
    left, and the product is still running."""
    wine_prepare(t)
    target = os.path.join(wine_user_folder(t), "AppData", "Local", "Upgrade Tazel")
    windows_target = "C:\\users\\" + os.path.basename(wine_user_folder(t)) + "\\AppData\\Local\\Upgrade Tazel"
    damaged = os.path.join(t.tmp, "damaged.zip")
    make_damaged(t.args.package, damaged)
    with t.servers() as srv:
        srv.package("ok")
        _, rc, err = run_silent(t, "v1", ["/S", "/LAUNCH", "/D=" + windows_target], timeout=120)
    check(rc == 0, f"version 1 installed: {rc} {err!r}")
    v1 = tree(target)
    check(packaged(v1) == package_tree(t.args.package), "version 1 is installed byte for byte")

    log = os.path.join(target, PRODUCT_LOG)
    runs = len(wait_product_runs(log, 1, timeout=30))
    env = dict(t.x.env, TAZEL_DEMO_HOLD_MS="90000")
    product = t.x.spawn([t.wine_run, os.path.join(target, "tazel.exe")], env=env)
    try:
        wait_product_runs(log, runs + 1, timeout=60)
        with t.servers(damaged) as srv:
            offer_newer(t, srv)
            srv.package("ok")
            _, rc, err = run_silent(t, "v2_damaged", ["/S", "/D=" + windows_target], timeout=120)
            srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install")])
        check(rc == 3, f"the damaged upgrade failed with exit code 3 ({rc} {err!r})")
        check(tree(target) == v1, "version 1 is byte for byte as it was")
        check(not staging_folders(target + "/"), "no staging folder is left")
        check(product.poll() is None, "the product is still running")
    finally:
        if product.poll() is None:
            product.kill()
            product.wait(10)


def scenario_wine_disk_full(t):
    """Under Wine: the install folder is a 2 MB file system (a tmpfs, in the
    mount namespace the whole scenario runs in): "error", the failure page
    with "磁盘空间不足：需要 N MB，可用 M MB", 重试 and 关闭 (screenshot),
    nothing written there."""
    s = t.screen
    install_dir = wine_prepare(t)
    os.makedirs(install_dir)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", install_dir], check=True)
    try:
        with t.servers() as srv:
            srv.package("ok")
            run = wine_start_window(t, srv)
            started = time.monotonic()
            run.click(WELCOME, "installPage")
            s.wait_page(run, PROGRESS)
            wait_failure_page(t, run, srv, started)
            s.save("failed")
            check(os.listdir(install_dir) == [], f"nothing was written there: {os.listdir(install_dir)}")
            run.click(PROGRESS, "btn_close")
            rc = run.wait_exit(15)
            check(rc == 6, f"关闭 ended the installer ({rc})")
            srv.check_funnel([("inst", ""), ("install", "inst"), ("error", "install"), ("iclose", "inst")])
    finally:
        subprocess.run(["umount", "--lazy", install_dir], check=False)


def _wine_support_log(t):
    """The newest support log of the Wine runs: the administrators' folder
    of the product for an elevated run, the temporary folder otherwise."""
    paths = [os.path.join(t.wineprefix, "drive_c", "ProgramData", PRODUCT_FOLDER, PRODUCT_FOLDER + "-install.log"),
             os.path.join(wine_user_folder(t), "AppData", "Local", "Temp", PRODUCT_FOLDER + "-install.log")]
    paths = [p for p in paths if os.path.isfile(p)]
    check(paths, "a support log was written")
    with open(max(paths, key=os.path.getmtime), encoding="utf-8", errors="replace") as f:
        return f.read()


def _plantings(t, parent, target, journal_folder, install, log_of):
    """Version 1 installed into `target` (`parent`/Tazel), then, as the
    user's own code could: a staging folder planted beside it with a
    journal "phase commit" naming it and a backup under j/, the link j in
    the install folder to a folder outside, a line for j/secret.txt added
    to the record, and a look-alike staging folder of notes. The upgrade
    after it installs version 2, writes and deletes nothing outside, and
    leaves both planted folders as they were, saying so in the log."""
    outside = os.path.join(t.tmp, "outside")
    os.makedirs(os.path.join(outside, "sub"), exist_ok=True)
    with open(os.path.join(outside, "secret.txt"), "w") as f:
        f.write("the user's own, outside the install folder\n")
    with open(os.path.join(outside, "sub", "deep.txt"), "w") as f:
        f.write("two levels below the link\n")
    install("v1", t.args.package, False)
    v1 = tree(target)
    check(packaged(v1) == package_tree(t.args.package), "version 1 is installed byte for byte")

    planted = os.path.join(parent, ".Tazel.staging-planted")
    os.makedirs(os.path.join(planted, "backup", "j"))
    with open(os.path.join(planted, "journal"), "w", encoding="utf-8") as f:
        f.write(f"tazel-install-journal 1\nfolder {journal_folder}\nphase commit\n")
    with open(os.path.join(planted, "backup", "j", "secret.txt"), "w") as f:
        f.write("planted\n")
    notes = os.path.join(parent, ".Tazel.staging-notes")
    os.makedirs(notes)
    with open(os.path.join(notes, "notes.txt"), "w") as f:
        f.write("my own notes\n")
    os.symlink(outside, os.path.join(target, "j"))
    with open(os.path.join(target, "installed_files.lst"), "a", encoding="utf-8") as f:
        f.write("F 44 00000000 j/secret.txt\nF 27 00000000 j/sub/deep.txt\n")
    before = {"outside": tree(outside), "planted": tree(planted), "notes": tree(notes)}

    # A run that gets no package settles what it trusts, and only that.
    install("settle", None, True)
    check(tree(outside) == before["outside"], "after the settling run nothing outside changed")
    check(tree(planted) == before["planted"], "the planted staging folder is as it was")
    check(tree(notes) == before["notes"], "the look-alike folder of notes is as it was")

    install("v2", "version2", False)
    check(tree(outside) == before["outside"], "after the upgrade nothing outside changed")
    check(tree(planted) == before["planted"] and tree(notes) == before["notes"],
          "both planted folders are as they were")
    check(os.path.islink(os.path.join(target, "j")), "the user's link stays, as a link")
    log = log_of()
    check_support_log(log, [r"\.Tazel\.staging-planted.: not made by this installer; left alone",
                            r"\.Tazel\.staging-notes.: not made by this installer; left alone",
                            r"the record's j/secret\.txt does not lead down plain folders",
                            r"the record's j/sub/deep\.txt does not lead down plain folders"])
    os.remove(os.path.join(target, "j"))


def scenario_plantings(t):
    """On Linux, with --silent --dir=: the three plantings (see
    _plantings)."""
    version2 = os.path.join(t.tmp, "version2.zip")
    make_version2(t.args.package, version2, files=20)
    parent = os.path.join(t.tmp, "A")
    target = os.path.join(parent, "Tazel")
    os.makedirs(parent)
    first = Run(t, "v1")

    def install(name, package, missing):
        with t.servers(version2 if package == "version2" else t.args.package) as srv:
            if name != "v1":
                offer_newer(t, srv)
            srv.package("missing" if missing else "ok")
            run = first if name == "v1" else _same_home(t, first, name)
            _, rc, err = run_silent(t, name, ["--silent", f"--dir={target}"], run=run)
        check(rc == (2 if missing else 0), f"{name}: exit code {rc} {err!r}")

    _plantings(t, parent, target, target + "/", install, lambda: support_log(first))
    check(packaged(tree(target)) == package_tree(version2), "version 2 is installed byte for byte")


def scenario_wine_plantings(t):
    """Under Wine, with /S /D=: the same three plantings, the links Unix
    symbolic links in the prefix's drive (Wine follows them as the
    installer would follow a junction)."""
    wine_prepare(t)
    version2 = os.path.join(t.tmp, "version2.zip")
    make_version2(t.args.package, version2, files=20)
    user = os.path.basename(wine_user_folder(t))
    parent = os.path.join(wine_user_folder(t), "AppData", "Local", "Planted")
    shutil.rmtree(parent, ignore_errors=True)
    os.makedirs(parent)
    target = os.path.join(parent, "Tazel")
    windows_target = f"C:\\users\\{user}\\AppData\\Local\\Planted\\Tazel"

    def install(name, package, missing):
        with t.servers(version2 if package == "version2" else t.args.package) as srv:
            if name != "v1":
                offer_newer(t, srv)
            srv.package("missing" if missing else "ok")
            _, rc, err = run_silent(t, name, ["/S", "/D=" + windows_target], timeout=120)
        check(rc == (2 if missing else 0), f"{name}: exit code {rc} {err!r}")

    _plantings(t, parent, target, windows_target + "\\", install, lambda: _wine_support_log(t))
    check(packaged(tree(target)) == package_tree(version2), "version 2 is installed byte for byte")
    shutil.rmtree(parent, ignore_errors=True)
