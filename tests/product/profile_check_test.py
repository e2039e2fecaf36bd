#!/usr/bin/env python3
"""What configure says about a profile: each bad one stops it with one
sentence naming the key, and the keys that may be empty do what
docs/profiles.md says. Runs only the profile's part of configure
(cmake -P cmake/ReadProfile.cmake), not a whole build tree.

  profile_check_test.py [--cmake CMAKE] [--table]

--table prints the refusals as a Markdown table (profile change, message).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SHIPPED = os.path.join(SOURCE, "profiles", "tazel.profile")
READER = os.path.join(SOURCE, "cmake", "ReadProfile.cmake")
KEY = "0196b0b930b26e363def485fb188e6a43790f3b38450665e16c118d60a836f21"

# (what the profile gets, the sentence configure stops with). A change is
# {key: value} (None: the key's line removed), or raw text appended.
REFUSED = [
    ({"skin_folder": "no/such/skin"}, "skin_folder names no/such/skin, which is not a folder."),
    ({"skin_folder": "."}, "skin_folder holds no controls.xml, which every skin needs."),
    ({"skin_folder": "FOLDER_WITHOUT_POPUP"}, "skin_folder holds no popwnd.xml, which every skin needs."),
    ({"license_file": "gone.txt"}, "license_file names gone.txt, which is not a file."),
    ({"license_file": "EMPTY_FILE"}, "license_file names an empty file."),
    ({"icon": "gone.png"}, "icon names gone.png, which is not a file."),
    ({"icon": "SMALL_PNG"}, "icon must be a square PNG image of at least 256 by 256 pixels."),
    ({"icon": "EMPTY_FILE"}, "icon must be a square PNG image of at least 256 by 256 pixels."),
    ({"product_id": "acme notes"}, "product_id must be ASCII letters, digits, '_', '.' or '-'."),
    ({"package_url": "http://downloads.acme.example/p.zip"}, "package_url must be an https:// address."),
    ({"stat_host": "https://stats.acme.example"},
     "stat_host must be empty or a host name with an optional :port."),
    ({"installer_version": "1.0"}, "installer_version must be four numbers separated by dots, such as 1.0.0.3."),
    ({"uninstall_key_base": "Software\\Uninstall"}, "uninstall_key_base must end in a backslash."),
    ({"package_public_key": "abc"},
     "package_public_key must be empty or 64 hex digits (the 32 bytes of an Ed25519 public key)."),
    ({"max_package_bytes": "4GB"}, "max_package_bytes must be a whole number of at most 19 digits."),
    ({"sign_text": "short"}, "sign_text must be 17 characters, or empty to send no statistics."),
    ({"display_name": ""}, "display_name is empty, and the installer cannot do without it."),
    ({"icon": ""}, "icon is empty, and the installer cannot do without it."),
    ({"banner_title": None}, "the key banner_title is missing."),
    ("colour = blue\n", "unknown key 'colour'."),
    # A release build (INSTALLER_RELEASE) without the publisher's key.
    ({"package_public_key": "", "RELEASE": True},
     "a release build (INSTALLER_RELEASE) needs a package_public_key "
     "(scripts/sign_package.py keygen makes one; see docs/releases.md)."),
]

# (what the profile gets, PROFILE_* values the build then sees).
ACCEPTED = [
    ({}, {"STAT_HOST": "stats.tazel.example", "SKIN_NAME": "tazel"}),
    # An empty signing text switches the funnel off, as an empty stat_host.
    ({"sign_text": ""}, {"STAT_HOST": "", "SIGN_TEXT": ""}),
    ({"stat_host": ""}, {"STAT_HOST": ""}),
    # Empty: the default skin folder.
    ({"skin_folder": ""}, {"SKIN_NAME": "tazel"}),
    ({"skin_folder": "OWN_SKIN"}, {"SKIN_NAME": "notes"}),
    ({"package_public_key": KEY, "RELEASE": True}, {"PACKAGE_PUBLIC_KEY": KEY}),
    ({"banner_title": "", "finish_line": "", "package_public_key": "", "ca_bundle": "",
      "resolvers": "", "uninstaller_silent_switch": ""}, {"BANNER_TITLE": ""}),
]


def shipped_text():
    """The repository's profile, its branding paths made absolute."""
    with open(SHIPPED, encoding="utf-8") as f:
        text = f.read()
    return re.sub(r"(?m)^(license_file|icon) *= *(.+)$",
                  lambda m: f"{m.group(1)} = {os.path.join(os.path.dirname(SHIPPED), m.group(2))}",
                  text)


