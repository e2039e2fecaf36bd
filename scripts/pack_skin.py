#!/usr/bin/env python3
"""Packs the skin source tree into the skin ZIP the executable carries.

    pack_skin.py THEMES_DIR OUT_ZIP [SKIN_FOLDER]

Every file below THEMES_DIR is stored under "themes/<relative path>" with
'/' separators, deflated, in sorted order and with a fixed time stamp, so
the same sources always give the same bytes.

SKIN_FOLDER (the profile's skin_folder) is the one folder of window
layouts the package carries, stored as themes/default/<its name>; the other
layout folders of THEMES_DIR/default (those holding a controls.xml) are
left out. The shared images (public/, shadow/) and global.xml always come
from THEMES_DIR.
"""
import os
import sys
import zipfile


def files_below(folder, prefix):
    for root, _dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder).replace(os.sep, "/")
            yield f"{prefix}{rel}", path


def main():
    themes_dir, out_zip = sys.argv[1:3]
    skin = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    default = os.path.join(themes_dir, "default")
    entries = []
    for arcname, path in files_below(themes_dir, "themes/"):
        parts = arcname.split("/")
        if skin and len(parts) > 3 and parts[1] == "default" and os.path.isfile(
                os.path.join(default, parts[2], "controls.xml")):
            continue  # a layout folder: only the profile's one is carried
        entries.append((arcname, path))
    if skin:
        entries += files_below(skin, f"themes/default/{os.path.basename(skin)}/")
    entries.sort()
    tmp = out_zip + ".tmp"
    with zipfile.ZipFile(tmp, "w") as archive:
        for arcname, path in entries:
            info = zipfile.ZipInfo(arcname, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out_zip)


if __name__ == "__main__":
    main()
