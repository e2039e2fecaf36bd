#!/usr/bin/env python3
"""Turns a product profile file into the constants the program compiles in.

    gen_profile.py [--release] PROFILE PLATFORM OUT_HEADER OUT_CMAKE

PLATFORM is "windows" or "linux". OUT_HEADER receives constexpr arrays (no
objects with destructors: a detached thread may outlive main), OUT_CMAKE the
values the build itself needs (PROFILE_<KEY> variables; the branding files
as absolute paths).

This is also the profile's check at configure time: a profile that cannot
be built from ends the script with exit code 1 and one sentence on standard
error naming the key (docs/profiles.md says which keys may be empty).
"""
import os
import re
import sys

# key -> (narrow name, wide name, narrow encoding); None drops that form.
CONSTANTS = {
    "product_id": ("kProductId", "kProductIdW", "ascii"),
    "instance_mutex_name": (None, "kInstanceMutexName", None),
    "display_name": ("kDisplayNameA", "kDisplayName", "cp936"),
    "product_folder": (None, "kProductFolder", None),
    "required_space": (None, "kRequiredSpace", None),
    "package_url": ("kPackageUrl", None, "ascii"),
    "stat_host": ("kStatHost", None, "ascii"),
    "main_exe": ("kMainExeA", "kMainExe", "cp936"),
    "main_exe64": ("kMainExe64A", "kMainExe64", "cp936"),
    "uninstaller_exe": ("kUninstallerExeA", "kUninstallerExe", "cp936"),
    "uninstaller_silent_switch": ("kUninstallerSilentSwitchA", "kUninstallerSilentSwitch", "ascii"),
    "icon_name": (None, "kIconName", None),
    "desktop_categories": (None, "kDesktopCategories", None),
    "startup_wm_class": (None, "kStartupWmClass", None),
    "shell_tool_exe": (None, "kShellToolExe", None),
    "menu_dll": (None, "kMenuDll", None),
    "menu_dll64": (None, "kMenuDll64", None),
    "register_dlls": (None, "kRegisterDlls", None),
    "register_dlls64": (None, "kRegisterDlls64", None),
    "register_dlls_always": (None, "kRegisterDllsAlways", None),
    "post_setup_exe": (None, "kPostSetupExe", None),
    "post_setup_args": (None, "kPostSetupArgs", None),
    "uninstall_key_base": ("kUninstallKeyBase", None, "ascii"),
    "product_version": ("kProductVersion", None, "ascii"),
    "publisher": ("kPublisherA", None, "cp936"),
    "window_class_name": (None, "kWindowClassName", None),
    "maker_key": ("kMakerKey", None, "ascii"),
    "sign_text": ("kSignText", None, "ascii"),
    "ca_bundle": ("kCaBundle", None, "utf-8"),
    "installer_name": (None, "kInstallerName", None),
    "installer_version": ("kInstallerVersion", None, "ascii"),
    "package_public_key": ("kPackagePublicKey", None, "ascii"),
}
LISTS = {"resolvers": "kResolverList"}
# Branding files and folders, relative to the profile's own folder; they
# become resources and artwork, not constants. key -> (what it must be,
# the default when the value is empty, relative to the repository; None:
# the key is required).
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SKIN = os.path.join(ROOT, "resources", "themes", "default", "tazel")
PATHS = {
    "skin_folder": ("folder", DEFAULT_SKIN),
    "license_file": ("file", None),
    "icon": ("file", None),
}
# Texts only the artwork carries (scripts/gen_artwork.py); empty: that line
# is left out of the picture.
TEXTS = ("banner_title", "banner_slogan", "banner_line", "finish_line")
# The layouts every skin folder must hold.
SKIN_LAYOUTS = ("controls.xml", "popwnd.xml")
# Keys whose empty value has no meaning; every other key may be empty and
# then switches off what uses it (docs/profiles.md).
REQUIRED = ("product_id", "instance_mutex_name", "display_name", "product_folder",
            "required_space", "package_url", "main_exe", "uninstaller_exe", "icon_name",
            "startup_wm_class", "uninstall_key_base", "product_version", "publisher",
            "window_class_name", "maker_key", "installer_name", "installer_version",
            "license_file", "icon")
