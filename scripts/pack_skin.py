#!/usr/bin/env python3
"""Packs the skin source tree into the skin ZIP the executable carries.

    pack_skin.py THEMES_DIR OUT_ZIP

Every file below THEMES_DIR is stored under "themes/<relative path>" with
'/' separators, deflated, in sorted order and with a fixed time stamp, so
the same sources always give the same bytes.
"""
import os
import sys
import zipfile


def main():
    themes_dir, out_zip = sys.argv[1:3]
    entries = []
    for root, _dirs, files in os.walk(themes_dir):
        for name in files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, themes_dir).replace(os.sep, "/")
            entries.append((f"themes/{rel}", path))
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