def make_fixtures(folder):
    """Files the changes name by placeholder."""
    places = {}
    empty = os.path.join(folder, "empty.txt")
    open(empty, "w").close()
    places["EMPTY_FILE"] = empty
    small = os.path.join(folder, "small.png")
    with open(SHIPPED.replace(os.path.join("profiles", "tazel.profile"),
                              os.path.join("resources", "themes", "default", "tazel", "logo.png")),
              "rb") as f:
        data = f.read()
    with open(small, "wb") as f:
        f.write(data)
    places["SMALL_PNG"] = small
    own = os.path.join(folder, "skins", "notes")
    os.makedirs(own)
    for name in ("controls.xml", "popwnd.xml"):
        with open(os.path.join(own, name), "w") as f:
            f.write("<Window/>\n")
    places["OWN_SKIN"] = own
    half = os.path.join(folder, "half")
    os.makedirs(half)
    with open(os.path.join(half, "controls.xml"), "w") as f:
        f.write("<Window/>\n")
    places["FOLDER_WITHOUT_POPUP"] = half
    return places


def write_profile(folder, name, change, places):
    text = shipped_text()
    release = False
    if isinstance(change, str):
        text += change
    else:
        for key, value in change.items():
            if key == "RELEASE":
                release = value
                continue
            value = places.get(value, value) if value is not None else None
            line = "" if value is None else f"{key} = {value}\n"
            text, n = re.subn(rf"(?m)^{key} *=.*\n", lambda _m: line, text, count=1)
            assert n == 1, key
    path = os.path.join(folder, name + ".profile")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path, release


def configure(cmake, folder, profile, release):
    out = os.path.join(folder, os.path.basename(profile) + ".generated")
    args = [cmake, f"-DINSTALLER_PROFILE={profile}", f"-DGENERATED_DIR={out}",
            f"-DINSTALLER_PYTHON={sys.executable}"]
    if release:
        args.append("-DINSTALLER_RELEASE=ON")
    result = subprocess.run(args + ["-P", READER], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, timeout=60)
    return result, os.path.join(out, "profile_values.cmake")


PLACES = {"EMPTY_FILE": "(an empty file)", "SMALL_PNG": "(a 24-pixel PNG)",
          "FOLDER_WITHOUT_POPUP": "(a folder with controls.xml only)", "OWN_SKIN": "skins/notes"}


def described(change):
    if isinstance(change, str):
        return f"adds `{change.strip()}`"
    parts = []
    for key, value in change.items():
        if key == "RELEASE":
            parts.append("release build")
        elif value is None:
            parts.append(f"no `{key}` line")
        else:
            parts.append(f"`{key} = {PLACES.get(value, value)}`")
    return ", ".join(parts) or "as shipped"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--table", action="store_true")
    args = parser.parse_args()
    failures, table = [], []
    with tempfile.TemporaryDirectory(prefix="profile-checks-") as folder:
        places = make_fixtures(folder)
        for number, (change, sentence) in enumerate(REFUSED):
            profile, release = write_profile(folder, f"bad{number}", change, places)
            result, _ = configure(args.cmake, folder, profile, release)
            # CMake indents and may wrap its message: compare the words.
            said = " ".join(result.stderr.split())
            table.append((described(change), sentence))
            if result.returncode == 0:
                failures.append(f"{described(change)}: configure went on")
            elif not re.search(re.escape(profile) + r"(:[0-9]+)?: " + re.escape(sentence), said):
                failures.append(f"{described(change)}: expected '{sentence}', got: {said}")
            elif said.count(". ") > 1 or "could not be read" in said:
                failures.append(f"{described(change)}: more than the one sentence: {said}")
        for number, (change, expected) in enumerate(ACCEPTED):
            profile, release = write_profile(folder, f"good{number}", change, places)
            result, values = configure(args.cmake, folder, profile, release)
            if result.returncode != 0:
                failures.append(f"{described(change)}: refused: {result.stderr.strip()}")
                continue
            with open(values, encoding="utf-8") as f:
                got = dict(re.findall(r'set\(PROFILE_([A-Z0-9_]+) "(.*)"\)', f.read()))
            for key, value in expected.items():
                if got.get(key) != value:
                    failures.append(f"{described(change)}: PROFILE_{key} is {got.get(key)!r}, "
                                    f"expected {value!r}")
    if args.table:
        print("| the profile has | configure stops with |\n|---|---|")
        for change, sentence in table:
            print(f"| {change} | {sentence} |")
    for failure in failures:
        print("FAIL", failure)
    print(f"profile checks: {len(REFUSED)} refusals, {len(ACCEPTED)} accepted profiles:",
          "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