# Whole numbers: key -> (name, default when the profile leaves the key out).
NUMBERS = {
    # The most a package may declare it unpacks to, in bytes (4 GiB).
    "max_package_bytes": ("kMaxPackageBytes", "4294967296"),
}


def parse(path, platform):
    sections = {}
    current = None
    with open(path, encoding="utf-8-sig") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1].strip(), {})
                continue
            if "=" not in line or current is None:
                sys.exit(f"{path}:{number}: expected 'key = value' inside a section.")
            key, value = (part.strip() for part in line.split("=", 1))
            if (key not in CONSTANTS and key not in LISTS and key not in NUMBERS
                    and key not in PATHS and key not in TEXTS):
                sys.exit(f"{path}:{number}: unknown key '{key}'.")
            current[key] = value
    values = dict(sections.get("common", {}))
    values.update(sections.get(platform, {}))
    missing = [k for k in list(CONSTANTS) + list(LISTS) + list(PATHS) + list(TEXTS)
               if k not in values]
    if missing:
        fail(path, f"the key{'s' if len(missing) > 1 else ''} {', '.join(missing)} "
                   f"{'are' if len(missing) > 1 else 'is'} missing")
    for key in REQUIRED:
        if not values[key]:
            fail(path, f"{key} is empty, and the installer cannot do without it")
    # Names that become file names and desktop IDs on Linux.
    for key in ("product_id", "icon_name", "startup_wm_class"):
        if not re.fullmatch(r"[A-Za-z0-9_.-]*", values[key]):
            fail(path, f"{key} must be ASCII letters, digits, '_', '.' or '-'")
    if not values["package_url"].startswith("https://") or len(values["package_url"]) <= 8:
        fail(path, "package_url must be an https:// address")
    if not re.fullmatch(r"([A-Za-z0-9.-]+(:[0-9]{1,5})?)?", values["stat_host"]):
        fail(path, "stat_host must be empty or a host name with an optional :port")
    for key in ("product_version", "installer_version"):
        if not re.fullmatch(r"[0-9]{1,5}(\.[0-9]{1,5}){3}", values[key]):
            fail(path, f"{key} must be four numbers separated by dots, such as 1.0.0.3")
    if not values["uninstall_key_base"].endswith("\\"):
        fail(path, "uninstall_key_base must end in a backslash")
    if not re.fullmatch(r"([0-9A-Fa-f]{64})?", values["package_public_key"]):
        fail(path, "package_public_key must be empty or 64 hex digits "
                   "(the 32 bytes of an Ed25519 public key)")
    for key, (_, default) in NUMBERS.items():
        values.setdefault(key, default)
        if not re.fullmatch(r"[0-9]{1,19}", values[key]):
            fail(path, f"{key} must be a whole number of at most 19 digits")
    # The signing text only signs funnel events: without one there is
    # nothing to send them with, so the funnel is off, as with an empty
    # stat_host.
    if values["sign_text"] and len(values["sign_text"]) != 17:
        fail(path, "sign_text must be 17 characters, or empty to send no statistics")
    if not values["sign_text"]:
        values["stat_host"] = ""
    base = os.path.dirname(os.path.abspath(path))
    for key, (kind, default) in PATHS.items():
        if not values[key]:
            values[key] = default
            continue
        full = os.path.normpath(os.path.join(base, values[key]))
        if kind == "folder" and not os.path.isdir(full):
            fail(path, f"{key} names {values[key]}, which is not a folder")
        if kind == "file" and not os.path.isfile(full):
            fail(path, f"{key} names {values[key]}, which is not a file")
        values[key] = full
    skin_name = os.path.basename(values["skin_folder"])
    if not re.fullmatch(r"[A-Za-z0-9_.-]+", skin_name) or skin_name in ("public", "shadow"):
        fail(path, "skin_folder must end in a folder named with ASCII letters, digits, '_', "
                   "'.' or '-', other than public or shadow")
    for layout in SKIN_LAYOUTS:
        if not os.path.isfile(os.path.join(values["skin_folder"], layout)):
            fail(path, f"skin_folder holds no {layout}, which every skin needs")
    values["skin_name"] = skin_name
    with open(values["icon"], "rb") as f:
        head = f.read(24)
    if (len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n"
            or head[16:20] != head[20:24] or int.from_bytes(head[16:20], "big") < 256):
        fail(path, "icon must be a square PNG image of at least 256 by 256 pixels")
    try:
        with open(values["license_file"], encoding="utf-8") as f:
            if not f.read().strip():
                fail(path, "license_file names an empty file")
    except UnicodeDecodeError:
        fail(path, "license_file must be UTF-8 text")
    return values


