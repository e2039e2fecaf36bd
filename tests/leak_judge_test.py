#!/usr/bin/env python3
"""The sanitized build's leak check (tests/leak_judge.c with the settings
of tests/lsan_suppressions.txt, as every test gets them): a leak of ours
fails the program, also when GLib's allocator made it; a leak made wholly
inside GLib passes, and is a real leak (reported once GLib is not listed);
a stack cut short is never forgiven.

  leak_judge_test.py PLANTER
"""

import os
import subprocess
import sys
import tempfile


def run(planter, what, env):
    p = subprocess.run([planter, what], env=env, capture_output=True, text=True, timeout=60)
    return p.returncode, p.stderr


def main():
    planter = sys.argv[1]
    env = dict(os.environ, G_SLICE="always-malloc")
    options = env.get("LSAN_OPTIONS", "")
    failures = []

    def expect(what, code, needle, run_env=env):
        got, err = run(planter, what, run_env)
        ok = got == code and needle in err
        print(("ok" if ok else "FAILED") + f": {what}: exit {got} (want {code})")
        if not ok:
            failures.append(what)
            print(err)

    expect("none", 0, "")
    expect("new", 23, "Direct leak of 17 byte(s)")
    expect("glib", 23, "in OursThroughGLib")
    expect("gui", 0, "")
    # The same GLib leak with GLib's libraries taken off the list: reported,
    # so the pass above was the check's judgement, not a missing leak.
    with tempfile.TemporaryDirectory() as folder:
        bare = os.path.join(folder, "no_gui.txt")
        with open(bare, "w") as f:
            f.write("leak:libfontconfig.so\n")
        parts = [p if not p.startswith("suppressions=") else "suppressions=" + bare
                 for p in options.split(":")]
        expect("gui", 23, "in g_strdup", dict(env, LSAN_OPTIONS=":".join(parts)))
    # With frame-pointer unwinding a g_strdup of ours leaves a stack that
    # stops inside GLib: cut short, it is never forgiven.
    fast = ":".join(p for p in options.split(":") if p != "fast_unwind_on_malloc=0")
    expect("glib", 23, "in g_malloc", dict(env, LSAN_OPTIONS=fast))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
