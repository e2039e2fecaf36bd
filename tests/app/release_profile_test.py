#!/usr/bin/env python3
"""A release build refuses a profile without the publisher's key; other
builds (demo, tests, CI) take it as before, and a key is kept as given."""
import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GENERATOR = os.path.join(SOURCE, "scripts", "gen_profile.py")
SHIPPED = os.path.join(SOURCE, "profiles", "tazel.profile")
KEY = "0196b0b930b26e363def485fb188e6a43790f3b38450665e16c118d60a836f21"


def generate(folder, profile, release):
    args = [sys.executable, GENERATOR] + (["--release"] if release else []) + [
        profile, "linux", os.path.join(folder, "values.h"), os.path.join(folder, "values.cmake")]
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="release-profile-") as folder:
        with open(SHIPPED, encoding="utf-8") as f:
            text = f.read()
        keyed = os.path.join(folder, "keyed.profile")
        with open(keyed, "w", encoding="utf-8") as f:
            keyed_text = re.sub(r"(?m)^package_public_key *=.*$", "package_public_key = " + KEY, text)
            # The copy's branding files are the shipped profile's.
            keyed_text = re.sub(r"(?m)^(license_file|icon) *= *(.+)$",
                                lambda m: f"{m.group(1)} = "
                                          + os.path.join(os.path.dirname(SHIPPED), m.group(2)),
                                keyed_text)
            f.write(keyed_text)
        with open(SHIPPED, encoding="utf-8") as f:
            empty = re.search(r"(?m)^package_public_key *= *$", f.read()) is not None
        cases = [
            ("keyed profile, release", keyed, True, 0),
            ("keyed profile, other build", keyed, False, 0),
        ]
        if empty:
            cases += [("keyless profile, release", SHIPPED, True, 1),
                      ("keyless profile, other build", SHIPPED, False, 0)]
        for name, profile, release, expected in cases:
            result = generate(folder, profile, release)
            if (result.returncode != 0) != (expected != 0):
                failures.append(f"{name}: exit {result.returncode}, {result.stderr.strip()}")
                continue
            if expected and "INSTALLER_RELEASE" not in result.stderr:
                failures.append(f"{name}: the refusal does not name the option: {result.stderr}")
            if not expected and profile == keyed:
                with open(os.path.join(folder, "values.h"), encoding="ascii") as f:
                    if f'kPackagePublicKey[] = "{KEY}"' not in f.read():
                        failures.append(f"{name}: the key is not in the header")
    for failure in failures:
        print("FAIL", failure)
    print("release profile checks:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