def fail(path, sentence):
    sys.exit(f"{path}: {sentence}.")


def narrow_literal(data: bytes) -> str:
    # Every byte outside printable ASCII as an escape in its own literal
    # piece, so that a hex escape never swallows the digit after it.
    pieces, run = [], ""
    for b in data:
        if 32 <= b < 127 and chr(b) not in '"\\?':
            run += chr(b)
        else:
            if run:
                pieces.append(f'"{run}"')
                run = ""
            pieces.append(f'"\\x{b:02x}"')
    if run or not pieces:
        pieces.append(f'"{run}"')
    return " ".join(pieces)


def wide_literal(text: str) -> str:
    out = ""
    for ch in text:
        if 32 <= ord(ch) < 127 and ch not in '"\\?':
            out += ch
        elif ord(ch) < 0x10000:
            out += f"\\u{ord(ch):04x}"
        else:
            out += f"\\U{ord(ch):08x}"
    return f'L"{out}"'


def main():
    args = sys.argv[1:]
    # A release build (-DINSTALLER_RELEASE=ON) is what users download: one
    # without a key would take any package a mirror or proxy hands it.
    release = "--release" in args
    profile, platform, out_header, out_cmake = [a for a in args if a != "--release"][:4]
    values = parse(profile, platform)
    if release and not values["package_public_key"]:
        fail(profile, "a release build (INSTALLER_RELEASE) needs a package_public_key "
                      "(scripts/sign_package.py keygen makes one; see docs/releases.md)")
    lines = [
        "// Generated from the product profile; do not edit.",
        "#pragma once",
        "#include <array>",
        "",
    ]
    for key, (narrow, wide, encoding) in CONSTANTS.items():
        value = values[key]
        if narrow:
            lines.append(f"inline constexpr char {narrow}[] = "
                         f"{narrow_literal(value.encode(encoding))};")
        if wide:
            lines.append(f"inline constexpr wchar_t {wide}[] = {wide_literal(value)};")
    # The folder of the skin package the windows load their layouts from.
    lines.append(f"inline constexpr wchar_t kSkinFolder[] = {wide_literal(values['skin_name'])};")
    for key, name in LISTS.items():
        items = [item.strip() for item in values[key].split(",") if item.strip()]
        body = ", ".join(narrow_literal(item.encode("ascii")) for item in items)
        lines.append(f"inline constexpr std::array<const char*, {len(items)}> {name}{{{{{body}}}}};")
    for key, (name, _) in NUMBERS.items():
        lines.append(f"inline constexpr unsigned long long {name} = {int(values[key])}ull;")
    with open(out_header, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    with open(out_cmake, "w", encoding="utf-8") as f:
        for key, value in values.items():
            escaped = value.replace("\\", "\\\\").replace('"', '\\"')
            f.write(f'set(PROFILE_{key.upper()} "{escaped}")\n')


if __name__ == "__main__":
    main()
