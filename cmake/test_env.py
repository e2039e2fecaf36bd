#!/usr/bin/env python3
"""The user state of one ctest run, kept inside the build tree.

Every test of a build tree runs with HOME, the XDG folders and TMPDIR
pointed at BUILD/test-env/home, and each of the Windows build's tests with
a Wine prefix of its own at BUILD/test-env/wine/TEST
(cmake/InstallerHelpers.cmake sets the variables; test programs then take
a home of their own below it). Tests running side by side therefore never
share a registry. This script is the fixture around a run:

  test_env.py setup   --tree BUILD [--wine]
      makes a fresh home (and the prefix template) for this run and notes
      what the user's real home looks like where tests could write;
  test_env.py cleanup --tree BUILD [--wine]
      ends the run's Wine processes and fails when the real home changed;
  test_env.py prefix  --template TEMPLATE --prefix PREFIX
      makes a test's prefix from the template unless it exists already
      (cmake/wine-run.sh calls it, under a lock, before a test's first
      Wine program).

A fresh prefix takes a minute of wineboot, so it is made once per build
tree (BUILD/test-env/wine-template, remade when the Wine version changes)
and each test gets a copy: hard links for Wine's own files, which nothing
writes, and real copies of the registry and the user folders. The
prefix's user folders become plain folders inside it, where Wine would
link them to the home it was made in.
"""

import argparse
import json
import os
import pwd
import shutil
import subprocess
import sys

WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}
# Where the installer, its tests and Wine write in a home: these in full,
# and which entries the two shared folders hold (not their contents, which
# other programs change).
WATCHED = [".wine", "Desktop", ".local/share/applications", ".config/winreg",
           ".cache/installer-tmp"]
WATCHED_NAMES = [".local/share", ".config", ""]
WATCH_DEPTH = 3


def home_env(home):
    return {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "run"),
        "TMPDIR": os.path.join(home, "tmp"),
    }


def make_home(home):
    shutil.rmtree(home, ignore_errors=True)
    for path in home_env(home).values():
        os.makedirs(path, exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)


def wine(args, prefix, home, timeout):
    env = dict(os.environ, WINEPREFIX=prefix, **home_env(home), **WINE_ENV)
    subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=timeout, check=False)


def wine_version():
    out = subprocess.run(["wine", "--version"], capture_output=True, text=True, check=False)
    return out.stdout.strip()


def make_template(env_dir):
    template = os.path.join(env_dir, "wine-template")
    stamp = os.path.join(env_dir, "wine-template.version")
    version = wine_version()
    if os.path.isdir(template) and os.path.exists(stamp) and open(stamp).read() == version:
        return template
    shutil.rmtree(template, ignore_errors=True)
    home = os.path.join(env_dir, "template-home")
    make_home(home)
    print(f"making the Wine prefix of this build tree ({version}) ...", flush=True)
    wine(["wineboot", "-i"], template, home, 300)
    wine(["wineserver", "-w"], template, home, 120)
    # User folders that Wine linked to the home it was made in become
    # folders of the prefix's own.
    users = os.path.join(template, "drive_c", "users")
    for root, dirs, _ in os.walk(users):
        for name in dirs:
            path = os.path.join(root, name)
            if os.path.islink(path):
                os.unlink(path)
                os.mkdir(path)
    shutil.rmtree(home, ignore_errors=True)
    if not os.path.exists(os.path.join(template, "system.reg")):
        sys.exit("wineboot made no prefix")
    with open(stamp, "w") as f:
        f.write(version)
    return template


def copy_prefix(template, prefix):
    """Hard links for Wine's files, real copies of what Wine and the tests
    write: the registry (saved by writing a new file) and the user folders.
    The copy is made beside the prefix and renamed into place, so a prefix
    that exists is always whole."""
    partial = prefix + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    subprocess.run(["cp", "-al", template, partial], check=True)
    for name in os.listdir(partial):
        if name.endswith(".reg"):
            path = os.path.join(partial, name)
            os.unlink(path)
            shutil.copy2(os.path.join(template, name), path)
    for sub in ("drive_c/users", "drive_c/ProgramData"):
        target = os.path.join(partial, sub)
        if os.path.isdir(target):
            shutil.rmtree(target)
            shutil.copytree(os.path.join(template, sub), target, symlinks=True)
    os.rename(partial, prefix)


def end_wine(prefixes):
    """Ends the Wine processes of every test prefix in PREFIXES (a folder)."""
    if not os.path.isdir(prefixes):
        return
    for name in sorted(os.listdir(prefixes)):
        prefix = os.path.join(prefixes, name)
        if os.path.isfile(os.path.join(prefix, "system.reg")):
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                           check=False)


def real_homes():
    homes = {os.path.realpath(os.path.expanduser("~"))}
    try:
        homes.add(os.path.realpath(pwd.getpwuid(os.getuid()).pw_dir))
    except KeyError:
        pass
    return sorted(homes)


def snapshot():
    """Names, sizes and times of what lies where tests could write."""
    seen = {}
    for home in real_homes():
        for watched in WATCHED_NAMES:
            folder = os.path.join(home, watched)
            if os.path.isdir(folder):
                for name in os.listdir(folder):
                    seen[os.path.join(folder, name)] = "present"
        for watched in WATCHED:
            top = os.path.join(home, watched)
            if not os.path.isdir(top) or os.path.islink(top):
                seen[top] = os.path.lexists(top) and "present"
                continue
            base_depth = top.count("/")
            for root, dirs, files in os.walk(top):
                if root.count("/") - base_depth >= WATCH_DEPTH:
                    dirs[:] = []
                for name in files + [""]:
                    path = os.path.join(root, name)
                    try:
                        st = os.lstat(path)
                    except OSError:
                        continue
                    seen[path] = [st.st_size, st.st_mtime_ns]
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["setup", "cleanup", "prefix"])
    parser.add_argument("--tree")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--template")
    parser.add_argument("--prefix")
    args = parser.parse_args()
    if args.action == "prefix":
        if not args.template or not args.prefix:
            parser.error("prefix needs --template and --prefix")
        if not os.path.isfile(os.path.join(args.template, "system.reg")):
            sys.exit(f"no Wine prefix template at {args.template} (run the tests through ctest)")
        if not os.path.isdir(args.prefix):
            copy_prefix(args.template, args.prefix)
        return 0
    if not args.tree:
        parser.error(f"{args.action} needs --tree")
    env_dir = os.path.join(os.path.abspath(args.tree), "test-env")
    prefixes = os.path.join(env_dir, "wine")  # one prefix per test
    record = os.path.join(env_dir, "real-home.json")
    os.makedirs(env_dir, exist_ok=True)

    if args.action == "setup":
        if args.wine:
            end_wine(prefixes)
            shutil.rmtree(prefixes, ignore_errors=True)
        make_home(os.path.join(env_dir, "home"))
        if args.wine:
            make_template(env_dir)
        with open(record, "w") as f:
            json.dump(snapshot(), f)
        print(f"tests keep their user state in {env_dir}")
        return 0

    if args.wine:
        end_wine(prefixes)
    try:
        with open(record) as f:
            before = json.load(f)
    except OSError:
        print("no record of the real home (the setup did not run)")
        return 0
    after = snapshot()
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    if changed:
        print("the test run changed the user's real home (or something else did meanwhile):")
        for path in changed[:50]:
            print(f"  {path}: {before.get(path)} -> {after.get(path)}")
        return 1
    print("the user's real home is unchanged: " + ", ".join(real_homes()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
